// AVM1 clip events: how one raised event becomes queued actions, and the small operations
// around the three action queues (choosing a queue, purging a dying clip, running the
// queues, running fresh initialize and construct records at once).

#include <algorithm>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/runtime/SwfClipEventFlags.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"

namespace Core {

namespace {

constexpr int32_t EventLoad = static_cast<int32_t>(::SwfClipEventFlags::Load);
constexpr int32_t EventEnterFrame = static_cast<int32_t>(::SwfClipEventFlags::EnterFrame);
constexpr int32_t EventUnload = static_cast<int32_t>(::SwfClipEventFlags::Unload);
constexpr int32_t EventKeyDown = static_cast<int32_t>(::SwfClipEventFlags::KeyDown);
constexpr int32_t EventKeyUp = static_cast<int32_t>(::SwfClipEventFlags::KeyUp);
constexpr int32_t EventConstruct = static_cast<int32_t>(::SwfClipEventFlags::Construct);

// Content of a button's hit area never receives clip events.
bool InsideButtonHitState(DisplayObject* object) {
    for (; object; object = object->GetParent()) {
        DisplayObjectContainer* parent = object->GetParent();
        ButtonObject* button = parent ? parent->AsButton() : nullptr;
        if (button && button->GetStateContainer(ButtonObject::StateHit) == object) return true;
    }
    return false;
}

bool HasActions(const SwfClipActionRecord& block) { return block.actions && !block.actions->empty(); }

void RemoveClipRecords(std::deque<SwfQueuedAction>& queue, const DisplayObject* clip) {
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [clip](const SwfQueuedAction& record) { return record.clip == clip; }),
                queue.end());
}

}  // namespace

SwfRuntime::Avm1ClipMarks& SwfRuntime::ClipMarks(MovieClip* clip) { return avm1ClipMarks[clip]; }

const SwfRuntime::Avm1ClipMarks* SwfRuntime::FindClipMarks(const DisplayObject* object) {
    return object ? avm1ClipMarks.Find(const_cast<DisplayObject*>(object)) : nullptr;
}

std::optional<std::u16string_view> SwfRuntime::ClipEventMethodName(int32_t type) {
    return SwfClipEventMethodName(type);
}

void SwfRuntime::QueueAction(const SwfQueuedAction& record) {
    switch (SwfClipEventQueue(record.type)) {
        case SwfActionQueueKind::Initialize: initActionQueue.push_back(record); break;
        case SwfActionQueueKind::Construct: constructActionQueue.push_back(record); break;
        case SwfActionQueueKind::Normal: actionQueue.push_back(record); break;
    }
}

void SwfRuntime::RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) {
    RaiseClipEvent(clip, static_cast<int32_t>(eventFlag), false);
}

void SwfRuntime::RaiseClipEvent(DisplayObject* object, int32_t type, bool skipHandlerBlocks) {
    if (!object || type == 0) return;
    if (type == EventEnterFrame && !avm1 && clipEventHooks.SubscriberCount() == 0) return;
    if (avm1 && !avm2 && InsideButtonHitState(object)) return;

    MovieClip* clip = object->AsMovieClip();
    auto queue = [&](SwfQueuedActionKind kind, const SwfByteBlock& actions, GcObject* extra) {
        SwfQueuedAction record;
        record.kind = kind;
        record.clip = object;
        record.target = object;
        record.actions = actions;
        record.type = type;
        record.extra = extra;
        record.sequence = SwfQueuedAction::NextSequence();
        QueueAction(record);
    };

    if (type == EventUnload && clip) {
        const int32_t handlers = CountUnloadHandlers(clip);
        ClipMarks(clip).pendingUnloadCount += handlers;
        // The clip's script object answers for the removed clip until these have run.
        clip->avm1HoldCount += handlers;
        unloadedClips.Add(clip);
        pendingClassByClip.Remove(clip);
        classAppliedClips.Remove(clip);
        onLoadAfterClassClips.Remove(clip);
        pendingAttachByClip.Remove(clip);
        pendingConstructorByClip.Remove(clip);
        onLoadAfterAttachClips.Remove(clip);
        std::shared_ptr<Avm1LoadedContent> content;
        if (loadedContentByClip.TryGetValue(clip, content)) {
            if (content) {
                content->image.reset();
                if (SwfMovieContext* loaded = content->loadedContext) {
                    loaded->Dispose();
                    const int32_t index = loaded->movieIndex;
                    if (index >= 1 && static_cast<size_t>(index) < movies.size() && movies[index] == loaded)
                        movies[index] = nullptr;
                }
            }
            loadedContentByClip.Remove(clip);
        }
    }

    const bool hasHandlerBlocks = clip && !clip->clipActions.empty();
    const int32_t version = SwfVersionOf(object);

    GcObject* classToConstruct = nullptr;
    bool deferredConstructorArmed = false;
    if (type == EventConstruct && clip) {
        MovieClip* parentClip = clip->GetParent() ? clip->GetParent()->AsMovieClip() : nullptr;
        if (clip->createdByTimeline && parentClip && parentClip->currentFrame > 0 && !hasHandlerBlocks &&
            version >= 6)
            ClipMarks(clip).constructPending = true;

        bool classApplied = false;
        GcObject* registeredClass = nullptr;
        if (pendingClassByClip.TryGetValue(clip, registeredClass)) {
            pendingClassByClip.Remove(clip);
            if (classAppliedClips.Add(clip) && registeredClass) {
                queue(SwfQueuedActionKind::ApplyRegisteredClass, nullptr, registeredClass);
                classToConstruct = registeredClass;
                classApplied = true;
            }
        }
        if (!classApplied && pendingAttachByClip.ContainsKey(clip)) {
            queue(SwfQueuedActionKind::PlaceAttachedContent, nullptr, nullptr);
            deferredConstructorArmed = true;
        }
    }

    if (!skipHandlerBlocks && clip) {
        for (const auto& block : clip->clipActions)
            if (block && (block->eventFlags & static_cast<uint32_t>(type)) != 0 && block->actions)
                queue(SwfQueuedActionKind::ClipEventActions, block->actions, nullptr);
    }

    if (ClipEventMethodName(type) && version >= 6) {
        bool callMethod = true;
        if (type == EventKeyDown || type == EventKeyUp) callMethod = stage && stage->GetFocus() == object;
        if (callMethod && type == EventLoad && clip) {
            const Avm1ClipMarks* marks = FindClipMarks(clip);
            const bool timelineChild = clip->createdByTimeline && clip->GetParent() &&
                                       !(marks && marks->loadedContentRoot) && !hasHandlerBlocks &&
                                       !loadedContentByClip.ContainsKey(clip);
            bool waiting = false;
            if (timelineChild && classAppliedClips.Contains(clip)) {
                for (const SwfQueuedAction& record : constructActionQueue) {
                    if (record.kind == SwfQueuedActionKind::ConstructRegisteredClass && record.clip == clip) {
                        onLoadAfterClassClips.Add(clip);
                        waiting = true;
                        break;
                    }
                }
            }
            if (!waiting && timelineChild && !classAppliedClips.Contains(clip)) {
                if (pendingAttachByClip.ContainsKey(clip)) onLoadAfterAttachClips.Add(clip);
                waiting = true;
            }
            callMethod = !waiting;
        }
        if (callMethod) queue(SwfQueuedActionKind::ClipEventMethod, nullptr, nullptr);
    }

    if (clipEventHooks.SubscriberCount() > 0) queue(SwfQueuedActionKind::ClipEventHook, nullptr, nullptr);
    if (classToConstruct) queue(SwfQueuedActionKind::ConstructRegisteredClass, nullptr, classToConstruct);
    if (deferredConstructorArmed) queue(SwfQueuedActionKind::CallDeferredConstructor, nullptr, nullptr);
}

int32_t SwfRuntime::CountUnloadHandlers(MovieClip* clip) {
    if (!clip) return 0;
    int32_t count = 0;
    for (const auto& block : clip->clipActions)
        if (block && (block->eventFlags & ::SwfClipEventFlags::Unload) != 0 && HasActions(*block)) ++count;
    if (avm1 && SwfVersionOf(clip) >= 6) {
        Avm1Object* wrapper = nullptr;
        if (avm1->GetContext()->TryGetWrapper(clip, wrapper) && wrapper->HasMember(u"onUnload", avm1->GetContext()))
            ++count;
    }
    return count;
}

bool SwfRuntime::HasClipEventHandler(DisplayObject* object, int32_t type) {
    if (!object) return false;
    if (MovieClip* clip = object->AsMovieClip()) {
        for (const auto& block : clip->clipActions)
            if (block && (block->eventFlags & static_cast<uint32_t>(type)) != 0 && HasActions(*block)) return true;
    }
    const std::optional<std::u16string_view> name = ClipEventMethodName(type);
    if (!name || !avm1 || SwfVersionOf(object) < 6) return false;
    Avm1Context* context = avm1->GetContext();
    const std::u16string member(*name);
    Avm1Object* wrapper = nullptr;
    if (!context->TryGetWrapper(object, wrapper)) {
        Avm1Object* prototype = context->GetMovieClipPrototype();
        if (!prototype || !prototype->HasMember(member, context)) return false;
        wrapper = context->WrapDisplayObject(object);
    }
    return dynamic_cast<Avm1Function*>(wrapper->GetMember(member, context).AsObject()) != nullptr;
}

bool SwfRuntime::HasPendingUnload(DisplayObject* object) {
    if (!object) return false;
    if (const Avm1ClipMarks* marks = FindClipMarks(object); marks && marks->pendingUnloadCount > 0) return true;
    DisplayObjectContainer* container = object->AsContainer();
    if (!container) return false;
    for (DisplayObject* child : container->Children())
        if (child && child->AsMovieClip() && HasPendingUnload(child)) return true;
    return false;
}

void SwfRuntime::ForgetClip(DisplayObject* object) {
    if (!object) return;
    RemoveClipRecords(initActionQueue, object);
    RemoveClipRecords(constructActionQueue, object);
    RemoveClipRecords(actionQueue, object);
    MovieClip* clip = object->AsMovieClip();
    if (!clip) return;
    if (Avm1ClipMarks* marks = avm1ClipMarks.Find(clip)) marks->constructPending = false;
    pendingClassByClip.Remove(clip);
    classAppliedClips.Remove(clip);
    onLoadAfterClassClips.Remove(clip);
    pendingAttachByClip.Remove(clip);
    pendingConstructorByClip.Remove(clip);
    onLoadAfterAttachClips.Remove(clip);
}

void SwfRuntime::RunQueuedActionsIfAny() {
    if (runningActions) return;
    if (initActionQueue.empty() && constructActionQueue.empty() && actionQueue.empty() && postActionCallbacks.empty())
        return;
    // The boundary closes on the interpreter it was opened on.
    Avm1Interpreter* interpreter = avm1;
    if (interpreter) interpreter->BeginUpdate();
    runningActions = true;
    try {
        RunQueuedActions();
    } catch (...) {
        runningActions = false;
        if (interpreter) interpreter->EndUpdate();
        throw;
    }
    runningActions = false;
    if (interpreter) interpreter->EndUpdate();
}

void SwfRuntime::RunInitAndConstructActionsSince(int64_t sequence) {
    if (runningEarlyActions) return;
    if (initActionQueue.empty() && constructActionQueue.empty()) return;
    runningEarlyActions = true;
    try {
        SwfQueuedAction record;
        while (TakeNewerAction(initActionQueue, sequence, record) ||
               TakeNewerAction(constructActionQueue, sequence, record))
            AdmitAndRunQueuedAction(record);
    } catch (...) {
        runningEarlyActions = false;
        throw;
    }
    runningEarlyActions = false;
}

}  // namespace Core

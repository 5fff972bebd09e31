// The AVM1 action runner: drains the three queues in priority order, applies the admission
// rule to every record, hands admitted records to the executor and runs the callbacks
// that actions left for after them. Also the executor itself (least form: the byte-code
// machine, attached-symbol placement and the AVM1 object model are stand-ins so far).

#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfClipEventFlags.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

namespace {

// Workers never queue AVM1 actions, so one main-thread counter serves the process.
int64_t sequenceCounter = 0;

constexpr int32_t EventLoad = static_cast<int32_t>(::SwfClipEventFlags::Load);
constexpr int32_t EventEnterFrame = static_cast<int32_t>(::SwfClipEventFlags::EnterFrame);
constexpr int32_t EventUnload = static_cast<int32_t>(::SwfClipEventFlags::Unload);
constexpr int32_t EventInitialize = static_cast<int32_t>(::SwfClipEventFlags::Initialize);
constexpr int32_t EventConstruct = static_cast<int32_t>(::SwfClipEventFlags::Construct);

bool TopmostAncestorIsStage(DisplayObject* object, const Stage* stage) {
    if (!object || !stage) return false;
    while (object->GetParent()) object = object->GetParent();
    return object == stage;
}

bool IsButtonStateContainer(DisplayObjectContainer* container) {
    DisplayObjectContainer* holder = container ? container->GetParent() : nullptr;
    ButtonObject* button = holder ? holder->AsButton() : nullptr;
    return button && button->IsStateContainer(container);
}

// Sets the removed mark on every movie clip of the subtree, the object included.
void MarkSubtreeRemoved(DisplayObject* object) {
    if (!object) return;
    if (MovieClip* clip = object->AsMovieClip()) clip->removed = 1;
    if (DisplayObjectContainer* container = object->AsContainer())
        for (DisplayObject* child : container->Children()) MarkSubtreeRemoved(child);
}

}  // namespace

int64_t SwfQueuedAction::NextSequence() noexcept { return ++sequenceCounter; }

int64_t SwfQueuedAction::CurrentSequence() noexcept { return sequenceCounter; }

bool SwfRuntime::IsLiveTarget(DisplayObject* object) {
    if (!object || !stage) return false;
    if (MovieClip* clip = object->AsMovieClip(); clip && unloadedClips.Contains(clip)) return false;
    if (TopmostAncestorIsStage(object, stage)) return true;
    for (DisplayObject* walk = object; walk; walk = walk->GetParent()) {
        MovieClip* clip = walk->AsMovieClip();
        const Avm1ClipMarks* marks = clip ? FindClipMarks(clip) : nullptr;
        if (marks && marks->loadedContentRoot && marks->avm1ContentInAvm2Loader) return clip->GetParent() != nullptr;
    }
    return false;
}

void SwfRuntime::RunQueuedActions() {
    struct RunningFlag {
        bool& flag;
        explicit RunningFlag(bool& f) : flag(f) { flag = true; }
        ~RunningFlag() { flag = false; }
    } running(runningActions);

    avm2ChildrenBound.Clear();
    for (;;) {
        for (;;) {
            std::deque<SwfQueuedAction>* queue = !initActionQueue.empty()        ? &initActionQueue
                                                 : !constructActionQueue.empty() ? &constructActionQueue
                                                 : !actionQueue.empty()          ? &actionQueue
                                                                                 : nullptr;
            if (!queue) break;
            SwfQueuedAction record = std::move(queue->front());
            queue->pop_front();
            AdmitAndRunQueuedAction(record);
        }
        if (postActionCallbacks.empty()) break;
        std::vector<Callback> callbacks(std::make_move_iterator(postActionCallbacks.begin()),
                                        std::make_move_iterator(postActionCallbacks.end()));
        postActionCallbacks.clear();
        for (Callback& callback : callbacks) {
            std::string message;
            try {
                if (callback) callback();
                continue;
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
                message = "unknown exception";
            }
            if (diagnostics)
                diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1, "AVM1 post-action callback failed: " + message);
        }
        // The callbacks may have queued new actions.
    }
    unloadedClips.Clear();
    FinishButtonHeldRemovals();
}

void SwfRuntime::AdmitAndRunQueuedAction(const SwfQueuedAction& record) {
    MovieClip* clip = record.clip ? record.clip->AsMovieClip() : nullptr;
    if (record.type == EventConstruct && clip)
        if (Avm1ClipMarks* marks = avm1ClipMarks.Find(clip)) marks->constructPending = false;

    bool admitted = record.type == EventUnload || (record.target && IsLiveTarget(record.target));
    if (!admitted) {
        const Avm1ClipMarks* marks = FindClipMarks(clip);
        const int32_t version = avm1 ? avm1->GetContext()->playerVersion : 32;
        if (!clip || !marks || !marks->keptForUnload || !TopmostAncestorIsStage(clip, stage) || version < 9) return;
        if (version == 9 && (record.kind == SwfQueuedActionKind::FrameActions || record.type == EventEnterFrame))
            return;
        if (record.kind != SwfQueuedActionKind::FrameActions) {
            admitted = record.type == EventLoad || record.type == EventInitialize || record.type == EventConstruct ||
                       (record.type == EventEnterFrame && marks->deferredDuringGoto);
        } else {
            admitted = !marks->leftStageDuringInit;
        }
        if (!admitted) return;
    }

    if (!deferredActionsByContent.IsEmpty() && record.target) {
        for (DisplayObject* walk = record.target; walk; walk = walk->GetParent()) {
            MovieClip* walkClip = walk->AsMovieClip();
            const Avm1ClipMarks* marks = walkClip ? FindClipMarks(walkClip) : nullptr;
            if (!marks || !marks->avm1ContentInAvm2Loader) continue;
            if (std::vector<SwfQueuedAction>* held = deferredActionsByContent.FindValue(walk)) {
                held->push_back(record);
                return;
            }
        }
    }

    const bool watchInit = clip && (record.type == EventConstruct || record.type == EventInitialize) &&
                           IsLiveTarget(record.target);
    ExecuteQueuedAction(record);
    if (watchInit && !IsLiveTarget(record.target)) ClipMarks(clip).leftStageDuringInit = true;
}

void SwfRuntime::FinishButtonHeldRemovals() {
    if (pendingRemovals.empty()) return;
    for (size_t i = 0; i < pendingRemovals.size(); ++i) {
        DisplayObject* object = pendingRemovals[i];
        DisplayObjectContainer* parent = object ? object->GetParent() : nullptr;
        if (!IsButtonStateContainer(parent) || HasPendingUnload(object)) continue;
        pendingRemovals.erase(pendingRemovals.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
        MarkSubtreeRemoved(object);
        object->OnRemoved();
        parent->RemoveChild(object);
    }
}

void SwfRuntime::ExecuteQueuedAction(const SwfQueuedAction& record) {
    MovieClip* clip = record.clip ? record.clip->AsMovieClip() : nullptr;
    // Unload work counts as done even when its script fails: otherwise the clip's removal
    // would wait for it forever.
    MovieClip* unloadClip = record.type == EventUnload && (record.kind == SwfQueuedActionKind::ClipEventActions ||
                                                           record.kind == SwfQueuedActionKind::ClipEventMethod)
                                ? clip
                                : nullptr;
    try {
        PerformQueuedAction(record);
    } catch (...) {
        if (unloadClip) FinishUnloadWork(unloadClip);
        throw;
    }
    if (unloadClip) FinishUnloadWork(unloadClip);
}

void SwfRuntime::PerformQueuedAction(const SwfQueuedAction& record) {
    MovieClip* clip = record.clip ? record.clip->AsMovieClip() : nullptr;
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    auto wrapperOf = [&](DisplayObject* object) { return context ? context->WrapDisplayObject(object) : nullptr; };
    auto callMethod = [&](Avm1Object* object, int32_t type) {
        const std::optional<std::u16string_view> name = ClipEventMethodName(type);
        if (!object || !name) return;
        auto* function = dynamic_cast<Avm1Function*>(object->GetMember(std::u16string(*name), context).AsObject());
        if (function) function->InvokeAsScriptFrame(context, object, {});
    };
    auto construct = [&](GcObject* registeredClass, DisplayObject* object) {
        auto* function = dynamic_cast<Avm1Function*>(registeredClass);
        Avm1Object* self = wrapperOf(object);
        if (function && self) function->InvokeAsScriptFrame(context, self, {});
    };
    auto queueLoadMethod = [&]() {
        SwfQueuedAction load;
        load.kind = SwfQueuedActionKind::ClipEventMethod;
        load.clip = record.clip;
        load.target = record.clip;
        load.type = EventLoad;
        load.sequence = SwfQueuedAction::NextSequence();
        QueueAction(load);
    };

    switch (record.kind) {
        case SwfQueuedActionKind::FrameActions:
            if (avm1) avm1->ExecuteOnLargeStack(record.actions, record.target, record.extra);
            if (clip) frameActionHooks.Invoke(clip, record.actions);
            break;
        case SwfQueuedActionKind::ClipEventActions:
            if (avm1) avm1->ExecuteOnLargeStack(record.actions, record.clip, nullptr);
            break;
        case SwfQueuedActionKind::ClipEventMethod:
            if (context) callMethod(wrapperOf(record.target), record.type);
            break;
        case SwfQueuedActionKind::ClipEventHook: {
            clipEventHooks.Invoke(record.clip, static_cast<uint32_t>(record.type));
            break;
        }
        case SwfQueuedActionKind::ApplyRegisteredClass:
            if (auto* function = dynamic_cast<Avm1Function*>(record.extra)) {
                Avm1Object* self = wrapperOf(record.clip);
                Avm1Object* prototype = function->GetPrototypeObject();
                if (self && prototype) self->SetOwnMember(u"__proto__", Avm1Value::FromObject(prototype));
            }
            break;
        case SwfQueuedActionKind::ConstructRegisteredClass:
            construct(record.extra, record.clip);
            if (clip && onLoadAfterClassClips.Remove(clip) && !clip->removed) queueLoadMethod();
            break;
        case SwfQueuedActionKind::PlaceAttachedContent:
            // Placing the symbol's content needs the loader's instantiation; what follows
            // it (the class waiting for its constructor, onLoad) is kept here.
            if (clip && pendingAttachByClip.Remove(clip)) {
                GcObject* registeredClass = nullptr;
                if (pendingClassByClip.TryGetValue(clip, registeredClass)) {
                    pendingClassByClip.Remove(clip);
                    pendingConstructorByClip.Set(clip, registeredClass);
                }
                if (onLoadAfterAttachClips.Remove(clip) && !clip->removed) queueLoadMethod();
            }
            break;
        case SwfQueuedActionKind::CallDeferredConstructor: {
            GcObject* registeredClass = nullptr;
            if (clip && pendingConstructorByClip.TryGetValue(clip, registeredClass)) {
                pendingConstructorByClip.Remove(clip);
                construct(registeredClass, clip);
            }
            break;
        }
        case SwfQueuedActionKind::ContextActions:
            if (avm1) avm1->ExecuteOnLargeStack(record.actions, record.target, record.extra);
            break;
        case SwfQueuedActionKind::ObjectMethod:
            if (context) callMethod(dynamic_cast<Avm1Object*>(record.extra), record.type);
            break;
    }
}

void SwfRuntime::FinishUnloadWork(MovieClip* clip) {
    Avm1ClipMarks* marks = avm1ClipMarks.Find(clip);
    if (!marks || marks->pendingUnloadCount <= 0) return;
    if (--marks->pendingUnloadCount > 0 || !clip->removed) return;
    // The removal that waited for this clip's unload handlers completes now.
    std::erase(pendingRemovals, static_cast<DisplayObject*>(clip));
    if (DisplayObjectContainer* parent = clip->GetParent()) {
        clip->OnRemoved();
        parent->RemoveChild(clip);
    }
}

}  // namespace Core

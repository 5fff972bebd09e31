// The AVM1 action runner: drains the three queues in priority order, applies the admission
// rule to every record, hands admitted records to the executor and runs the callbacks
// that actions left for after them. Also the executor itself (least form: the byte-code
// machine, attached-symbol placement and the AVM1 object model are stand-ins so far).

#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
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
    RunQueuedAction(record);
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

void SwfRuntime::RunQueuedAction(const SwfQueuedAction& record) {
    // Unload work counts as done even when its script fails: otherwise the clip's removal
    // would wait for it forever.
    MovieClip* unloadClip = nullptr;
    if (record.type == EventUnload && (record.kind == SwfQueuedActionKind::RunActions ||
                                       record.kind == SwfQueuedActionKind::CallClipHandler))
        unloadClip = record.target ? record.target->AsMovieClip() : nullptr;
    try {
        PerformQueuedAction(record);
    } catch (...) {
        if (unloadClip) FinishUnloadWork(unloadClip);
        throw;
    }
    if (unloadClip) FinishUnloadWork(unloadClip);
}

void SwfRuntime::PerformQueuedAction(const SwfQueuedAction& record) {
    MovieClip* clip = record.target ? record.target->AsMovieClip() : nullptr;
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    // Calls the object's member `name` when it holds a function; the result is dropped.
    auto callHandler = [&](Avm1Object* object, const std::u16string& name) {
        if (!object) return;
        auto* function = dynamic_cast<Avm1Function*>(object->GetMember(name, context).AsObject());
        if (function) function->InvokeAsScriptFrame(context, Avm1Value::FromObject(object), {});
    };
    auto construct = [&](GcObject* constructor, DisplayObject* object) {
        auto* function = dynamic_cast<Avm1Function*>(constructor);
        Avm1Object* self = context && object ? context->WrapDisplayObject(object) : nullptr;
        if (function && self) function->InvokeAsScriptFrame(context, Avm1Value::FromObject(self), {});
    };
    auto queueLoadHandler = [&](DisplayObject* object) {
        SwfQueuedAction load;
        load.kind = SwfQueuedActionKind::CallClipHandler;
        load.clip = ThrowIfNull(object);
        load.target = object;
        load.type = EventLoad;
        load.sequence = SwfQueuedAction::NextSequence();
        QueueAction(load);
    };

    switch (record.kind) {
        case SwfQueuedActionKind::RunFrameActions:
            if (avm1) avm1->ExecuteOnLargeStack(record.actions, record.target, nullptr);
            if (MovieClip* frameClip = record.clip ? record.clip->AsMovieClip() : nullptr)
                frameActionHooks.Invoke(frameClip, record.actions);
            break;
        case SwfQueuedActionKind::RunActions:
            if (avm1) avm1->ExecuteOnLargeStack(record.actions, record.target, nullptr);
            break;
        case SwfQueuedActionKind::CallClipHandler: {
            const std::optional<std::u16string_view> name = ClipEventMethodName(record.type);
            if (!context || !clip || !name) break;
            const Avm1ClipMarks* marks = FindClipMarks(clip);
            if (clip->unloaded && !(marks && marks->pendingUnloadCount > 0)) break;
            const std::u16string member(*name);
            Avm1Object* self = nullptr;
            if (!context->TryGetWrapper(clip, self)) {
                // A clip without a script object has a handler only through its prototype.
                Avm1Object* prototype = context->GetMovieClipPrototype();
                if (!prototype || !prototype->HasMember(member, context)) break;
                self = context->WrapDisplayObject(clip);
            }
            callHandler(self, member);
            break;
        }
        case SwfQueuedActionKind::NotifyClipEvent:
            clipEventHooks.Invoke(record.clip, static_cast<uint32_t>(record.type));
            break;
        case SwfQueuedActionKind::LinkClassPrototype: {
            Avm1Object* self = context && clip ? context->WrapDisplayObject(clip) : nullptr;
            auto* constructor = dynamic_cast<Avm1Object*>(record.extra);
            if (!self || !constructor) break;
            self->SetOwnMember(u"__proto__", constructor->GetMember(u"prototype", context));
            break;
        }
        case SwfQueuedActionKind::ConstructClass:
            construct(record.extra, clip);
            if (onLoadAfterClassClips.Remove(clip) && !clip->unloaded) queueLoadHandler(clip);
            break;
        case SwfQueuedActionKind::BindClass: {
            PendingAttach binding;
            if (!clip || !pendingAttachByClip.TryGetValue(clip, binding)) break;
            pendingAttachByClip.Remove(clip);
            const bool loadAfter = onLoadAfterAttachClips.Remove(clip);
            if (clip->unloaded) break;
            ApplyAvm1RegisteredClass(clip, binding.context, binding.characterId, std::nullopt);
            GcObject* constructor = nullptr;
            if (!pendingClassByClip.TryGetValue(clip, constructor)) break;
            pendingClassByClip.Remove(clip);
            if (!classAppliedClips.Add(clip)) break;
            pendingConstructorByClip.Set(clip, constructor);
            if (loadAfter) queueLoadHandler(clip);
            break;
        }
        case SwfQueuedActionKind::CallDeferredConstructor: {
            GcObject* constructor = nullptr;
            if (!clip || !pendingConstructorByClip.TryGetValue(clip, constructor)) break;
            pendingConstructorByClip.Remove(clip);
            construct(constructor, clip);
            break;
        }
        case SwfQueuedActionKind::RunButtonActions:
            // The scope is the enclosing clip; a button target is the button of the run.
            if (avm1)
                avm1->ExecuteOnLargeStack(record.actions, record.clip, record.target ? record.target->AsButton() : nullptr);
            break;
        case SwfQueuedActionKind::CallButtonHandler: {
            ButtonObject* button = record.target ? record.target->AsButton() : nullptr;
            const std::optional<std::u16string_view> name = ClipEventMethodName(record.type);
            if (!context || !button || !name) break;
            callHandler(context->WrapDisplayObject(button), std::u16string(*name));
            break;
        }
    }
}

void SwfRuntime::FinishUnloadWork(MovieClip* clip) {
    Avm1ClipMarks* marks = avm1ClipMarks.Find(clip);
    if (!marks || marks->pendingUnloadCount <= 0) return;
    if (clip->avm1HoldCount > 0 && --clip->avm1HoldCount == 0 && clip->removed && clip->scriptHooks)
        clip->scriptHooks->ReleaseRemovedClip();
    if (--marks->pendingUnloadCount > 0 || !clip->unloaded) return;
    // The unload-finished step: a removal that already started and waited for this clip's
    // handlers completes now. A deferred removal (pendingRemovals, clip still attached and
    // not marked removed) is left to the frame loop's removal step.
    if (!clip->removed) return;
    std::erase(pendingRemovals, static_cast<DisplayObject*>(clip));
    if (DisplayObjectContainer* parent = clip->GetParent()) {
        clip->OnRemoved();
        parent->RemoveChild(clip);
    }
}

}  // namespace Core

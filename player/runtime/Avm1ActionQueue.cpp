// The producers of AVM1 action records that belong to the timeline and to buttons (frame
// actions, button condition actions, button handlers), the queue helpers the drain uses,
// the class-constructor step, and the warm-up walk that hands timeline action blocks to
// the background compiler ahead of time.

#include <algorithm>
#include <string>

#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/runtime/SwfClipEventFlags.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/sprite/SwfSpriteCharacter.h"

namespace Core {

namespace {

using Flags = ::SwfClipEventFlags;
using Condition = SwfButtonCondition;

constexpr int32_t EventKeyPress = static_cast<int32_t>(Flags::KeyPress);

bool HasActions(const SwfByteBlock& block) { return block && !block->empty(); }

bool RootIsStage(DisplayObject* object, const Stage* stage) {
    if (!object || !stage) return false;
    while (object->GetParent()) object = object->GetParent();
    return object == stage;
}

// The nearest ancestor movie clip of `object`, not the object itself.
MovieClip* EnclosingClip(DisplayObject* object) {
    for (DisplayObject* walk = object ? object->GetParent() : nullptr; walk; walk = walk->GetParent())
        if (MovieClip* clip = walk->AsMovieClip()) return clip;
    return nullptr;
}

// The button-condition bits a pointer event fires; 0 for events that fire none.
int32_t ButtonConditionMask(int32_t event, bool menuTracking) {
    switch (static_cast<uint32_t>(event)) {
        case Flags::Press: return Condition::OverUpToOverDown;
        case Flags::Release: return Condition::OverDownToOverUp;
        case Flags::ReleaseOutside: return Condition::OutDownToIdle;
        case Flags::RollOver: return Condition::IdleToOverUp;
        case Flags::RollOut: return Condition::OverUpToIdle;
        case Flags::DragOver: return menuTracking ? Condition::IdleToOverDown : Condition::OutDownToOverDown;
        case Flags::DragOut: return menuTracking ? Condition::OverDownToIdle : Condition::OverDownToOutDown;
        default: return 0;
    }
}

}  // namespace

// ---- producers ----

void SwfRuntime::QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) {
    if (!clip) return;
    if (avm1 && !avm2) {
        // Timelines inside a button's hit-test state run no frame actions.
        DisplayObject* below = clip;
        for (DisplayObject* walk = clip->GetParent(); walk; below = walk, walk = walk->GetParent()) {
            ButtonObject* button = walk->AsButton();
            if (button && button->GetStateContainer(ButtonObject::StateHit) == below) return;
        }
    }
    for (const SwfByteBlock& block : blocks) {
        if (!HasActions(block)) continue;
        SwfQueuedAction record;
        record.kind = SwfQueuedActionKind::RunFrameActions;
        record.clip = clip;
        record.target = clip;
        record.actions = block;
        record.type = 0;
        record.sequence = SwfQueuedAction::NextSequence();
        actionQueue.push_back(std::move(record));
    }
}

void SwfRuntime::QueueButtonActions(ButtonObject* button, int32_t event) {
    if (!button || !button->buttonCharacter || !avm1) return;
    const bool menuTracking = button->trackAsMenu != 0 && (!input || input->pressTarget != button);
    const int32_t mask = ButtonConditionMask(event, menuTracking);
    if (mask == 0) return;

    MovieClip* scope = EnclosingClip(button);
    if (!scope) scope = rootClip;
    ThrowIfNull(scope);
    // "this" of the actions: an enclosing button below the scope (a button inside another
    // button's state), else the scope itself.
    DisplayObject* self = scope;
    for (DisplayObject* walk = button->GetParent(); walk && !walk->AsMovieClip(); walk = walk->GetParent()) {
        if (walk->AsButton()) {
            self = walk;
            break;
        }
    }

    for (const std::shared_ptr<SwfButtonAction>& action : button->buttonCharacter->actions) {
        if (!action || (action->conditions & mask) == 0 || !HasActions(action->actions)) continue;
        SwfQueuedAction record;
        record.kind = SwfQueuedActionKind::RunButtonActions;
        record.clip = scope;
        record.target = self;
        record.actions = action->actions;
        record.type = event;
        record.sequence = SwfQueuedAction::NextSequence();
        actionQueue.push_back(std::move(record));
    }
    // Button transition sounds come with the runtime's sound side.
}

bool SwfRuntime::QueueButtonKeyActions(ButtonObject* button, int32_t keyCode) {
    if (!button || !button->buttonCharacter) return false;
    // Key code 0 is what every action without a key carries; it answers no key press.
    const int32_t key = keyCode & 0xFF;
    if (key == 0) return false;
    MovieClip* scope = EnclosingClip(button);
    if (!scope) scope = rootClip;
    if (!scope) return false;
    bool queued = false;
    for (const std::shared_ptr<SwfButtonAction>& action : button->buttonCharacter->actions) {
        if (!action || action->keyCode != key || !HasActions(action->actions)) continue;
        SwfQueuedAction record;
        record.kind = SwfQueuedActionKind::RunButtonActions;
        record.clip = scope;
        record.target = scope;
        record.actions = action->actions;
        record.type = EventKeyPress;
        record.sequence = SwfQueuedAction::NextSequence();
        actionQueue.push_back(std::move(record));
        queued = true;
    }
    return queued;
}

void SwfRuntime::QueueButtonHandlerEvent(ButtonObject* button, int32_t event) {
    if (!button || !avm1 || SwfVersionOf(button) <= 5 || !ClipEventMethodName(event)) return;
    MovieClip* scope = EnclosingClip(button);
    SwfQueuedAction record;
    record.kind = SwfQueuedActionKind::CallButtonHandler;
    record.clip = scope ? scope : rootClip;
    record.target = button;
    record.type = event;
    record.sequence = SwfQueuedAction::NextSequence();
    actionQueue.push_back(std::move(record));
}

void SwfRuntime::DispatchButtonEvent(DisplayObjectContainer* container, int32_t event) {
    if (!container) return;
    if (ButtonObject* button = container->AsButton()) {
        QueueButtonActions(button, event);
        QueueButtonHandlerEvent(button, event);
    } else if (MovieClip* clip = container->AsMovieClip()) {
        RaiseClipEvent(clip, static_cast<uint32_t>(event));
    }
}

// ---- queue helpers ----

bool SwfRuntime::TakeNewerAction(std::deque<QueuedAvm1Action>& queue, int64_t mark, QueuedAvm1Action& out) {
    out = QueuedAvm1Action{};
    bool taken = false;
    for (size_t count = queue.size(); count > 0; --count) {
        QueuedAvm1Action record = std::move(queue.front());
        queue.pop_front();
        if (!taken && record.sequence > mark) {
            out = std::move(record);
            taken = true;
        } else {
            queue.push_back(std::move(record));
        }
    }
    return taken;
}

bool SwfRuntime::IsLiveActionTarget(DisplayObject* container) {
    if (!container) return false;
    if (MovieClip* clip = container->AsMovieClip(); clip && unloadedClips.Contains(clip)) return false;
    if (!stage) return false;
    if (RootIsStage(container, stage)) return true;
    for (DisplayObject* walk = container; walk; walk = walk->GetParent()) {
        MovieClip* clip = walk->AsMovieClip();
        if (!clip || !clip->removed) continue;
        const Avm1ClipMarks* marks = FindClipMarks(clip);
        if (marks && marks->avm1ContentInAvm2Loader) return clip->GetParent() != nullptr;
    }
    return false;
}

bool SwfRuntime::IsOnStageDataTarget(const Avm1TextFieldVariableBinding& binding) {
    if (!binding.field || !RootIsStage(binding.field, stage)) return false;
    DisplayObject* object = nullptr;
    if (auto* scriptObject = dynamic_cast<Avm1Object*>(binding.owner))
        object = Avm1DisplayObjectWrapper::DisplayObjectOf(scriptObject);
    else object = dynamic_cast<DisplayObject*>(binding.owner);
    return object && RootIsStage(object, stage);
}

bool SwfRuntime::ConstructClipClass(MovieClip* clip) {
    GcObject* constructor = nullptr;
    if (!clip || !pendingClassByClip.TryGetValue(clip, constructor)) return false;
    pendingClassByClip.Remove(clip);
    if (!classAppliedClips.Add(clip)) return false;
    Avm1Context* context = avm1 ? avm1->GetContext() : nullptr;
    auto* function = dynamic_cast<Avm1Function*>(constructor);
    Avm1Object* self = context ? context->WrapDisplayObject(clip) : nullptr;
    if (function && self) function->InvokeAsScriptFrame(context, Avm1Value::FromObject(self), {});
    return true;
}

// ---- warm-up ----

void SwfRuntime::QueueTimelineWarmUp(const std::shared_ptr<SwfTimeline>& timeline, int32_t firstFrame,
                                     int32_t frameCount, bool recurse, int32_t depth) {
    if (!avm1 || !timeline || timeline->frames.empty() || depth > MaxWarmUpDepth) return;
    const int64_t total = static_cast<int64_t>(timeline->frames.size());
    const int64_t begin = std::max<int64_t>(0, firstFrame);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(firstFrame) + frameCount, total);
    static constexpr std::string_view Label = "[timeline]";
    for (int64_t index = begin; index < end; ++index) {
        const std::shared_ptr<SwfFrame>& frame = timeline->frames[static_cast<size_t>(index)];
        if (!frame) continue;
        for (const SwfByteBlock& block : frame->actions) avm1->QueueBackgroundCompile(block, Label);
        for (const std::shared_ptr<SwfInitActionBlock>& block : frame->initActions)
            if (block) avm1->QueueBackgroundCompile(block->actions, Label);
        for (const std::shared_ptr<SwfPlaceCommand>& command : frame->placeCommands) {
            if (!command || command->isMove) continue;
            if (command->hasClipActions && command->extension)
                for (const auto& clipAction : command->extension->clipActions)
                    if (clipAction) avm1->QueueBackgroundCompile(clipAction->actions, Label);
            if (!recurse || !command->hasCharacter || !rootMovie) continue;
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(rootMovie->GetCharacter(command->characterId));
            if (sprite) QueueTimelineWarmUp(sprite->GetTimeline(), 0, 1, true, depth + 1);
        }
    }
}

}  // namespace Core

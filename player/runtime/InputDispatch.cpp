// What the runtime does with its input manager's events: pointer targets, clip events
// for every clip, pointer events climbing to the button or clip that takes them, key
// presses for button conditions and keyPress handlers, and the wheel.

#include <algorithm>
#include <cmath>
#include <vector>

#include "avm1/builtins/Avm1RuntimeBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/PointerTargets.h"
#include "display/stage/Stage.h"
#include "host/Host.h"
#include "input/SwfInputManager.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfClipEventFlags.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/sprite/SwfSpriteCharacter.h"

namespace Core {

namespace {

constexpr uint32_t MouseMove = 8, MouseDown = 16, MouseUp = 32, KeyDown = 64, KeyUp = 128;
constexpr uint32_t KeyPressFlag = 131072;

bool IsPointerBroadcast(uint32_t flags) { return flags == MouseMove || flags == MouseDown || flags == MouseUp; }

// Every movie clip of the tree: the container, then each child's subtree.
void CollectClips(DisplayObject* object, std::vector<MovieClip*>& out) {
    if (!object) return;
    if (MovieClip* clip = object->AsMovieClip()) out.push_back(clip);
    DisplayObjectContainer* container = object->AsContainer();
    if (!container || object->AsButton()) return;
    const std::vector<DisplayObject*> children = container->Children();
    for (DisplayObject* child : children)
        if (child && child->GetParent() == container) CollectClips(child, out);
}

// Children before their container, topmost child first.
void CollectClipsTopmostFirst(DisplayObject* object, std::vector<MovieClip*>& out) {
    if (!object) return;
    DisplayObjectContainer* container = object->AsContainer();
    if (container && !object->AsButton()) {
        const std::vector<DisplayObject*> children = container->Children();
        for (size_t i = children.size(); i-- > 0;)
            if (children[i] && children[i]->GetParent() == container) CollectClipsTopmostFirst(children[i], out);
    }
    if (MovieClip* clip = object->AsMovieClip()) out.push_back(clip);
}

}  // namespace

void SwfRuntime::WireInputManager() {
    if (avm1 && !avm2) {
        avm1ListenerBroadcast = [this](std::u16string_view object, std::u16string_view method,
                                       const std::vector<double>& numbers) {
            if (!avm1) return;
            std::vector<Avm1Value> arguments;
            arguments.reserve(numbers.size());
            for (double number : numbers) arguments.push_back(Avm1Value::FromNumber(number));
            Avm1RuntimeBuiltins::BroadcastEvent(avm1->GetContext(), object, method, arguments);
        };
    }
    if (!input) return;
    input->avm1Semantics = avm1 != nullptr && avm2 == nullptr;
    input->HitTest = [this](SwfInputManager::Vector2 point) {
        return ResolvePointerTargetAtPoint(DisplayPoint{point.x, point.y});
    };
    inputSubscriptions[1] =
        input->ClipEvent.Add([this](DisplayObject* object, uint32_t flags) { DispatchObjectClipEvent(object, flags); });
    inputSubscriptions[2] = input->BroadcastClipEvent.Add([this](uint32_t flags) { DispatchGlobalClipEvent(flags); });
    inputSubscriptions[3] = input->Wheel.Add([this](float steps) { DispatchMouseWheel(steps); });
}

DisplayObject* SwfRuntime::ResolvePointerTargetAtPoint(const DisplayPoint& point) {
    if (!stage) return nullptr;
    DisplayObject* found = nullptr;
    if (avm2 || !avm1) {
        found = PointerTargets::FindPointerTargetFrom(stage, point);
    } else {
        found = PointerTargets::FindAvm1ButtonUnderPoint(
            stage, point, [this](DisplayObject& object) { return IsMouseActiveClip(object.AsMovieClip()); });
    }
    return found ? found : stage;
}

void SwfRuntime::DispatchGlobalClipEvent(uint32_t flags) {
    NotifyStateChanged();
    if (avm2 || !avm1 || !stage) return;
    if (IsPointerBroadcast(flags)) {
        if (input) stage->UpdateDrag(input->GetPointerPosition());
        std::vector<MovieClip*> clips;
        CollectClipsTopmostFirst(rootClip, clips);
        for (MovieClip* clip : clips) RaiseClipEvent(clip, static_cast<int32_t>(flags), false);
    } else if (flags == KeyDown || flags == KeyUp) {
        std::vector<MovieClip*> clips;
        CollectClips(rootClip, clips);
        // Newest first.
        std::stable_sort(clips.begin(), clips.end(), [](MovieClip* a, MovieClip* b) { return a->serial > b->serial; });
        for (MovieClip* clip : clips) RaiseClipEvent(clip, static_cast<int32_t>(flags), false);
    }
    RunQueuedActionsIfAny();

    if (avm1ListenerBroadcast) {
        switch (flags) {
            case MouseMove: avm1ListenerBroadcast(u"Mouse", u"onMouseMove", {}); break;
            case MouseDown: avm1ListenerBroadcast(u"Mouse", u"onMouseDown", {}); break;
            case MouseUp: avm1ListenerBroadcast(u"Mouse", u"onMouseUp", {}); break;
            case KeyDown: avm1ListenerBroadcast(u"Key", u"onKeyDown", {}); break;
            case KeyUp: avm1ListenerBroadcast(u"Key", u"onKeyUp", {}); break;
            default: break;
        }
    }

    if (flags == KeyDown && input) {
        const int32_t code = ToSwfKeyCode(input->lastKeyCode, input->lastCharCode);
        bool taken = false;
        if (code != 0 && !(input->lastRepeat && code >= 32 && code <= 126)) {
            taken = DispatchKeyPress(rootClip, code, false);
            if (taken) RunQueuedActionsIfAny();
        }
        // No button took the key: Tab and the arrows move the keyboard focus.
        if (!taken && input) {
            if (input->lastKeyCode == 9) {
                input->MoveFocusByTab(input->IsKeyDown(16));
            } else if (input->lastKeyCode >= 37 && input->lastKeyCode <= 40) {
                input->MoveFocusByArrow(input->lastKeyCode);
            }
        }
    }
}

void SwfRuntime::DispatchObjectClipEvent(DisplayObject* object, uint32_t flags) {
    NotifyStateChanged();
    if (!object || avm2 || !avm1 || IsPointerBroadcast(flags)) return;
    DispatchAvm1ButtonEvent(object, flags);
}

void SwfRuntime::DispatchAvm1ButtonEvent(DisplayObject* target, uint32_t type) {
    const uint32_t buttonLike = type & SwfButtonLikeClipEvents;
    if ((type == 32768 || type == 65536) && input && input->IsButtonDown() && input->pressTarget) {
        ButtonObject* button = target ? target->AsButton() : nullptr;
        if (!(button && button->trackAsMenu)) {
            if (!target) return;
            bool fromPress = false;
            for (DisplayObject* walk = target; walk; walk = walk->GetParent())
                if (walk == input->pressTarget) fromPress = true;
            if (!fromPress) return;
        }
    }
    for (DisplayObject* walk = target; walk; walk = walk->GetParent()) {
        if (ButtonObject* button = walk->AsButton()) {
            if (button->enabled) {
                QueueButtonActions(button, static_cast<int32_t>(type));
                QueueButtonHandlerEvent(button, static_cast<int32_t>(type));
                RunQueuedActionsIfAny();
            } else if (input) {
                input->OnDisplayObjectRemoved(button);
            }
            return;
        }
        MovieClip* clip = walk->AsMovieClip();
        if (!clip) continue;
        const bool loadedRoot = clip->movieRoot != 0 && clip != rootClip;
        if (!loadedRoot && buttonLike != 0 && IsMouseActiveClip(clip)) {
            if (HasClipEventHandler(clip, static_cast<int32_t>(type))) {
                RaiseClipEvent(clip, static_cast<int32_t>(type), false);
                RunQueuedActionsIfAny();
            }
            return;
        }
        if (HasClipEventHandler(clip, static_cast<int32_t>(type))) {
            RaiseClipEvent(clip, static_cast<int32_t>(type), false);
            RunQueuedActionsIfAny();
            return;
        }
    }
}

void SwfRuntime::DispatchMouseWheel(float steps) {
    NotifyStateChanged();
    if (!input || !stage) return;
    if (!ResolvePointerTargetAtPoint(input->GetPointerPosition())) return;
    double delta = std::nearbyint(static_cast<double>(steps));
    if (delta == 0) delta = steps < 0 ? -1 : 1;
    if (!avm2 && avm1 && avm1ListenerBroadcast) avm1ListenerBroadcast(u"Mouse", u"onMouseWheel", {delta});
}

void SwfRuntime::CheckFullScreenChange() {
    if (!stage || !Platform::CurrentHost) return;
    const bool now = Platform::CurrentHost->IsFullScreen();
    if (!hostFullScreenKnown) {
        hostFullScreenKnown = true;
        hostFullScreen = now;
        return;
    }
    if (now == hostFullScreen) return;
    hostFullScreen = now;
    stage->pendingDisplayState.reset();
    stage->pendingRequested = 0;
    stage->pendingFullScreen = 0;
    try {
        if (avm1 && !avm2)
            Avm1RuntimeBuiltins::BroadcastEvent(avm1->GetContext(), u"Stage", u"onFullScreen",
                                                {Avm1Value::FromBoolean(now)});
    } catch (const std::exception& failure) {
        if (diagnostics) diagnostics->ReportError(SwfDiagnostics::Category::Input,
                                                  std::string("Full screen change failed: ") + failure.what());
    }
}

bool SwfRuntime::DispatchKeyPress(DisplayObjectContainer* container, int32_t key, bool skipButtons) {
    if (!avm1 || !container || key == 0) return false;
    for (uint32_t i = 0; i < container->Children().size(); ++i) {
        DisplayObject* child = container->Children()[i];
        if (!child || child->GetParent() != container) continue;
        if (ButtonObject* button = child->AsButton()) {
            if (skipButtons || (!button->IsVisible() && button->currentState == ButtonObject::StateUp)) continue;
            if (QueueButtonKeyActions(button, key)) return true;
        } else if (DisplayObjectContainer* inner = child->AsContainer()) {
            if (DispatchKeyPress(inner, key, skipButtons)) return true;
        }
    }
    bool queued = false;
    if (MovieClip* clip = container->AsMovieClip()) {
        for (const auto& block : clip->clipActions) {
            if (!block || (block->eventFlags & KeyPressFlag) == 0 || block->keyCode != key) continue;
            if (!block->actions || block->actions->empty()) continue;
            SwfQueuedAction record;
            record.kind = SwfQueuedActionKind::ClipEventActions;
            record.clip = clip;
            record.target = clip;
            record.actions = block->actions;
            record.type = static_cast<int32_t>(KeyPressFlag);
            record.sequence = SwfQueuedAction::NextSequence();
            actionQueue.push_back(std::move(record));
            queued = true;
        }
    }
    return queued;
}

int32_t SwfRuntime::ToSwfKeyCode(int32_t keyCode, int32_t charCode) {
    if (charCode >= 32 && charCode <= 126) return charCode;
    switch (keyCode) {
        case 8: return 8;
        case 9: return 18;
        case 13: return 13;
        case 27: return 19;
        case 33: return 16;
        case 34: return 17;
        case 35: return 4;
        case 36: return 3;
        case 37: return 1;
        case 38: return 14;
        case 39: return 2;
        case 40: return 15;
        case 45: return 5;
        case 46: return 6;
        default: return 0;
    }
}

}  // namespace Core

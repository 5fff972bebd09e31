// The pointer side of the movie input manager: button transitions per source, clicks,
// the mouse device, the wheel, picking and the roll, drag, press and release events
// with the button states they imply.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/core/Exception.h"
#include "display/button/ButtonObject.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/object/PointerTargets.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"

using InputSystem::ButtonControl;
using InputSystem::Mouse;

namespace {

constexpr int32_t ButtonBits[3] = {1, 2, 4};

bool IsInputTextField(DisplayObject* object) {
    // The editable text class sits above the display list's core; its type name and the
    // pointer question are the stable way to tell it from here.
    return object && std::strcmp(object->TypeName(), "TextFieldObject") == 0 && object->AcceptsPointer();
}

bool ReadReserveF12Switch() {
    const char* value = std::getenv("VORBELIN_RESERVE_F12");
    if (!value) return false;
    std::string text(value);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text == "1" || text == "true";
}

}  // namespace

// ---- button transitions ----

void SwfInputManager::SetPointerButtons(int32_t buttons, int32_t pressEdges, int32_t releaseEdges,
                                        SwfPointerSource source, int32_t clickCount) {
    const int32_t index = static_cast<int32_t>(source);
    if (index < 1 || index > 4)
        throw ArgumentOutOfRangeException("A pointer button transition requires a concrete source. (Parameter 'source')");
    int32_t& mask = sourceMasks[index - 1];
    const int32_t old = mask;
    mask = buttons;
    const int32_t pressed = (buttons & ~old) | pressEdges;
    const int32_t newPresses = pressed & ~heldMask;
    for (int32_t bit : ButtonBits) {
        if ((newPresses & bit) == 0) continue;
        PressCode(bit);
        ToggleCode(bit);
        int32_t count = std::max(clickCount, 1);
        if (bit == 1) {
            const double now = Now();
            const float x = viewValid ? viewX : 0.0f;
            const float y = viewValid ? viewY : 0.0f;
            const float dx = x - lastClickX;
            const float dy = y - lastClickY;
            const bool again = runningClickCount > 0 && now - lastClickTime <= MultiClickSeconds &&
                               dx * dx + dy * dy <= ClickRadiusSquared;
            count = again ? runningClickCount + 1 : 1;
            runningClickCount = count;
            lastClickTime = now;
            lastClickX = x;
            lastClickY = y;
            if (source == SwfPointerSource::Injected && clickCount > 0) count = clickCount;
        }
        lastKeyCode = bit;
        lastCharCode = 0;
        lastPressClickCount = count;
        pressedThisUpdate |= bit;
        MouseButton.Invoke(SwfMouseButtonEventData{bit, true, index, count});
    }
    const int32_t heldNow = sourceMasks[0] | sourceMasks[1] | sourceMasks[2] | sourceMasks[3];
    const int32_t released = ((old & ~buttons) | releaseEdges) & (old | pressed);
    const int32_t newReleases = released & ~heldNow;
    for (int32_t bit : ButtonBits) {
        if ((newReleases & bit) == 0) continue;
        if ((newPresses & bit) == 0 && (heldMask & bit) == 0) continue;
        ReleaseCode(bit);
        lastKeyCode = bit;
        lastCharCode = 0;
        releasedThisUpdate |= bit;
        MouseButton.Invoke(SwfMouseButtonEventData{bit, false, index, std::max(clickCount, 1)});
    }
    heldMask = heldNow;
}

// ---- the mouse device ----

SwfInputManager::Vector2 SwfInputManager::ToView(Vector2 device) const {
    if (ViewTransform) return ViewTransform(device);
    const int32_t height = InputSystem::WindowHeight();
    return Vector2{device.x, static_cast<float>(height) - device.y};
}

SwfInputManager::Vector2 SwfInputManager::MapPointerDelta(Vector2 p, Vector2 d) const {
    if (!ViewTransform) return Vector2{d.x, -d.y};
    const Vector2 a = ViewTransform(p);
    const Vector2 b = ViewTransform(Vector2{p.x - d.x, p.y - d.y});
    return Vector2{a.x - b.x, a.y - b.y};
}

void SwfInputManager::UpdateMousePointer(bool mayMove) {
    const Mouse* mouse = Mouse::Current();
    if (swallowUntilRelease) {
        const bool anyHeld = mouse && (mouse->leftButton.IsPressed() || mouse->rightButton.IsPressed() ||
                                       mouse->middleButton.IsPressed() || mouse->leftButton.WasReleasedThisFrame() ||
                                       mouse->rightButton.WasReleasedThisFrame() ||
                                       mouse->middleButton.WasReleasedThisFrame());
        if (!anyHeld) swallowUntilRelease = false;
    }
    if (!configuration->mouseEnabled || pointerBlocked || inputBlocked || swallowUntilRelease || !mouse) {
        ReleaseMousePointer();
        return;
    }
    const float mx = mouse->position.x - lastMouseDevicePosition.x;
    const float my = mouse->position.y - lastMouseDevicePosition.y;
    const bool anyDown = mouse->leftButton.IsPressed() || mouse->rightButton.IsPressed() || mouse->middleButton.IsPressed();
    if (mx * mx + my * my >= 1e-10f || anyDown) {
        mouseUsed = true;
        touchDrivesPointer = false;
    }
    lastMouseDevicePosition = mouse->position;
    const bool touchOnly = !mouseUsed && InputSystem::Touchscreen::Current() != nullptr;
    if (!touchDrivesPointer && !touchOnly && mayMove) {
        pointerActive = true;
        pointerDriver = static_cast<int32_t>(SwfPointerSource::Mouse);
        MovePointer(ToView(mouse->position), MapPointerDelta(mouse->position, mouse->delta), false);
    }

    int32_t buttons = 0, pressEdges = 0, releaseEdges = 0;
    const ButtonControl* controls[3] = {&mouse->leftButton, &mouse->rightButton, &mouse->middleButton};
    for (int i = 0; i < 3; ++i) {
        if (controls[i]->IsPressed()) buttons |= ButtonBits[i];
        if (controls[i]->WasPressedThisFrame()) pressEdges |= ButtonBits[i];
        if (controls[i]->WasReleasedThisFrame()) releaseEdges |= ButtonBits[i];
    }
    if (accumulatorMouse == mouse) {
        pressEdges |= accumulatorPressEdges;
        releaseEdges |= accumulatorReleaseEdges;
    }
    accumulatorMouse = mouse;
    accumulatorButtons = buttons;
    accumulatorPressEdges = accumulatorReleaseEdges = 0;
    SetPointerButtons(buttons, pressEdges, releaseEdges, SwfPointerSource::Mouse, std::max(mouse->clickCount, 1));

    const float wheel = mouse->scroll.y * configuration->wheelScale;
    if (std::fabs(wheel) >= std::numeric_limits<float>::denorm_min() && wheel != 0.0f) {
        wheelAmount = wheel;
        Wheel.Invoke(wheel);
    }
}

void SwfInputManager::ReleaseMousePointer() {
    if (pointerDriver == static_cast<int32_t>(SwfPointerSource::Mouse)) {
        pointerActive = false;
        pointerDriver = 0;
    }
    if (sourceMasks[0] != 0) SetPointerButtons(0, 0, sourceMasks[0], SwfPointerSource::Mouse, lastPressClickCount);
    accumulatorMouse = nullptr;
    accumulatorButtons = accumulatorPressEdges = accumulatorReleaseEdges = 0;
}

void SwfInputManager::OnDeviceEvent(const InputSystem::InputEventPtr& event, InputSystem::InputDevice* device) {
    if (isDisposed || !hasFocus) return;
    const Mouse* mouse = dynamic_cast<const Mouse*>(device);
    if (!mouse) return;
    if (mouse != accumulatorMouse) {
        accumulatorMouse = mouse;
        accumulatorButtons = sourceMasks[0];
        accumulatorPressEdges = accumulatorReleaseEdges = 0;
    }
    const ButtonControl* controls[3] = {&mouse->leftButton, &mouse->rightButton, &mouse->middleButton};
    for (int i = 0; i < 3; ++i) {
        float value = 0;
        if (!event.TryGetFloat(*controls[i], value)) continue;
        const bool down = value >= ButtonControl::PressPoint;
        const bool was = (accumulatorButtons & ButtonBits[i]) != 0;
        if (down && !was) {
            accumulatorButtons |= ButtonBits[i];
            accumulatorPressEdges |= ButtonBits[i];
        } else if (!down && was) {
            accumulatorButtons &= ~ButtonBits[i];
            accumulatorReleaseEdges |= ButtonBits[i];
        }
    }
}

void SwfInputManager::MovePointer(Vector2 view, Vector2 delta, bool deltaGiven) {
    const bool wasValid = viewValid;
    if (!deltaGiven && wasValid) delta = Vector2{view.x - viewX, view.y - viewY};
    const float oldStageX = stageX, oldStageY = stageY;
    viewX = view.x;
    viewY = view.y;
    viewValid = true;
    const DisplayPoint onStage = stage->WindowToStage(DisplayPoint{view.x, view.y});
    stageX = static_cast<float>(std::nearbyint(onStage.x));
    stageY = static_cast<float>(std::nearbyint(onStage.y));
    viewDeltaX += delta.x;
    viewDeltaY += delta.y;
    if (wasValid) {
        stageDeltaX += stageX - oldStageX;
        stageDeltaY += stageY - oldStageY;
    }
    const float rx = stageX - reportedStageX, ry = stageY - reportedStageY;
    if (delta.x != 0 || delta.y != 0 || !wasValid || rx * rx + ry * ry >= 1e-10f) {
        reportedStageX = stageX;
        reportedStageY = stageY;
        moved = true;
    }
}

void SwfInputManager::SetPointerPosition(float x, float y) {
    stageDeltaX += x - stageX;
    stageDeltaY += y - stageY;
    stageX = reportedStageX = x;
    stageY = reportedStageY = y;
}

// ---- picking ----

bool SwfInputManager::PointerCanHit() const {
    if (!pointerActive) return false;
    const DisplayRect r = stage->GetVisibleBounds();
    if (r.xMin > r.xMax || r.yMin > r.yMax) return false;
    return stageX >= r.xMin && stageX <= r.xMax && stageY >= r.yMin && stageY <= r.yMax;
}

DisplayObject* SwfInputManager::Pick() {
    DisplayObject* candidate = nullptr;
    if (PointerCanHit()) {
        if (HitTest) {
            candidate = HitTest(Vector2{stageX, stageY});
        } else {
            candidate = PointerTargets::FindPointerTargetFrom(stage, DisplayPoint{stageX, stageY});
            if (!candidate) candidate = stage;
        }
    }
    if (RedirectTarget && candidate)
        if (DisplayObject* redirected = RedirectTarget(candidate)) candidate = redirected;
    return candidate;
}

bool SwfInputManager::IsMenuButton(DisplayObject* object) {
    ButtonObject* button = object ? object->AsButton() : nullptr;
    return button && button->trackAsMenu != 0;
}

void SwfInputManager::SetButtonVisual(DisplayObject* object, int32_t state, bool over) {
    ButtonObject* button = object ? object->AsButton() : nullptr;
    if (!button || !button->enabled) return;
    const bool down = state == ButtonObject::StateDown;
    if (button->currentState == state && (button->overFlag != 0) == over && (button->downFlag != 0) == down) return;
    button->SetState(state);
    button->overFlag = over ? 1 : 0;
    button->downFlag = down ? 1 : 0;
    ButtonVisualsChanged.Invoke();
}

void SwfInputManager::SetButtonUp(DisplayObject* object) {
    ButtonObject* button = object ? object->AsButton() : nullptr;
    if (button && button->enabled && (button->currentState != ButtonObject::StateUp || button->overFlag || button->downFlag))
        SetButtonVisual(button, ButtonObject::StateUp, false);
}

void SwfInputManager::SetButtonOver(DisplayObject* object) { SetButtonVisual(object, ButtonObject::StateOver, true); }

void SwfInputManager::RaiseClip(DisplayObject* object, uint32_t flags) {
    if (object) ClipEvent.Invoke(object, flags);
}

// ---- the target update ----

void SwfInputManager::UpdatePointerTargets() {
    const int32_t pending = pendingPointerFlags;
    pendingPointerFlags = 0;
    const int32_t P = pressedThisUpdate;
    const int32_t R = releasedThisUpdate;
    if (!pointerActive && P == 0 && R == 0 && !hoverTarget) return;
    struct InUpdate {
        bool& flag;
        ~InUpdate() { flag = false; }
    } inUpdate{inTargetUpdate};
    inTargetUpdate = true;
    const bool primaryPressed = (P & 1) != 0;
    const bool primaryReleased = (R & 1) != 0;
    buttonDownSeen = primaryPressed == primaryReleased ? (heldMask & 1) != 0 : primaryReleased;
    const bool canHit = PointerCanHit();

    DisplayObject* under = Pick();
    lastPicked = under;

    if (moved || forceMove) {
        if (canHit) BroadcastClipEvent.Invoke(MouseMoveEvent);
        if (moved && under) RaiseClip(under, MouseMoveEvent);
    }
    forceMove = false;

    bool rolledOver = false;
    if ((!hoverForced || moved || primaryPressed || primaryReleased) && under != hoverTarget) {
        hoverForced = false;
        DisplayObject* old = hoverTarget;
        const bool primaryHeld = (heldMask & 1) != 0 || (primaryReleased && !primaryPressed);
        if (primaryHeld && pressTarget) {
            if (old) {
                ButtonObject* button = old->AsButton();
                const bool keepOver = old == pressTarget && button && button->StateChangeCallback && !IsMenuButton(old);
                SetButtonVisual(old, keepOver ? ButtonObject::StateOver : ButtonObject::StateUp, false);
                RaiseClip(old, DragOutEvent);
                if (old == menuDragTarget) menuDragTarget = nullptr;
            }
            if (under) {
                const bool downState = under == pressTarget || IsMenuButton(under);
                SetButtonVisual(under, downState ? ButtonObject::StateDown : ButtonObject::StateOver, true);
                RaiseClip(under, DragOverEvent);
                if (IsMenuButton(under) && under != pressTarget) menuDragTarget = under;
            }
        } else {
            if (old) {
                SetButtonUp(old);
                relatedObject = under == stage ? nullptr : under;
                RaiseClip(old, RollOutEvent);
            }
            if (under) {
                SetButtonOver(under);
                relatedObject = old == stage ? nullptr : old;
                RaiseClip(under, RollOverEvent);
                rolledOver = true;
            }
            relatedObject = nullptr;
        }
        hoverTarget = under == removedObject ? nullptr : under;
    }

    if (primaryPressed) {
        buttonDownSeen = true;
        ++pressCount;
        if (canHit) BroadcastClipEvent.Invoke(MouseDownEvent);
        pressTarget = under;
        menuDragTarget = nullptr;
        lastPressed = under;
        releasedOver = false;
        if (avm1Semantics) {
            for (DisplayObject* walk = under; walk; walk = walk->GetParent()) {
                if (IsInputTextField(walk) && walk->IsVisible()) {
                    stage->SetFocus(walk, true);
                    break;
                }
            }
        }
        SetButtonVisual(under, ButtonObject::StateDown, true);
        RaiseClip(pressTarget, PressEvent);
    } else if ((P & 6) != 0 && pending != 2) {
        if (canHit) BroadcastClipEvent.Invoke(MouseDownEvent);
    }

    if (primaryReleased) {
        buttonDownSeen = false;
        ++releaseCount;
        if (canHit) BroadcastClipEvent.Invoke(MouseUpEvent);
        lastReleased = under;
        RaiseClip(under, MouseUpEvent);
        if (pressTarget) {
            const bool overPressed = under == pressTarget;
            const bool overMenu = !overPressed && menuDragTarget && under == menuDragTarget;
            releasedOver = overPressed || overMenu;
            DisplayObject* pressed = pressTarget;
            if (overPressed) {
                SetButtonVisual(pressed, ButtonObject::StateOver, true);
                RaiseClip(pressed, ReleaseEvent);
            } else {
                SetButtonVisual(pressed, ButtonObject::StateUp, false);
                RaiseClip(pressed, ReleaseOutsideEvent);
            }
            if (overMenu) {
                SetButtonOver(menuDragTarget);
                RaiseClip(menuDragTarget, ReleaseEvent);
            }
            if (!overPressed && !overMenu && under && !rolledOver) {
                SetButtonOver(under);
                RaiseClip(under, RollOverEvent);
            }
        }
        pressTarget = nullptr;
        menuDragTarget = nullptr;
        return;
    }
    if ((R & 6) != 0 && canHit) BroadcastClipEvent.Invoke(MouseUpEvent);
}

DisplayObject* SwfInputManager::SetHoverTarget(DisplayObject* object) {
    DisplayObject* previous = hoverTarget;
    if (previous && previous != object) SetButtonVisual(previous, ButtonObject::StateUp, false);
    hoverTarget = object;
    hoverForced = object != nullptr;
    if (object) SetButtonOver(object);
    return previous;
}

void SwfInputManager::OnDisplayObjectRemoved(DisplayObject* object) {
    if (!object) return;
    if (hoverTarget == object) {
        SetButtonUp(object);
        hoverTarget = nullptr;
    }
    if (pressTarget == object) {
        SetButtonUp(object);
        pressTarget = nullptr;
    }
    if (menuDragTarget == object) menuDragTarget = nullptr;
    removedObject = object;
}

void SwfInputManager::ForgetTargets() {
    hoverTarget = nullptr;
    hoverForced = false;
    pressTarget = nullptr;
    menuDragTarget = nullptr;
    relatedObject = nullptr;
    pointerActive = false;
    pointerDriver = 0;
}

void SwfInputManager::ReleasePointerForFocusLoss() {
    if (heldMask != 0) {
        pointerActive = false;
        for (SwfPointerSource source : {SwfPointerSource::Mouse, SwfPointerSource::Touch, SwfPointerSource::Injected}) {
            const int32_t mask = sourceMasks[static_cast<int32_t>(source) - 1];
            if (mask != 0) SetPointerButtons(0, 0, mask, source, lastPressClickCount);
        }
        UpdatePointerTargets();
    }
    if (hoverTarget) {
        RaiseClip(hoverTarget, RollOutEvent);
        SetButtonUp(hoverTarget);
    }
    ForgetTargets();
    accumulatorMouse = nullptr;
    accumulatorButtons = accumulatorPressEdges = accumulatorReleaseEdges = 0;
}

void SwfInputManager::ReleaseAllInput(bool notify) {
    ReleaseAllKeys(true);
    if (heldMask != 0) {
        for (SwfPointerSource source : {SwfPointerSource::Mouse, SwfPointerSource::Touch, SwfPointerSource::Injected}) {
            const int32_t mask = sourceMasks[static_cast<int32_t>(source) - 1];
            if (mask != 0) SetPointerButtons(0, 0, mask, source, lastPressClickCount);
        }
        if (notify) UpdatePointerTargets();
    }
    if (notify && hoverTarget) RaiseClip(hoverTarget, RollOutEvent);
    SetButtonUp(hoverTarget);
    ForgetTargets();
    accumulatorMouse = nullptr;
    accumulatorButtons = accumulatorPressEdges = accumulatorReleaseEdges = 0;
}

// ---- injected pointer, wheel, batches ----

void SwfInputManager::SetInjectedPointer(float x, float y, int32_t buttons, int32_t clickCount, bool force) {
    if (isDisposed) return;
    pressedThisUpdate = releasedThisUpdate = 0;
    moved = false;
    viewDeltaX = viewDeltaY = stageDeltaX = stageDeltaY = wheelAmount = 0;
    removedObject = nullptr;
    forceMove = force;
    pointerActive = true;
    pointerDriver = static_cast<int32_t>(SwfPointerSource::Injected);
    MovePointer(Vector2{x, y}, Vector2{}, false);
    SetPointerButtons(buttons, 0, 0, SwfPointerSource::Injected, clickCount <= 0 ? 0 : clickCount);
    UpdatePointerTargets();
}

void SwfInputManager::PressInjectedPointer(float x, float y, uint8_t buttons) {
    SetInjectedPointer(x, y, buttons, 0, false);
}

bool SwfInputManager::RefreshPointerTarget() {
    if (isDisposed || !pointerActive) return false;
    DisplayObject* before = hoverTarget;
    pressedThisUpdate = releasedThisUpdate = 0;
    moved = false;
    viewDeltaX = viewDeltaY = stageDeltaX = stageDeltaY = wheelAmount = 0;
    UpdatePointerTargets();
    return hoverTarget != before;
}

void SwfInputManager::ScrollWheel(float amount) {
    if (isDisposed || !std::isfinite(amount) || amount == 0.0f) return;
    wheelAmount = amount;
    Wheel.Invoke(amount);
}

void SwfInputManager::BeginInputBatch() {
    if (isDisposed) return;
    if (updateDepth++ == 0) UpdateBegins.Invoke();
}

void SwfInputManager::EndInputBatch() {
    if (updateDepth <= 0) return;
    if (--updateDepth == 0) UpdateEnds.Invoke();
}

bool SwfInputManager::ReservesF12() const {
    if (reserveF12) return true;
    static const bool fromEnvironment = ReadReserveF12Switch();
    return fromEnvironment;
}

#include "input/SwfInputManager.h"

#include <cmath>

#include "base/core/Exception.h"
#include "base/gc/GcTracer.h"
#include "display/button/ButtonObject.h"
#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"
#include "gfx/FrameClock.h"
#include "input/SwfRecordSession.h"

namespace {

// The application's frame time: every timestamp of one update agrees, and a replay
// or a test steps it with the frames.
double FrameSeconds() { return Gfx::FrameClock::Get().realtimeSinceStart; }

Stage* RequireStage(Stage* stage) {
    if (!stage) throw ArgumentNullException("stage");
    return stage;
}

}  // namespace

SwfInputManager::SwfInputManager(Stage* owningStage) : stage(RequireStage(owningStage)) {
    configuration = SwfInputConfiguration::CreateDefault();
    Clock = FrameSeconds;
    deviceEventSubscription = InputSystem::OnEvent.Add(
        [this](const InputSystem::InputEventPtr& event, InputSystem::InputDevice* device) { OnDeviceEvent(event, device); });
    deviceEventSubscribed = true;
}

SwfInputManager::~SwfInputManager() {
    if (deviceEventSubscribed) InputSystem::OnEvent.Remove(deviceEventSubscription);
    UnsubscribeKeyboard();
}

void SwfInputManager::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(stage);
    tracer.Mark(hoverTarget);
    tracer.Mark(relatedObject);
    tracer.Mark(pressTarget);
    tracer.Mark(menuDragTarget);
    tracer.Mark(lastPicked);
    tracer.Mark(lastPressed);
    tracer.Mark(lastReleased);
    tracer.Mark(removedObject);
}

double SwfInputManager::Now() const {
    if (Clock) {
        const double value = Clock();
        if (std::isfinite(value)) return value;
    }
    return FrameSeconds();
}

// ---- update ----

void SwfInputManager::Update() {
    if (isDisposed) return;
    if (updateDepth++ == 0) UpdateBegins.Invoke();
    struct Close {
        SwfInputManager& self;
        ~Close() {
            if (self.updateDepth > 0 && --self.updateDepth == 0) self.UpdateEnds.Invoke();
        }
    } close{*this};

    ClearFrameState();
    if (WindowFocus) SetHasFocus(WindowFocus());
    UpdateKeyboardSubscription();
    if (!hasFocus) return;
    UpdateMousePointer(true);
    PollKeyboard();
    UpdatePointerTargets();
    FlushKeyEvents();
    DeliverText();
}

void SwfInputManager::ClearFrameState() {
    pressedThisUpdate = 0;
    releasedThisUpdate = 0;
    moved = false;
    viewDeltaX = viewDeltaY = 0;
    stageDeltaX = stageDeltaY = 0;
    wheelAmount = 0;
    pendingKeyDowns.clear();
    pendingKeyUps.clear();
}

// ---- focus, blocking, configuration ----

void SwfInputManager::SetHasFocus(bool focused) {
    if (focused == hasFocus) return;
    hasFocus = focused;
    FocusChanged.Invoke(focused);
    if (focused) {
        RestartKeyRepeat();
        Changed.Invoke();
        return;
    }
    nextRepeatTime.clear();
    accumulatorMouse = nullptr;
    accumulatorButtons = accumulatorPressEdges = accumulatorReleaseEdges = 0;
    pointerActive = false;
    InputReleased.Invoke();
    if (configuration->releaseOnFocusLoss) {
        ClearFrameState();
        ReleaseAllKeys(true);
        ReleasePointerForFocusLoss();
        waitForKeyRelease = true;
    }
    Changed.Invoke();
}

void SwfInputManager::SetInputBlocked(bool blocked) {
    if (isDisposed || blocked == inputBlocked) return;
    inputBlocked = blocked;
    swallowUntilRelease = true;
    waitForKeyRelease = true;
    if (blocked) ClearTypedCharacters();
    Changed.Invoke();
}

void SwfInputManager::SetKeyboardBlocked(bool blocked) {
    if (blocked == keyboardBlocked) return;
    keyboardBlocked = blocked;
    if (blocked) {
        waitForKeyRelease = true;
        ClearTypedCharacters();
    }
}

void SwfInputManager::SetPointerBlocked(bool blocked) {
    if (!blocked && !pointerBlocked) return;
    pointerBlocked = blocked;
    swallowUntilRelease = true;
    accumulatorMouse = nullptr;
    accumulatorButtons = accumulatorPressEdges = accumulatorReleaseEdges = 0;
}

void SwfInputManager::SetCursorReleased(bool released) {
    if (isDisposed || released == cursorReleased) return;
    cursorReleased = released;
}

void SwfInputManager::SetCursorVisible(bool visible) {
    if (SwfRecordSession::IsReplaying()) return;
    cursorVisible = visible;
    cursorSetByMovie = true;
    InputSystem::CursorState::SetVisible(visible);
}

void SwfInputManager::SetConfiguration(std::shared_ptr<SwfInputConfiguration> config) {
    ClearFrameState();
    ReleaseAllInput(true);
    configuration = config ? std::move(config) : SwfInputConfiguration::CreateDefault();
    RebuildBindingTable(configuration->keyBindings);
}

void SwfInputManager::Reset() {
    if (updateDepth > 0) {
        updateDepth = 0;
        UpdateEnds.Invoke();
    }
    UnsubscribeKeyboard();
    ClearTypedCharacters();
    heldCodes.clear();
    toggledCodes.clear();
    holdCounts.clear();
    heldKeys.clear();
    codeOfKey.clear();
    nextRepeatTime.clear();
    waitForKeyRelease = true;
    injectedHeldCodes.clear();
    sticks.clear();
    blockedCodes.clear();
    suppressedKeys.clear();
    pointerBlocked = false;
    keyboardBlocked = false;
    swallowUntilRelease = false;
    InputReleased.Invoke();

    pendingKeyDowns.clear();
    pendingKeyUps.clear();
    ForgetTargets();
    for (int32_t& mask : sourceMasks) mask = 0;
    heldMask = 0;
    accumulatorMouse = nullptr;
    accumulatorButtons = accumulatorPressEdges = accumulatorReleaseEdges = 0;
    pressedThisUpdate = releasedThisUpdate = 0;
    lastKeyCode = 0;
    lastCharCode = 0;
    lastClickTime = -1.0 / 0.0;
    runningClickCount = 0;
    lastPressClickCount = 0;
    lastPicked = lastPressed = lastReleased = removedObject = nullptr;
    pressCount = releaseCount = 0;
    moved = false;
    viewDeltaX = viewDeltaY = stageDeltaX = stageDeltaY = wheelAmount = 0;
    pendingPointerFlags = 0;
    cursorReleased = false;
    inputBlocked = false;
}

void SwfInputManager::Dispose() {
    if (isDisposed) return;
    Reset();
    UnsubscribeKeyboard();
    if (deviceEventSubscribed) InputSystem::OnEvent.Remove(deviceEventSubscription);
    deviceEventSubscribed = false;
    deviceEventSubscription = 0;
    isDisposed = true;
}

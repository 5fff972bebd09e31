#include "input/system/InputSystem.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/core/Exception.h"
#include "host/Host.h"
#include "tests/support/host/EventBuilders.h"

using namespace InputSystem;
namespace Kind = Platform::EventKind;

namespace {

using HostEvents::KeyEvent;
using HostEvents::PointerEvent;

constexpr int32_t WindowHeight = 600;

Platform::Event Simple(uint8_t kind) {
    Platform::Event event;
    event.kind = kind;
    return event;
}

class InputSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLiveSet();
        SetWindowHeightProvider([] { return WindowHeight; });
    }
    void TearDown() override { ResetLiveSet(); }

    // Queues the events and runs one update.
    void Frame(const std::vector<Platform::Event>& events) {
        for (const Platform::Event& event : events) QueueEvent(event, time);
        Update(time);
    }

    KeyControl& KeyOf(Key key) { return *Keyboard::GetKey(Keyboard::Current(), key); }

    double time = 10.0;
};

TEST_F(InputSystemTest, KeyEventsPressTheKeyOfTheirCodeName) {
    struct Case {
        std::string name;
        int32_t value;
    };
    const Case cases[] = {{"KeyA", 15}, {"KeyZ", 40},  {"Digit1", 41},  {"Digit0", 50},  {"OSLeft", 57},
                          {"MetaRight", 58}, {"Escape", 60}, {"Numpad9", 93}, {"F1", 94}, {"F3", 96},
                          {"F12", 105}, {"IntlYen", 108}, {"F13", 112}, {"F24", 123}, {"Equal", 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLiveSet();
        Frame({KeyEvent(Kind::KeyDown, c.name)});
        const KeyControl* key = Keyboard::GetKey(Keyboard::Current(), c.value);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->key, c.value);
        EXPECT_TRUE(key->IsPressed());
        EXPECT_TRUE(key->WasPressedThisFrame());
        int pressedCount = 0;
        for (const KeyControl* any : Keyboard::Current()->allKeys) pressedCount += any->IsPressed() ? 1 : 0;
        EXPECT_EQ(pressedCount, 1);
        EXPECT_EQ(KeyCodeName(c.value), c.name == "OSLeft" ? "MetaLeft" : c.name);
    }
}

TEST_F(InputSystemTest, KeyTableCoversValuesOneToOneTwentyThreeExceptTheNamelessOnes) {
    const Keyboard* keyboard = Keyboard::Current();
    EXPECT_EQ(keyboard->allKeys.size(), 122u);
    EXPECT_EQ(keyboard->allKeys.front()->key, 1);
    EXPECT_EQ(keyboard->allKeys.back()->key, 123);
    EXPECT_EQ(Keyboard::GetKey(Keyboard::Current(), 0), nullptr);
    EXPECT_EQ(Keyboard::GetKey(Keyboard::Current(), 124), nullptr);
    EXPECT_EQ(Keyboard::GetKey(Keyboard::Current(), -1), nullptr);
    EXPECT_EQ(KeyCodeName(110), "");
    EXPECT_EQ(KeyFromCodeName("F3"), Key::F3);
    EXPECT_EQ(static_cast<int32_t>(Key::F3), 96);
    EXPECT_EQ(KeyFromCodeName("keya"), Key::None);  // names are case-sensitive
    EXPECT_EQ(keyboard->keys[10].displayName, u"\\");
    EXPECT_EQ(keyboard->keys[14].displayName, u"=");
    EXPECT_EQ(keyboard->keys[15].displayName, u"A");
    EXPECT_EQ(keyboard->keys[49].displayName, u"9");
    EXPECT_EQ(keyboard->keys[50].displayName, u"0");
    EXPECT_EQ(keyboard->keys[51].displayName, u"");
}

TEST_F(InputSystemTest, PressAndReleaseWithinOneUpdateReportBothForExactlyThatUpdate) {
    Frame({KeyEvent(Kind::KeyDown, "Space"), KeyEvent(Kind::KeyUp, "Space")});
    KeyControl& space = KeyOf(Key::Space);
    EXPECT_FALSE(space.IsPressed());
    EXPECT_TRUE(ButtonControl::WasPressedThisFrame(space));
    EXPECT_TRUE(ButtonControl::WasReleasedThisFrame(space));
    Frame({});
    EXPECT_FALSE(ButtonControl::WasPressedThisFrame(space));
    EXPECT_FALSE(ButtonControl::WasReleasedThisFrame(space));
}

TEST_F(InputSystemTest, AutoRepeatedKeyDownDoesNotPressAgainButReachesListeners) {
    int keyboardEvents = 0;
    const uint32_t id = OnEvent.Add([&](const InputEventPtr& event, InputDevice* device) {
        EXPECT_EQ(device, Keyboard::Current());
        EXPECT_TRUE(event.stateFlag);
        ++keyboardEvents;
    });
    Frame({KeyEvent(Kind::KeyDown, "KeyW")});
    Platform::Event repeat = KeyEvent(Kind::KeyDown, "KeyW");
    repeat.repeat = 1;
    Frame({repeat});
    OnEvent.Remove(id);
    EXPECT_TRUE(KeyOf(Key::KeyW).IsPressed());
    EXPECT_FALSE(KeyOf(Key::KeyW).WasPressedThisFrame());
    EXPECT_EQ(KeyOf(Key::KeyW).pressFrame, 1u);
    EXPECT_EQ(keyboardEvents, 2);
}

TEST_F(InputSystemTest, UnknownCodeNameChangesNothingAndReachesNoListener) {
    int calls = 0;
    const uint32_t id = OnEvent.Add([&](const InputEventPtr&, InputDevice*) { ++calls; });
    Frame({KeyEvent(Kind::KeyDown, "Lang1", "x"), KeyEvent(Kind::KeyDown, ""), KeyEvent(Kind::KeyDown, "keya")});
    OnEvent.Remove(id);
    EXPECT_EQ(calls, 0);
    for (const KeyControl* key : Keyboard::Current()->allKeys) EXPECT_FALSE(key->IsPressed()) << key->key;
}

TEST_F(InputSystemTest, ListenersSeeTheNewValueBeforeTheKeyChanges) {
    float seen = -1;
    bool wasPressedBefore = true;
    const uint32_t id = OnEvent.Add([&](const InputEventPtr& event, InputDevice*) {
        EXPECT_TRUE(event.TryGetFloat(KeyOf(Key::Enter), seen));
        wasPressedBefore = KeyOf(Key::Enter).IsPressed();
        float other;
        EXPECT_FALSE(event.TryGetFloat(KeyOf(Key::Tab), other));
        EXPECT_THROW(event.GetTouchState(), InvalidOperationException);
    });
    Frame({KeyEvent(Kind::KeyDown, "Enter")});
    OnEvent.Remove(id);
    EXPECT_EQ(seen, 1.0f);
    EXPECT_FALSE(wasPressedBefore);
}

TEST_F(InputSystemTest, NonEmptyKeyTextBecomesAndStaysTheDisplayName) {
    Frame({KeyEvent(Kind::KeyDown, "KeyQ", "\xD0\xB9")});  // U+0439
    EXPECT_EQ(KeyOf(Key::KeyQ).displayName, u"\u0439");
    Frame({KeyEvent(Kind::KeyUp, "KeyQ")});
    EXPECT_EQ(KeyOf(Key::KeyQ).displayName, u"\u0439");
}

TEST_F(InputSystemTest, CharactersReachTheKeyboardAsUtf16CodeUnits) {
    struct Case {
        uint32_t codePoint;
        std::u16string units;
    };
    const Case cases[] = {{0x41, u"A"},
                          {0xFFFF, std::u16string(1, char16_t(0xFFFF))},
                          {0x1F600, std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
                          {0x10000, std::u16string{char16_t(0xD800), char16_t(0xDC00)}},
                          {0x10FFFF, std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}},
                          {0x110000, u""},
                          {0xFFFFFFFF, u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        std::u16string got;
        int events = 0;
        const uint32_t character = Keyboard::Current()->OnCharacter.Add([&](char16_t unit) { got += unit; });
        const uint32_t any = OnEvent.Add([&](const InputEventPtr&, InputDevice*) { ++events; });
        Platform::Event event = Simple(Kind::Character);
        event.codePoint = c.codePoint;
        Frame({event});
        Keyboard::Current()->OnCharacter.Remove(character);
        OnEvent.Remove(any);
        EXPECT_EQ(got, c.units);
        EXPECT_EQ(events, 0);
    }
}

TEST_F(InputSystemTest, TextInputRaisesTheCompositionText) {
    std::u16string got;
    Keyboard::Current()->OnComposition.Add([&](const IMECompositionString& text) { got = text.text; });
    Platform::Event event = Simple(Kind::TextInput);
    event.text = "h\xC3\xA9";
    Frame({event});
    EXPECT_EQ(got, u"h\u00E9");
}

TEST_F(InputSystemTest, PointerTypeChoosesTheDeviceAndYIsFlippedWithTheWindowHeight) {
    Frame({PointerEvent(Kind::PointerMove, Platform::PointerType::Mouse, 10, 100)});
    EXPECT_EQ(Mouse::Current()->position, (Vector2{10, 500}));
    EXPECT_EQ(Touchscreen::Current(), nullptr);

    Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 30, 200, 0, 5)});
    ASSERT_NE(Touchscreen::Current(), nullptr);
    EXPECT_EQ(Touchscreen::Current()->position, (Vector2{30, 400}));
    EXPECT_EQ(Touchscreen::Current()->touchId, 6);
    EXPECT_EQ(Mouse::Current()->position, (Vector2{10, 500}));  // the touch left the mouse alone
    EXPECT_FALSE(Mouse::Current()->leftButton.IsPressed());

    Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Pen, 50, 0, 0, 9)});
    EXPECT_EQ(Touchscreen::Current()->slots[1].touchId, 10);
    EXPECT_EQ(Touchscreen::Current()->slots[1].position, (Vector2{50, 600}));
}

TEST_F(InputSystemTest, TouchOrPenMoveMarksTheTouchscreenAtOnceButMouseAndUpDoNot) {
    QueueEvent(PointerEvent(Kind::PointerMove, Platform::PointerType::Mouse, 1, 1), 0);
    QueueEvent(PointerEvent(Kind::PointerUp, Platform::PointerType::Touch, 1, 1), 0);
    EXPECT_EQ(Touchscreen::Current(), nullptr);
    EXPECT_EQ(Touchscreen::CurrentDeviceId(), -1);
    QueueEvent(PointerEvent(Kind::PointerMove, Platform::PointerType::Pen, 1, 1), 0);
    ASSERT_NE(Touchscreen::Current(), nullptr);  // before any update
    EXPECT_EQ(Touchscreen::CurrentDeviceId(), 3);
    EXPECT_EQ(QueuedEventCount(), 3u);
}

TEST_F(InputSystemTest, MouseButtonsFollowTheEventButton) {
    struct Case {
        int32_t button;
        ButtonControl Mouse::*control;
    };
    const Case cases[] = {{0, &Mouse::leftButton}, {1, &Mouse::rightButton}, {2, &Mouse::middleButton},
                          {7, &Mouse::leftButton}, {-1, &Mouse::leftButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ResetLiveSet();
        Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Mouse, 5, 5, c.button)});
        Mouse& mouse = *Mouse::Current();
        for (ButtonControl Mouse::*member : {&Mouse::leftButton, &Mouse::rightButton, &Mouse::middleButton}) {
            EXPECT_EQ((mouse.*member).IsPressed(), member == c.control);
        }
        Frame({PointerEvent(Kind::PointerUp, Platform::PointerType::Mouse, 5, 5, c.button)});
        EXPECT_TRUE((mouse.*c.control).WasReleasedThisFrame());
        EXPECT_FALSE((mouse.*c.control).IsPressed());
    }
}

TEST_F(InputSystemTest, ClickCountGrowsOnlyForQuickNearPressesOfTheSameButton) {
    struct Case {
        const char* what;
        double secondTime;
        float secondX;
        int32_t secondButton;
        int32_t expected;
    };
    const Case cases[] = {{"quick and near", 0.4, 3, 0, 2},
                          {"too late", 0.6, 3, 0, 1},
                          {"too far", 0.4, 5, 0, 1},
                          {"other button", 0.4, 3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLiveSet();
        QueueEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Mouse, 100, 100, 0), 1.0);
        QueueEvent(PointerEvent(Kind::PointerUp, Platform::PointerType::Mouse, 100, 100, 0), 1.1);
        Update(1.1);
        EXPECT_EQ(Mouse::Current()->clickCount, 1);
        QueueEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Mouse, 100 + c.secondX, 100, c.secondButton),
                   1.0 + c.secondTime);
        Update(2.0);
        EXPECT_EQ(Mouse::Current()->clickCount, c.expected);
    }
}

TEST_F(InputSystemTest, MouseDeltaAccumulatesWithinAnUpdateAndRestartsInTheNext) {
    Frame({PointerEvent(Kind::PointerMove, Platform::PointerType::Mouse, 10, 600)});
    Frame({PointerEvent(Kind::PointerMove, Platform::PointerType::Mouse, 13, 598),
           PointerEvent(Kind::PointerLeave, Platform::PointerType::Mouse, 20, 590)});
    EXPECT_EQ(Mouse::Current()->delta, (Vector2{10, 10}));
    EXPECT_EQ(Mouse::Current()->position, (Vector2{20, 10}));
    Frame({});
    EXPECT_EQ(Mouse::Current()->delta, (Vector2{0, 0}));
}

TEST_F(InputSystemTest, WheelEventsSumIntoScrollForOneUpdate) {
    std::vector<Vector2> amounts;
    const uint32_t id = OnEvent.Add([&](const InputEventPtr& event, InputDevice* device) {
        EXPECT_EQ(device, Mouse::Current());
        EXPECT_FALSE(event.stateFlag);
        Vector2 amount;
        EXPECT_TRUE(event.TryGetVector2(Mouse::Current()->scroll, amount));
        amounts.push_back(amount);
    });
    Platform::Event first = Simple(Kind::Wheel);
    first.wheelY = 1;
    Platform::Event second = Simple(Kind::Wheel);
    second.wheelX = -0.5f;
    second.wheelY = 2;
    Frame({first, second});
    OnEvent.Remove(id);
    EXPECT_EQ(Mouse::Current()->scroll, (Vector2{-0.5f, 3}));
    ASSERT_EQ(amounts.size(), 2u);
    EXPECT_EQ(amounts[1], (Vector2{-0.5f, 2}));  // the event's own amount, not the sum
    Frame({});
    EXPECT_EQ(Mouse::Current()->scroll, (Vector2{0, 0}));
}

TEST_F(InputSystemTest, FocusLostReleasesHeldKeysAndButtonsOnce) {
    Frame({KeyEvent(Kind::KeyDown, "ShiftLeft"), KeyEvent(Kind::KeyDown, "KeyD"),
           PointerEvent(Kind::PointerDown, Platform::PointerType::Mouse, 1, 1, 1)});
    int calls = 0;
    const uint32_t id = OnEvent.Add([&](const InputEventPtr& event, InputDevice*) {
        float value = -1;
        if (event.TryGetFloat(KeyOf(Key::KeyD), value)) {
            EXPECT_EQ(value, 0.0f);
        }
        ++calls;
    });
    Frame({Simple(Kind::FocusLost)});
    OnEvent.Remove(id);
    EXPECT_EQ(calls, 2);  // one for the keyboard, one for the mouse
    for (Key key : {Key::ShiftLeft, Key::KeyD}) {
        EXPECT_FALSE(KeyOf(key).IsPressed());
        EXPECT_TRUE(KeyOf(key).WasReleasedThisFrame());
    }
    EXPECT_FALSE(KeyOf(Key::KeyA).WasReleasedThisFrame());
    EXPECT_TRUE(Mouse::Current()->rightButton.WasReleasedThisFrame());
    EXPECT_FALSE(Mouse::Current()->leftButton.WasReleasedThisFrame());
    const uint32_t releasedIn = KeyOf(Key::KeyD).releaseFrame;
    Frame({KeyEvent(Kind::KeyUp, "KeyD")});
    EXPECT_EQ(KeyOf(Key::KeyD).releaseFrame, releasedIn);
    EXPECT_FALSE(KeyOf(Key::KeyD).WasReleasedThisFrame());
}

TEST_F(InputSystemTest, TouchThatBeginsAndMovesInOneUpdateStaysBeganAndEndsForOneUpdate) {
    Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 10, 10, 0, 0),
           PointerEvent(Kind::PointerMove, Platform::PointerType::Touch, 14, 10, 0, 0)});
    Touchscreen& screen = *Touchscreen::Current();
    EXPECT_EQ(screen.slots[0].phase, TouchPhase::Began);
    EXPECT_EQ(screen.slots[0].delta, (Vector2{4, 0}));
    EXPECT_EQ(screen.phase, TouchPhase::Began);
    EXPECT_EQ(screen.primaryTouchId, 1);
    EXPECT_TRUE(screen.press.WasPressedThisFrame());

    Frame({});
    EXPECT_EQ(screen.slots[0].phase, TouchPhase::Stationary);

    Frame({PointerEvent(Kind::PointerUp, Platform::PointerType::Touch, 14, 10, 0, 0)});
    EXPECT_EQ(screen.slots[0].phase, TouchPhase::Ended);
    EXPECT_EQ(screen.phase, TouchPhase::Ended);
    EXPECT_EQ(screen.primaryTouchId, 0);
    EXPECT_TRUE(screen.press.WasReleasedThisFrame());

    Frame({});
    EXPECT_EQ(screen.slots[0].phase, TouchPhase::None);
    EXPECT_EQ(screen.slots[0].touchId, 0);
    EXPECT_EQ(screen.phase, TouchPhase::Ended);  // until another touch becomes primary
}

TEST_F(InputSystemTest, TheFirstHeldTouchStaysPrimaryUntilItEnds) {
    Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 10, 0, 0, 1),
           PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 20, 0, 0, 2)});
    Touchscreen& screen = *Touchscreen::Current();
    EXPECT_EQ(screen.primaryTouchId, 2);  // host id 1 + 1
    EXPECT_EQ(screen.position, (Vector2{10, 600}));
    Frame({PointerEvent(Kind::PointerMove, Platform::PointerType::Touch, 25, 0, 0, 2)});
    EXPECT_EQ(screen.position, (Vector2{10, 600}));  // the mirror shows only the primary touch
    EXPECT_EQ(screen.slots[1].phase, TouchPhase::Moved);
    Frame({PointerEvent(Kind::PointerUp, Platform::PointerType::Touch, 10, 0, 0, 1)});
    EXPECT_EQ(screen.primaryTouchId, 0);
    EXPECT_EQ(screen.phase, TouchPhase::Ended);
    Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 30, 0, 0, 3)});
    EXPECT_EQ(screen.primaryTouchId, 4);
    EXPECT_EQ(screen.phase, TouchPhase::Began);
    EXPECT_EQ(screen.position, (Vector2{30, 600}));
    EXPECT_TRUE(screen.press.WasPressedThisFrame());
}

TEST_F(InputSystemTest, MoveOfAnUntrackedTouchIsDroppedWithoutListeners) {
    SetHasTouchscreen(true);
    int calls = 0;
    const uint32_t id = OnEvent.Add([&](const InputEventPtr&, InputDevice*) { ++calls; });
    Frame({PointerEvent(Kind::PointerMove, Platform::PointerType::Touch, 1, 1, 0, 3),
           PointerEvent(Kind::PointerCancel, Platform::PointerType::Touch, 1, 1, 0, 3)});
    OnEvent.Remove(id);
    EXPECT_EQ(calls, 0);
    for (const TouchSlot& slot : Touchscreen::Current()->slots) EXPECT_EQ(slot.phase, TouchPhase::None);
}

TEST_F(InputSystemTest, TouchListenersGetTheTouchState) {
    TouchState seen;
    const uint32_t id = OnEvent.Add([&](const InputEventPtr& event, InputDevice*) { seen = event.GetTouchState(); });
    Platform::Event down = PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 7, 100, 0, 41);
    down.pressure = 0.25f;
    Frame({down});
    OnEvent.Remove(id);
    EXPECT_EQ(seen.touchId, 42);
    EXPECT_EQ(seen.phase, TouchPhase::Began);
    EXPECT_EQ(seen.position, (Vector2{7, 500}));
    EXPECT_EQ(seen.pressure, 0.25f);
}

TEST_F(InputSystemTest, EleventhTouchReusesAnEndedSlotOrElseSlotZero) {
    std::vector<Platform::Event> downs;
    for (int i = 0; i < 10; ++i) downs.push_back(PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 1, 1, 0, i));
    Frame(downs);
    Frame({PointerEvent(Kind::PointerUp, Platform::PointerType::Touch, 1, 1, 0, 4),
           PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 1, 1, 0, 100)});
    Touchscreen& screen = *Touchscreen::Current();
    EXPECT_EQ(screen.slots[4].touchId, 101);
    EXPECT_EQ(screen.slots[4].phase, TouchPhase::Began);
    Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 1, 1, 0, 200)});
    EXPECT_EQ(screen.slots[0].touchId, 201);
}

TEST_F(InputSystemTest, QuickNearTouchesCountTaps) {
    QueueEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 100, 100, 0, 0), 1.0);
    QueueEvent(PointerEvent(Kind::PointerUp, Platform::PointerType::Touch, 100, 100, 0, 0), 1.1);
    QueueEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 115, 110, 0, 1), 1.3);
    Update(1.3);
    EXPECT_EQ(Touchscreen::Current()->slots[1].tapCount, 2);
    QueueEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 300, 110, 0, 2), 1.4);
    Update(1.4);
    EXPECT_EQ(Touchscreen::Current()->slots[0].tapCount, 1);  // slot 0 was freed after its end
}

TEST_F(InputSystemTest, AListenerThatThrowsLosesItsEventAndLeavesTheRestQueued) {
    const uint32_t id = OnEvent.Add([](const InputEventPtr&, InputDevice*) { throw std::runtime_error("listener"); });
    QueueEvent(KeyEvent(Kind::KeyDown, "KeyA"), 0);
    QueueEvent(KeyEvent(Kind::KeyDown, "KeyB"), 0);
    EXPECT_THROW(Update(0), std::runtime_error);
    OnEvent.Remove(id);
    EXPECT_EQ(QueuedEventCount(), 1u);
    Update(0);
    EXPECT_FALSE(KeyOf(Key::KeyA).IsPressed());
    EXPECT_TRUE(KeyOf(Key::KeyB).IsPressed());
}

TEST_F(InputSystemTest, ImeSwitchIsCalledThroughTheKeyboard) {
    std::vector<bool> calls;
    Keyboard::SetImeEnabled(Keyboard::Current(), true);  // nothing installed: nothing happens
    SetTextEntryCallback([&](bool on) { calls.push_back(on); });
    Keyboard::SetImeEnabled(Keyboard::Current(), true);
    Keyboard::SetImeEnabled(nullptr, false);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

// ---- gamepads ----

class GamepadTest : public InputSystemTest {
protected:
    void SetUp() override {
        InputSystemTest::SetUp();
        SetGamepadProviders([this] { ++countCalls; return count; },
                            [this](int32_t index, Platform::GamepadState& state) {
                                if (index < 0 || index >= static_cast<int32_t>(states.size())) return false;
                                state = states[static_cast<size_t>(index)];
                                return true;
                            });
    }
    Platform::GamepadState& Pad(int index) {
        if (states.size() <= static_cast<size_t>(index)) states.resize(static_cast<size_t>(index) + 1);
        return states[static_cast<size_t>(index)];
    }

    int32_t count = 4;
    int countCalls = 0;
    std::vector<Platform::GamepadState> states;
};

TEST_F(GamepadTest, ControllersAreReadAtUpdateAndKeepTheirDeviceIds) {
    Pad(2).connected = true;
    EXPECT_EQ(countCalls, 0);
    Frame({});
    EXPECT_EQ(countCalls, 1);
    ASSERT_EQ(Gamepad::All().size(), 1u);
    Gamepad* second = Gamepad::All()[0];
    EXPECT_EQ(second->controllerIndex, 2);
    EXPECT_EQ(second->deviceId, 4);
    EXPECT_EQ(second->productName, "Gamepad");
    EXPECT_EQ(Gamepad::Current(), second);

    Pad(0).connected = true;
    Pad(0).name = "Pad Zero";
    Frame({});
    ASSERT_EQ(Gamepad::All().size(), 2u);
    Gamepad* first = Gamepad::All()[1];
    EXPECT_EQ(first->deviceId, 5);
    EXPECT_EQ(first->productName, "Pad Zero");
    EXPECT_EQ(Gamepad::Current(), first);

    Pad(2).values[0] = 0.3f;
    Frame({});
    EXPECT_EQ(Gamepad::Current(), second);

    Pad(2).connected = false;
    Frame({});
    EXPECT_EQ(Gamepad::All(), (std::vector<Gamepad*>{first}));
    EXPECT_EQ(Gamepad::Current(), first);
    Pad(2).connected = true;
    Frame({});
    EXPECT_EQ(Gamepad::Current(), second);
    EXPECT_EQ(second->deviceId, 4);  // the returning controller keeps its object

    count = -3;
    Frame({});
    EXPECT_TRUE(Gamepad::All().empty());
    EXPECT_EQ(Gamepad::Current(), nullptr);
}

TEST_F(GamepadTest, ValuesMapToSticksAndButtons) {
    Platform::GamepadState& state = Pad(0);
    state.connected = true;
    state.values[0] = 0.5f;
    state.values[1] = 0.25f;  // host y grows downward
    state.values[3] = -1.0f;
    state.values[4] = 0.75f;  // left trigger axis beats the trigger button value
    state.values[12] = 0.1f;
    state.values[13] = 0.9f;  // right trigger button beats its axis
    state.values[6] = 1.0f;   // South
    state.values[21] = 1.0f;  // DpadRight
    state.values[22] = 1.0f;  // home: not used
    Frame({});
    Gamepad& pad = *Gamepad::Current();
    EXPECT_EQ(pad.leftStick, (Vector2{0.5f, -0.25f}));
    EXPECT_EQ(pad.rightStick, (Vector2{0, 1}));
    EXPECT_EQ(pad.buttons[6].value, 0.75f);
    EXPECT_EQ(pad.buttons[7].value, 0.9f);
    EXPECT_TRUE(pad.buttons[0].WasPressedThisFrame());
    EXPECT_TRUE(pad.buttons[15].IsPressed());
    int pressed = 0;
    for (const ButtonControl& button : pad.buttons) pressed += button.IsPressed() ? 1 : 0;
    EXPECT_EQ(pressed, 4);
    state.values[6] = 0;
    Frame({});
    EXPECT_TRUE(pad.buttons[0].WasReleasedThisFrame());
}

TEST_F(GamepadTest, NoPollingWithoutBothProviders) {
    Pad(0).connected = true;
    SetGamepadProviders([this] { ++countCalls; return count; }, nullptr);
    Frame({});
    EXPECT_EQ(countCalls, 0);
    EXPECT_TRUE(Gamepad::All().empty());
}

}  // namespace

#include "input/HostKeyState.h"

#include <gtest/gtest.h>

#include <vector>
#include "tests/support/host/EventBuilders.h"

namespace Kind = Platform::EventKind;

namespace {

using HostEvents::KeyEvent;
using HostEvents::PointerEvent;

class FakeHost final : public Platform::Host {
public:
    int GetStoreKind() override { return 0; }
    double GetTime() override { return 0; }
    void RequestQuit() override {}
    std::string GetStorageFolder() override { return {}; }
    int GetWindowHeight() override { return height; }
    int GetGamepadCount() override { return static_cast<int>(pads.size()); }
    bool GetGamepadState(int index, Platform::GamepadState& state) override {
        if (index < 0 || index >= static_cast<int>(pads.size())) return false;
        state = pads[static_cast<size_t>(index)];
        return true;
    }

    int height = 600;
    std::vector<Platform::GamepadState> pads;
};

Platform::Event FocusLost() {
    Platform::Event event;
    event.kind = Kind::FocusLost;
    return event;
}

class HostKeyStateTest : public ::testing::Test {
protected:
    void Frame(const std::vector<Platform::Event>& events) {
        for (const Platform::Event& event : events) state.AddEvent(event);
        state.BeginFrame(host);
    }

    FakeHost host;
    HostKeyState state{0};
};

TEST_F(HostKeyStateTest, KeyStatesFollowTheFramesTheirEventsArriveIn) {
    using Frames = std::vector<std::vector<Platform::Event>>;
    struct Case {
        const char* what;
        Frames frames;
        bool held, pressed, released;
    };
    const Platform::Event down = KeyEvent(Kind::KeyDown, "KeyA");
    const Platform::Event up = KeyEvent(Kind::KeyUp, "KeyA");
    const Case cases[] = {
        {"down", {{down}}, true, true, false},
        {"down and up in one frame", {{down, up}}, false, true, true},
        {"held into the next frame", {{down}, {}}, true, false, false},
        {"auto-repeat", {{down}, {KeyEvent(Kind::KeyDown, "KeyA", {}, 1)}}, true, false, false},
        {"second down without up", {{down}, {down}}, true, false, false},
        {"released", {{down}, {up}}, false, false, true},
        {"released one frame only", {{down}, {up}, {}}, false, false, false},
        {"focus lost", {{down}, {FocusLost()}}, false, false, true},
        {"up after focus lost", {{down}, {FocusLost()}, {up}}, false, false, false},
        {"up without down", {{up}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostKeyState fresh(0);
        for (const auto& frame : c.frames) {
            for (const Platform::Event& event : frame) fresh.AddEvent(event);
            fresh.BeginFrame(host);
        }
        const HostKeyState::KeyState& key = fresh.Find("KeyA");
        EXPECT_EQ(key.held, c.held);
        EXPECT_EQ(key.pressed, c.pressed);
        EXPECT_EQ(key.released, c.released);
        EXPECT_EQ(fresh.PendingEventCount(), 0u);
    }
}

TEST_F(HostKeyStateTest, EventsCountOnlyFromTheNextBeginFrame) {
    state.AddEvent(KeyEvent(Kind::KeyDown, "Enter"));
    EXPECT_EQ(state.PendingEventCount(), 1u);
    EXPECT_FALSE(state.Find("Enter").held);
    state.BeginFrame(host);
    EXPECT_TRUE(state.Find("Enter").held);
}

TEST_F(HostKeyStateTest, FindNeverAddsAndNamesAreExact) {
    Frame({KeyEvent(Kind::KeyDown, "KeyO"), KeyEvent(Kind::KeyDown, "")});
    EXPECT_EQ(state.KnownKeyCount(), 1u);
    const HostKeyState::KeyState& unseen = state.Find("keyo");
    EXPECT_FALSE(unseen.held || unseen.pressed || unseen.released);
    EXPECT_FALSE(state.Find("").held);
    EXPECT_EQ(state.KnownKeyCount(), 1u);
}

TEST_F(HostKeyStateTest, KeyboardUsedCountsFreshPressesOtherThanEscapeForOneFrame) {
    struct Case {
        const char* what;
        Platform::Event event;
        bool used;
    };
    Platform::Event reserved = KeyEvent(Kind::KeyDown, "KeyB");
    reserved.reservedKeyFlag = 1;
    const Case cases[] = {{"escape", KeyEvent(Kind::KeyDown, "Escape"), false},
                          {"letter", KeyEvent(Kind::KeyDown, "KeyB"), true},
                          {"repeat", KeyEvent(Kind::KeyDown, "KeyB", {}, 1), false},
                          {"reserved flag", reserved, false},
                          {"key up", KeyEvent(Kind::KeyUp, "KeyB"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostKeyState fresh(0);
        fresh.AddEvent(c.event);
        fresh.BeginFrame(host);
        EXPECT_EQ(fresh.KeyboardUsed(), c.used);
        fresh.BeginFrame(host);
        EXPECT_FALSE(fresh.KeyboardUsed());
    }
}

TEST_F(HostKeyStateTest, StoreKindChoosesTheStartingPointer) {
    struct Case {
        int storeKind;
        bool mouse, touch;
    };
    const Case cases[] = {{0, true, false}, {1, false, true}, {2, true, false}, {4, true, false},
                          {5, false, false}, {-1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storeKind);
        const HostKeyState fresh(c.storeKind);
        EXPECT_EQ(fresh.MouseUsed(), c.mouse);
        EXPECT_EQ(fresh.TouchUsed(), c.touch);
        EXPECT_EQ(fresh.ActiveGamepad(), -1);
    }
}

TEST_F(HostKeyStateTest, MouseButtonsAndPositionWithYFromTheBottom) {
    HostKeyState touchFirst(1);
    touchFirst.AddEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Mouse, 10, 100, 2));
    touchFirst.AddEvent(PointerEvent(Kind::PointerMove, Platform::PointerType::Mouse, 12, 150, 7));
    touchFirst.BeginFrame(host);
    EXPECT_TRUE(touchFirst.MouseUsed());
    EXPECT_EQ(touchFirst.PointerX(), 12.0f);
    EXPECT_EQ(touchFirst.PointerY(), 450.0f);
    EXPECT_TRUE(touchFirst.MouseButton(2).held);
    EXPECT_TRUE(touchFirst.MouseButton(2).pressed);
    EXPECT_FALSE(touchFirst.MouseButton(0).held);
    EXPECT_FALSE(touchFirst.MouseButton(7).held);

    touchFirst.AddEvent(PointerEvent(Kind::PointerCancel, Platform::PointerType::Mouse, 0, 0, 2));
    touchFirst.AddEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Mouse, 0, 0, 0));
    touchFirst.BeginFrame(host);
    EXPECT_FALSE(touchFirst.MouseButton(2).held);
    EXPECT_TRUE(touchFirst.MouseButton(2).released);
    EXPECT_FALSE(touchFirst.MouseButton(2).pressed);

    touchFirst.AddEvent(FocusLost());
    touchFirst.BeginFrame(host);
    EXPECT_FALSE(touchFirst.MouseButton(0).held);
    EXPECT_TRUE(touchFirst.MouseButton(0).released);
    EXPECT_FALSE(touchFirst.MouseButton(2).released);
}

TEST_F(HostKeyStateTest, AWindowWithoutHeightFlipsYAsIfOnePixelHigh) {
    for (const int height : {0, -5}) {
        host.height = height;
        Frame({PointerEvent(Kind::PointerMove, Platform::PointerType::Mouse, 3, 0.25f, 0),
               PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 4, 2, 0)});
        EXPECT_EQ(state.PointerY(), 0.75f) << height;
        ASSERT_FALSE(state.Touches().empty());
        EXPECT_EQ(state.Touches().back().y, -1.0f) << height;
    }
}

TEST_F(HostKeyStateTest, TouchesAreReleasedForOneFrameThenRemoved) {
    HostKeyState mouseFirst(0);
    mouseFirst.AddEvent(PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 5, 100, 0, 3));
    mouseFirst.AddEvent(PointerEvent(Kind::PointerMove, Platform::PointerType::Touch, 9, 0, 0, 8));  // never went down
    mouseFirst.BeginFrame(host);
    EXPECT_TRUE(mouseFirst.TouchUsed());
    ASSERT_EQ(mouseFirst.Touches().size(), 1u);
    EXPECT_EQ(mouseFirst.Touches()[0].id, 4);
    EXPECT_TRUE(mouseFirst.Touches()[0].held && mouseFirst.Touches()[0].pressed);
    EXPECT_EQ(mouseFirst.Touches()[0].y, 500.0f);

    mouseFirst.AddEvent(FocusLost());  // touches are left as they are
    mouseFirst.AddEvent(PointerEvent(Kind::PointerMove, Platform::PointerType::Touch, 6, 200, 0, 3));
    mouseFirst.BeginFrame(host);
    ASSERT_EQ(mouseFirst.Touches().size(), 1u);
    EXPECT_TRUE(mouseFirst.Touches()[0].held);
    EXPECT_FALSE(mouseFirst.Touches()[0].pressed);
    EXPECT_EQ(mouseFirst.Touches()[0].x, 6.0f);

    mouseFirst.AddEvent(PointerEvent(Kind::PointerUp, Platform::PointerType::Touch, 7, 200, 0, 3));
    mouseFirst.BeginFrame(host);
    ASSERT_EQ(mouseFirst.Touches().size(), 1u);
    EXPECT_FALSE(mouseFirst.Touches()[0].held);
    EXPECT_TRUE(mouseFirst.Touches()[0].released);
    EXPECT_EQ(mouseFirst.Touches()[0].x, 7.0f);

    mouseFirst.BeginFrame(host);
    EXPECT_TRUE(mouseFirst.Touches().empty());
}

TEST_F(HostKeyStateTest, ATouchIdReusedWithinAFrameMakesANewRecord) {
    Frame({PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 1, 1, 0, 0),
           PointerEvent(Kind::PointerUp, Platform::PointerType::Touch, 1, 1, 0, 0),
           PointerEvent(Kind::PointerDown, Platform::PointerType::Touch, 2, 2, 0, 0)});
    ASSERT_EQ(state.Touches().size(), 2u);
    EXPECT_TRUE(state.Touches()[0].released);
    EXPECT_TRUE(state.Touches()[1].held && state.Touches()[1].pressed);
}

class HostKeyStateGamepadTest : public HostKeyStateTest {
protected:
    void SetUp() override {
        host.pads.resize(2);
        host.pads[0].connected = true;
        host.pads[0].name = "first";
        host.pads[1].connected = true;
        host.pads[1].name = "second";
    }
};

TEST_F(HostKeyStateGamepadTest, ThePadWithAPressedButtonBecomesActiveAndStays) {
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 0);
    EXPECT_EQ(state.ActiveGamepadState().name, "first");

    host.pads[1].values[6] = 1.0f;
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 1);
    EXPECT_EQ(state.ActiveGamepadState().name, "second");
    EXPECT_EQ(state.ActiveGamepadState().values[6], 1.0f);

    host.pads[1].values[6] = 0.0f;
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 1);
    EXPECT_EQ(state.ActiveGamepadState().values[6], 0.0f);  // the copy follows the pad

    host.pads[0].values[1] = -0.6f;  // an axis counts by its magnitude
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 0);
    host.pads[0].values[1] = -0.5f;  // not above 0.5
    host.pads[1].values[5] = 0.5f;
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 0);
}

TEST_F(HostKeyStateGamepadTest, LosingTheActivePadFallsBackOrClearsTheCopy) {
    host.pads[1].values[10] = 1.0f;
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 1);
    host.pads[1].connected = false;
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 0);
    host.pads.clear();
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), -1);
    EXPECT_EQ(state.ActiveGamepadState().name, "");
    EXPECT_FALSE(state.ActiveGamepadState().connected);
}

TEST_F(HostKeyStateGamepadTest, TheLastActiveLookingPadInIndexOrderWins) {
    host.pads.resize(3);
    host.pads[2].connected = true;
    host.pads[1].values[7] = 1.0f;
    host.pads[2].values[8] = 1.0f;
    Frame({});
    EXPECT_EQ(state.ActiveGamepad(), 2);
}

}  // namespace

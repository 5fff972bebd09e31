#include <gtest/gtest.h>

#include <vector>

#include "host/Host.h"
#include "input/system/InputSystem.h"
#include "tests/support/host/EventBuilders.h"

namespace {

namespace Kind = Platform::EventKind;
using namespace InputSystem;

class InputReplaySetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLiveSet();
        SetWindowHeightProvider([] { return 600; });
    }
    void TearDown() override {
        SetRecordCallback({});
        ResetReplay();
        ResetLiveSet();
    }
};

TEST_F(InputReplaySetTest, RecordedFramePlayedIntoReplaySetReproducesTheDevices) {
    std::vector<RecordedFrame> frames;
    SetRecordCallback([&](const RecordedFrame& frame) { frames.push_back(frame); });
    QueueEvent(HostEvents::KeyEvent(Kind::KeyDown, "KeyQ"), 1.0);
    QueueEvent(HostEvents::PointerEvent(Kind::PointerMove, Platform::PointerType::Mouse, 10, 100), 1.0);
    Update(1.0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].events.size(), 2u);
    EXPECT_EQ(frames[0].screenHeight, 600);

    // The replay sees the recorded window height, whatever the live window says.
    frames[0].screenHeight = 720;
    PlayRecordedFrame(frames[0]);
    EXPECT_FALSE(IsReplayLive());
    bool wasCurrent = true;
    EnterReplay(wasCurrent);
    EXPECT_FALSE(wasCurrent);
    EXPECT_TRUE(IsReplayLive());
    EXPECT_TRUE(Keyboard::GetKey(Keyboard::Current(), Key::KeyQ)->IsPressed());
    EXPECT_EQ(Mouse::Current()->position, (Vector2{10, 620}));
    LeaveReplay(wasCurrent);
    EXPECT_FALSE(IsReplayLive());
    // The live set keeps its own state and recorded exactly one frame.
    EXPECT_EQ(Mouse::Current()->position, (Vector2{10, 500}));
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(InputReplaySetTest, RecordedFramesListOnlyControllersThatChanged) {
    float stick = 0.5f;
    SetGamepadProviders([] { return 2; },
                        [&](int32_t index, Platform::GamepadState& state) {
                            if (index != 1) return false;
                            state.connected = true;
                            state.values[0] = stick;
                            return true;
                        });
    std::vector<RecordedFrame> frames;
    SetRecordCallback([&](const RecordedFrame& frame) { frames.push_back(frame); });
    Update(1.0);
    Update(2.0);
    stick = -0.5f;
    Update(3.0);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(frames[0].gamepads.size(), 1u);
    EXPECT_EQ(frames[0].gamepads[0].index, 1);
    EXPECT_EQ(frames[0].gamepadCount, 2);
    EXPECT_TRUE(frames[1].gamepads.empty());
    ASSERT_EQ(frames[2].gamepads.size(), 1u);
    EXPECT_EQ(frames[2].gamepads[0].state.values[0], -0.5f);

    // Played back, the replay set's controller follows the recorded states; an index
    // beyond 64 is ignored.
    frames[0].gamepads.push_back(RecordedGamepadState{65, frames[0].gamepads[0].state});
    PlayRecordedFrame(frames[0]);
    bool wasCurrent = false;
    EnterReplay(wasCurrent);
    ASSERT_EQ(Gamepad::All().size(), 1u);
    EXPECT_EQ(Gamepad::All()[0]->controllerIndex, 1);
    EXPECT_EQ(Gamepad::All()[0]->leftStick.x, 0.5f);
    LeaveReplay(wasCurrent);
    PlayRecordedFrame(frames[2]);
    EnterReplay(wasCurrent);
    EXPECT_EQ(Gamepad::All()[0]->leftStick.x, -0.5f);
    LeaveReplay(wasCurrent);
}

TEST_F(InputReplaySetTest, ResetReplayBumpsTheGenerationAndGivesFreshDevices) {
    RecordedFrame frame;
    frame.events.push_back(QueuedEvent{HostEvents::KeyEvent(Kind::KeyDown, "KeyA"), 0.0});
    PlayRecordedFrame(frame);
    const int32_t before = Generation;
    bool wasCurrent = false;
    EnterReplay(wasCurrent);
    ResetReplay();
    // The reset leaves the replay set it destroyed; the live set is current again.
    EXPECT_FALSE(IsReplayLive());
    EXPECT_EQ(Generation, before + 1);
    EnterReplay(wasCurrent);
    EXPECT_FALSE(Keyboard::GetKey(Keyboard::Current(), Key::KeyA)->IsPressed());
    LeaveReplay(wasCurrent);
}

TEST_F(InputReplaySetTest, ReplayUpdatesRaiseNoBeforeUpdate) {
    int raised = 0;
    const int id = OnBeforeUpdate.Add([&] { ++raised; });
    PlayRecordedFrame(RecordedFrame{});
    EXPECT_EQ(raised, 0);
    Update(0.0);
    EXPECT_EQ(raised, 1);
    OnBeforeUpdate.Remove(id);
}

TEST_F(InputReplaySetTest, CursorLockHookRunsOncePerChange) {
    int calls = 0;
    CursorState::LockChangedHook = [&](bool) { ++calls; };
    CursorState::SetLockMode(1);
    CursorState::SetLockMode(1);
    EXPECT_EQ(calls, 1);
    CursorState::SetLockMode(0);
    EXPECT_EQ(calls, 2);
    CursorState::LockChangedHook = {};
}

}  // namespace

// The input manager's own rules without a movie: button transitions of several sources,
// click counts, update nesting, focus release and the serialized configuration.

#include <gtest/gtest.h>

#include <vector>

#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "display/stage/Stage.h"
#include "gfx/FrameClock.h"
#include "host/Event.h"
#include "input/SwfInputConfiguration.h"
#include "input/SwfInputManager.h"
#include "input/system/InputSystem.h"

namespace {

class InputManagerRules : public ::testing::Test {
protected:
    void SetUp() override {
        InputSystem::ResetLiveSet();
        stage = GcNew<Stage>();
        GcHeap::Instance().AddRoot(stage);
        input = GcNew<SwfInputManager>(stage);
        GcHeap::Instance().AddRoot(input);
        input->Clock = [this] { return now; };
        input->MouseButton.Add([this](const SwfMouseButtonEventData& e) { buttons.push_back(e); });
    }
    void TearDown() override {
        GcHeap::Instance().RemoveRoot(input);
        GcHeap::Instance().RemoveRoot(stage);
        GcHeap::Instance().Collect(false);
        InputSystem::ResetLiveSet();
    }

    Stage* stage = nullptr;
    SwfInputManager* input = nullptr;
    double now = 100.0;
    std::vector<SwfMouseButtonEventData> buttons;
};

TEST_F(InputManagerRules, AButtonHeldThroughOneSourceIsNotPressedAgainByAnother) {
    input->SetPointerButtons(1, 0, 0, SwfPointerSource::Mouse, 1);
    input->SetPointerButtons(1, 0, 0, SwfPointerSource::Virtual, 1);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(input->IsKeyDown(1)) << "scripts see the primary button as key code 1";
    input->SetPointerButtons(0, 0, 0, SwfPointerSource::Mouse, 1);
    EXPECT_EQ(buttons.size(), 1u) << "the virtual source still holds it";
    input->SetPointerButtons(0, 0, 0, SwfPointerSource::Virtual, 1);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_FALSE(buttons[1].down);
    EXPECT_EQ(buttons[1].source, 4);
    EXPECT_FALSE(input->IsKeyDown(1));
    EXPECT_THROW(input->SetPointerButtons(1, 0, 0, static_cast<SwfPointerSource>(5), 1), ArgumentOutOfRangeException);
}

TEST_F(InputManagerRules, QuickPrimaryPressesCountUpWithinHalfASecondAndFivePixels) {
    struct Step {
        double seconds;
        int32_t expected;
    };
    const Step steps[] = {{0.0, 1}, {0.3, 2}, {0.4, 3}, {1.1, 1}, {1.2, 2}};
    for (const Step& step : steps) {
        now = 100.0 + step.seconds;
        input->SetPointerButtons(1, 0, 0, SwfPointerSource::Mouse, 1);
        input->SetPointerButtons(0, 0, 0, SwfPointerSource::Mouse, 1);
        EXPECT_EQ(buttons[buttons.size() - 2].clickCount, step.expected) << step.seconds;
    }
    // An injected press with its own count keeps it, whatever the timing.
    now = 500;
    input->SetPointerButtons(1, 0, 0, SwfPointerSource::Injected, 2);
    EXPECT_EQ(buttons.back().clickCount, 2);
}

TEST_F(InputManagerRules, APressAndReleaseInOneTransitionGiveBoth) {
    input->SetPointerButtons(0, 1, 1, SwfPointerSource::Mouse, 1);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].down);
    EXPECT_FALSE(buttons[1].down);
    EXPECT_EQ(input->pressedThisUpdate, 1);
    EXPECT_EQ(input->releasedThisUpdate, 1);
}

TEST_F(InputManagerRules, NestedUpdatesRaiseBeginAndEndOnlyForTheOutermost) {
    int begins = 0, ends = 0;
    bool nested = false;
    input->UpdateBegins.Add([&] {
        ++begins;
        if (!nested) {
            nested = true;
            input->Update();
        }
    });
    input->UpdateEnds.Add([&] { ++ends; });
    input->Update();
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(input->updateDepth, 0);
    input->Dispose();
    input->Update();
    EXPECT_EQ(begins, 1) << "a disposed manager does not update";
}

TEST_F(InputManagerRules, FocusLossReleasesHeldKeysAtOnceAndWaitsForTheirRelease) {
    std::vector<SwfKeyEventData> keys;
    input->KeyEvent.Add([&](const SwfKeyEventData& e) { keys.push_back(e); });
    Platform::Event down;
    down.kind = Platform::EventKind::KeyDown;
    down.keyName = "KeyD";
    InputSystem::QueueEvent(down, 0);
    InputSystem::Update(0);
    input->Update();
    ASSERT_EQ(keys.size(), 1u);

    input->SetHasFocus(false);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[1].down);
    input->SetHasFocus(true);
    InputSystem::Update(0);
    input->Update();
    EXPECT_EQ(keys.size(), 2u) << "D is still down from before: nothing until it was let go";

    auto keep = SwfInputConfiguration::CreateDefault();
    keep->releaseOnFocusLoss = false;
    input->SetConfiguration(keep);
    Platform::Event up = down;
    up.kind = Platform::EventKind::KeyUp;
    InputSystem::QueueEvent(up, 0);
    InputSystem::Update(0);
    input->Update();
    InputSystem::QueueEvent(down, 0);
    InputSystem::Update(0);
    input->Update();
    EXPECT_EQ(keys.size(), 3u);
    input->SetHasFocus(false);
    EXPECT_TRUE(input->IsKeyDown(68)) << "kept held without releaseOnFocusLoss";
}

TEST_F(InputManagerRules, ConfigurationsSurviveTheirSerializedForm) {
    auto config = SwfInputConfiguration::CreateDefault();
    config->keyRepeat = false;
    config->repeatDelay = 0.25f;
    config->maxRepeatsPerFrame = -3;
    config->wheelScale = 2.5f;
    config->keyCodeMode = 1;
    auto binding = std::make_shared<SwfKeyBinding>();
    binding->key = 15;
    binding->keyCode = 87;
    binding->charCode = 119;
    config->keyBindings = {binding, nullptr};
    const std::vector<uint8_t> bytes = config->Serialize();
    ASSERT_EQ(bytes[0], 1);
    const std::shared_ptr<SwfInputConfiguration> back = SwfInputConfiguration::Deserialize(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->keyRepeat);
    EXPECT_EQ(back->repeatDelay, 0.25f);
    EXPECT_EQ(back->maxRepeatsPerFrame, -3);
    EXPECT_EQ(back->wheelScale, 2.5f);
    EXPECT_EQ(back->keyCodeMode, 1);
    ASSERT_EQ(back->keyBindings.size(), 2u);
    EXPECT_EQ(back->keyBindings[0]->keyCode, 87);
    EXPECT_EQ(back->keyBindings[0]->shiftedCharCode, -1);
    EXPECT_EQ(back->keyBindings[1], nullptr);

    EXPECT_EQ(SwfInputConfiguration::Deserialize({}), nullptr);
    std::vector<uint8_t> otherVersion = bytes;
    otherVersion[0] = 2;
    EXPECT_EQ(SwfInputConfiguration::Deserialize(otherVersion), nullptr);
    for (size_t cut = 1; cut < bytes.size(); ++cut)
        EXPECT_EQ(SwfInputConfiguration::Deserialize(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), nullptr)
            << cut;
}

TEST_F(InputManagerRules, ABindingRemapsItsKeyAndCodeZeroSilencesIt) {
    std::vector<SwfKeyEventData> keys;
    input->KeyEvent.Add([&](const SwfKeyEventData& e) { keys.push_back(e); });
    auto toW = std::make_shared<SwfKeyBinding>(SwfKeyBinding{15, 87, 119, 87});
    auto silent = std::make_shared<SwfKeyBinding>(SwfKeyBinding{16, 0, -1, -1});
    input->SetKeyBindings({toW, silent, nullptr});
    for (const char* name : {"KeyA", "KeyB"}) {
        Platform::Event down;
        down.kind = Platform::EventKind::KeyDown;
        down.keyName = name;
        InputSystem::QueueEvent(down, 0);
    }
    InputSystem::Update(0);
    input->Update();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keyCode, 87);
    EXPECT_EQ(keys[0].charCode, 119);
    EXPECT_FALSE(input->IsKeyDown(66));
}

}  // namespace

// The input state the runtime reads: pointer, keys, committed text, sticks, button
// targets, blocking and the tab order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"

namespace {

class InputManager : public ::testing::Test {
protected:
    void SetUp() override {
        stage = GcNew<Stage>();
        GcHeap::Instance().AddRoot(stage);
        input = GcNew<SwfInputManager>(stage);
        GcHeap::Instance().AddRoot(input);
    }
    void TearDown() override {
        GcHeap::Instance().RemoveRoot(input);
        GcHeap::Instance().RemoveRoot(stage);
        GcHeap::Instance().Collect(false);
    }

    MovieClip* Clip(DisplayObjectContainer* parent, int32_t depth) {
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }

    Stage* stage = nullptr;
    SwfInputManager* input = nullptr;
};

TEST_F(InputManager, PointerMovesRecordTheMovementSinceThePreviousPosition) {
    input->SetPointerPosition(100.0f, 40.0f);
    input->SetPointerPosition(160.0f, 20.0f);
    EXPECT_DOUBLE_EQ(input->GetPointerPosition().x, 160.0);
    EXPECT_DOUBLE_EQ(input->GetPointerPosition().y, 20.0);
    EXPECT_FLOAT_EQ(input->movementX, 60.0f);
    EXPECT_FLOAT_EQ(input->movementY, -20.0f);
}

TEST_F(InputManager, KeysAreDownBetweenPressAndReleaseAndStayInThePressedMask) {
    input->SetKeyDown(SwfInputManager::KeyShift, true);
    input->SetKeyDown(65, true);
    input->SetKeyDown(65, false);
    EXPECT_TRUE(input->IsKeyDown(16));
    EXPECT_FALSE(input->IsKeyDown(65));
    EXPECT_TRUE(input->keysPressedSoFar.test(65));
    EXPECT_EQ(input->lastKeyCode, 65);
    for (int32_t outside : {-1, 256, 100000}) {
        input->SetKeyDown(outside, true);
        EXPECT_FALSE(input->IsKeyDown(outside)) << outside;
    }
}

TEST_F(InputManager, CommittedTextArrivesAsCodePointsUnlessBlockedOrMalformed) {
    std::vector<int32_t> received;
    input->CharacterInput.Add([&](int32_t codePoint) { received.push_back(codePoint); });
    struct Case {
        const char* name;
        std::u16string text;
        bool blocked;
        bool expectedResult;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"plain and a surrogate pair", u"a\U0001F600", false, true, {0x61, 0x1F600}},
        {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83D)}, false, false, {}},
        {"a lone low surrogate", std::u16string{char16_t(0xDE00), u'b'}, false, false, {}},
        {"a high surrogate before a plain unit", std::u16string{char16_t(0xD83D), u'b'}, false, false, {}},
        {"blocked input", u"xyz", true, true, {}},
        {"empty text", u"", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        input->SetInputBlocked(c.blocked);
        EXPECT_EQ(input->CommitText(c.text), c.expectedResult);
        EXPECT_EQ(received, c.expected);
    }
    input->SetInputBlocked(false);
    input->CommitText(u"q");
    EXPECT_EQ(input->lastCharCode, int32_t(u'q'));
}

TEST_F(InputManager, CompositionIsKeptUnlessInputIsBlocked) {
    input->SetComposition(u"ka", 0, 2);
    input->SetInputBlocked(true);
    input->SetComposition(u"kan", 0, 3);
    EXPECT_EQ(input->compositionText, u"ka");
    EXPECT_EQ(input->compositionEnd, 2);
}

TEST_F(InputManager, SticksAnswerTheLargestDeflectionAndDropEntriesAtRest) {
    float x = 9, y = 9;
    EXPECT_FALSE(input->GetStickPosition(0, x, y));
    EXPECT_EQ(x, 0.0f);
    input->SetStickPosition(1, 0, 0.5f, 0.0f);
    input->SetStickPosition(2, 0, 0.0f, -0.8f);
    input->SetStickPosition(1, 1, 1.0f, 1.0f);
    ASSERT_TRUE(input->GetStickPosition(0, x, y));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, -0.8f);
    input->SetStickPosition(2, 0, 0.05f, 0.05f);  // back in the dead zone
    ASSERT_TRUE(input->GetStickPosition(0, x, y));
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(input->sticks.size(), 2u);
}

TEST_F(InputManager, AForgottenButtonReturnsToUpAndIsNoLongerATarget) {
    auto* button = GcNew<ButtonObject>();
    stage->PlaceChildAtDepth(button, 1);
    button->SetState(ButtonObject::StateDown);
    input->hoverTarget = button;
    input->pressTarget = button;
    int changes = 0;
    input->Changed.Add([&] { ++changes; });
    input->ForgetButtonTarget(button);
    EXPECT_EQ(input->hoverTarget, nullptr);
    EXPECT_EQ(input->pressTarget, nullptr);
    EXPECT_EQ(input->lastReleasedTarget, button);
    EXPECT_EQ(button->currentState, ButtonObject::StateUp);
    EXPECT_EQ(changes, 1);
}

TEST_F(InputManager, TabMovesThroughButtonsAndTabEnabledObjectsAndWraps) {
    auto* first = GcNew<ButtonObject>();
    stage->PlaceChildAtDepth(first, 1);
    MovieClip* holder = Clip(stage, 2);
    MovieClip* enabled = Clip(holder, 1);
    enabled->hasTabEnabled = 1;
    enabled->tabEnabled = 1;
    MovieClip* hidden = Clip(holder, 2);
    hidden->hasTabEnabled = 1;
    hidden->tabEnabled = 1;
    hidden->SetVisible(false);
    EXPECT_EQ(input->CollectTabOrder(), (std::vector<DisplayObject*>{first, enabled}));

    EXPECT_TRUE(input->MoveFocusByTab(false));
    EXPECT_EQ(stage->GetFocus(), first);
    EXPECT_TRUE(input->MoveFocusByTab(false));
    EXPECT_EQ(stage->GetFocus(), enabled);
    EXPECT_TRUE(input->MoveFocusByTab(false));
    EXPECT_EQ(stage->GetFocus(), first) << "wraps around";
    EXPECT_TRUE(input->MoveFocusByTab(true));
    EXPECT_EQ(stage->GetFocus(), enabled);

    enabled->hasTabIndex = 1;
    enabled->tabIndex = 3;
    EXPECT_EQ(input->CollectTabOrder(), (std::vector<DisplayObject*>{enabled}))
        << "once any object has a tab index, only indexed objects take part";
}

TEST_F(InputManager, FocusMovesAreRefusedWhileBlockedOrWithoutCandidates) {
    EXPECT_FALSE(input->MoveFocusByTab(false)) << "nothing to focus";
    auto* button = GcNew<ButtonObject>();
    stage->PlaceChildAtDepth(button, 1);
    input->SetInputBlocked(true);
    EXPECT_FALSE(input->MoveFocusByTab(false));
    EXPECT_FALSE(input->MoveFocusByArrow(39));
    input->SetInputBlocked(false);
    EXPECT_FALSE(input->MoveFocusByArrow(39)) << "no focus yet";
    stage->SetFocus(stage, true);
    EXPECT_FALSE(input->MoveFocusByArrow(39)) << "the stage has the focus";
    stage->SetFocus(button, true);
    EXPECT_FALSE(input->MoveFocusByArrow(36)) << "not an arrow key";
    EXPECT_FALSE(input->MoveFocusByArrow(40)) << "nothing lies that way";
    EXPECT_FALSE(GcNew<SwfInputManager>()->MoveFocusByTab(false)) << "no stage";
}

}  // namespace

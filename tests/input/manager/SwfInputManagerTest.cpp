// The input manager's state the runtime reads: pointer, injected keys and text, sticks,
// removed targets, blocking and the tab order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/Exception.h"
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

TEST_F(InputManager, PlacingThePointerAccumulatesItsStageMovement) {
    input->SetPointerPosition(100.0f, 40.0f);
    input->SetPointerPosition(160.0f, 20.0f);
    EXPECT_DOUBLE_EQ(input->GetPointerPosition().x, 160.0);
    EXPECT_DOUBLE_EQ(input->GetPointerPosition().y, 20.0);
    EXPECT_FLOAT_EQ(input->stageDeltaX, 160.0f);
    EXPECT_FLOAT_EQ(input->stageDeltaY, 20.0f);
}

TEST_F(InputManager, InjectedKeysAreDownBetweenPressAndRelease) {
    std::vector<SwfKeyEventData> events;
    input->KeyEvent.Add([&](const SwfKeyEventData& e) { events.push_back(e); });
    input->InjectKey(SwfInputManager::KeyShift, 0, true, 0);
    input->InjectKey(65, 97, true, 0);
    input->InjectKey(65, 97, false, 0);
    input->InjectKey(66, 98, false, 0);  // never went down: nothing
    EXPECT_TRUE(input->IsKeyDown(16));
    EXPECT_FALSE(input->IsKeyDown(65));
    EXPECT_EQ(input->lastKeyCode, 65);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[1].down);
    EXPECT_FALSE(events[2].down);
    EXPECT_EQ(events[2].charCode, 97);
    input->InjectKey(0, 0, true, 0);
    EXPECT_EQ(events.size(), 3u) << "code 0 is no key";
}

TEST_F(InputManager, InjectedTextArrivesAsCodePointsUnlessMalformed) {
    std::vector<int32_t> received;
    input->CharacterTyped.Add([&](int32_t codePoint) { received.push_back(codePoint); });
    struct Case {
        const char* name;
        std::u16string text;
        bool expectedResult;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"plain and a surrogate pair", u"a\U0001F600", true, {0x61, 0x1F600}},
        {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83D)}, false, {}},
        {"a lone low surrogate", std::u16string{char16_t(0xDE00), u'b'}, false, {}},
        {"a high surrogate before a plain unit", std::u16string{char16_t(0xD83D), u'b'}, false, {}},
        {"empty text", u"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        EXPECT_EQ(input->InjectText(c.text), c.expectedResult);
        EXPECT_EQ(received, c.expected);
    }
    input->InjectText(u"q");
    EXPECT_EQ(input->lastCharCode, int32_t(u'q'));
    EXPECT_FALSE(input->InjectCharacter(0xD800));
    EXPECT_FALSE(input->InjectCharacter(0x110000));
}

TEST_F(InputManager, CompositionIsRaisedAtOnce) {
    std::vector<std::u16string> seen;
    input->Composition.Add([&](const std::u16string& text, int32_t, int32_t end) {
        seen.push_back(text);
        EXPECT_EQ(end, 2);
    });
    input->SetComposition(u"ka", 0, 2);
    EXPECT_EQ(seen, std::vector<std::u16string>{u"ka"});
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

TEST_F(InputManager, ARemovedButtonReturnsToUpAndIsNoLongerATarget) {
    auto* button = GcNew<ButtonObject>();
    stage->PlaceChildAtDepth(button, 1);
    button->SetState(ButtonObject::StateDown);
    button->downFlag = 1;
    input->hoverTarget = button;
    input->pressTarget = button;
    input->OnDisplayObjectRemoved(button);
    EXPECT_EQ(input->hoverTarget, nullptr);
    EXPECT_EQ(input->pressTarget, nullptr);
    EXPECT_EQ(input->removedObject, button);
    EXPECT_EQ(button->currentState, ButtonObject::StateUp);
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
    EXPECT_THROW(GcNew<SwfInputManager>(nullptr), ArgumentNullException) << "no stage";
}

}  // namespace

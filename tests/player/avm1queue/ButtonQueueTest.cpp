// Button producers: condition actions for pointer events and key presses, handler events,
// the dispatch entry, and the frame jumps of clips used as buttons.

#include "input/SwfInputManager.h"
#include "swf/SwfTimeline.h"
#include "tests/player/avm1queue/QueueFixture.h"

namespace Avm1QueueTest {
namespace {

using Condition = SwfButtonCondition;

class ButtonQueue : public QueueFixture {
protected:
    void SetUp() override {
        QueueFixture::SetUp();
        UseInterpreter();
        scope = Clip("scope");
        button = MakeButton(scope, "button");
    }

    // One action per transition bit, tagged 'a' + bit index; key actions for codes 65 and 13.
    ButtonObject* MakeButton(DisplayObjectContainer* parent, const std::string& name) {
        auto character = std::make_shared<SwfButtonCharacter>();
        for (int bit = 0; bit < 9; ++bit) {
            auto action = std::make_shared<SwfButtonAction>();
            action->conditions = 1 << bit;
            action->actions = Block(char('a' + bit));
            character->actions.push_back(action);
        }
        for (int32_t key : {65, 13}) {
            auto action = std::make_shared<SwfButtonAction>();
            action->keyCode = key;
            action->actions = Block(key == 65 ? 'K' : 'E');
            character->actions.push_back(action);
        }
        auto* made = GcNew<ButtonObject>(character);
        made->SetName(Utf8ToUtf16FromString(name));
        parent->PlaceChildAtDepth(made, nextDepth++);
        return made;
    }

    // Tags of the action-queue records, in order.
    std::string QueuedTags() const {
        std::string tags;
        for (const SwfQueuedAction& record : runtime->actionQueue)
            tags += record.actions ? char(record.actions->front()) : '-';
        return tags;
    }

    MovieClip* scope = nullptr;
    ButtonObject* button = nullptr;
};

char TagOf(int32_t condition) { return char('a' + __builtin_ctz(uint32_t(condition))); }

TEST_F(ButtonQueue, EachPointerEventQueuesTheActionsOfItsTransition) {
    struct Case {
        uint32_t event;
        int32_t condition;  // 0: none
    };
    const Case cases[] = {
        {Flags::Press, Condition::OverUpToOverDown},      {Flags::Release, Condition::OverDownToOverUp},
        {Flags::ReleaseOutside, Condition::OutDownToIdle}, {Flags::RollOver, Condition::IdleToOverUp},
        {Flags::RollOut, Condition::OverUpToIdle},        {Flags::DragOver, Condition::OutDownToOverDown},
        {Flags::DragOut, Condition::OverDownToOutDown},   {Flags::MouseDown, 0},
        {Flags::KeyPress, 0},                             {Flags::Load, 0},
    };
    for (const Case& c : cases) {
        runtime->actionQueue.clear();
        runtime->QueueButtonActions(button, Type(c.event));
        if (c.condition == 0) {
            EXPECT_TRUE(runtime->actionQueue.empty()) << c.event;
            continue;
        }
        ASSERT_EQ(runtime->actionQueue.size(), 1u) << c.event;
        const SwfQueuedAction& record = runtime->actionQueue.front();
        EXPECT_EQ(record.actions->front(), TagOf(c.condition)) << c.event;
        EXPECT_EQ(record.kind, K::RunButtonActions);
        EXPECT_EQ(record.type, Type(c.event));
        EXPECT_EQ(record.clip, scope) << "the scope is the enclosing clip";
        EXPECT_EQ(record.target, scope) << "no enclosing button: this is the scope";
    }
}

TEST_F(ButtonQueue, TrackAsMenuDragsFireTheIdleTransitionsUnlessThePressStartedOnThisButton) {
    runtime->input = GcNew<SwfInputManager>(runtime->stage);
    button->trackAsMenu = 1;
    runtime->QueueButtonActions(button, Type(Flags::DragOver));
    runtime->QueueButtonActions(button, Type(Flags::DragOut));
    EXPECT_EQ(QueuedTags(), (std::string{TagOf(Condition::IdleToOverDown), TagOf(Condition::OverDownToIdle)}));

    runtime->actionQueue.clear();
    runtime->input->pressTarget = button;
    runtime->QueueButtonActions(button, Type(Flags::DragOver));
    runtime->QueueButtonActions(button, Type(Flags::DragOut));
    EXPECT_EQ(QueuedTags(), (std::string{TagOf(Condition::OutDownToOverDown), TagOf(Condition::OverDownToOutDown)}));
}

TEST_F(ButtonQueue, SeveralMatchingActionsQueueInCharacterOrderAndActionlessOnesAreSkipped) {
    auto character = std::make_shared<SwfButtonCharacter>();
    for (auto [conditions, tag] : {std::pair{Condition::IdleToOverUp | Condition::OverUpToIdle, 'x'},
                                   std::pair{Condition::OverUpToIdle, '\0'}, std::pair{Condition::IdleToOverUp, 'y'}}) {
        auto action = std::make_shared<SwfButtonAction>();
        action->conditions = conditions;
        if (tag) action->actions = Block(tag);
        character->actions.push_back(action);
    }
    button->buttonCharacter = character;
    runtime->QueueButtonActions(button, Type(Flags::RollOver));
    EXPECT_EQ(QueuedTags(), "xy");
}

TEST_F(ButtonQueue, AButtonInsideAnotherButtonsStateRunsWithTheOuterButtonAsThis) {
    auto* up = GcNew<ButtonStateContainer>();
    button->SetStateContainer(ButtonObject::StateUp, up);
    ButtonObject* inner = MakeButton(up, "inner");
    runtime->QueueButtonActions(inner, Type(Flags::Press));
    EXPECT_EQ(Describe(runtime->actionQueue), (std::vector<std::string>{"8/1024@scope>button"}));
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"scope:c this=button"}));
}

TEST_F(ButtonQueue, AButtonOutsideAnyClipUsesTheRootAndWithoutOneThrows) {
    ButtonObject* loose = MakeButton(runtime->stage, "loose");
    EXPECT_THROW(runtime->QueueButtonActions(loose, Type(Flags::Press)), NullReferenceException);
    runtime->rootClip = Clip("root");
    runtime->QueueButtonActions(loose, Type(Flags::Press));
    EXPECT_EQ(Describe(runtime->actionQueue), (std::vector<std::string>{"8/1024@root>root"}));
}

TEST_F(ButtonQueue, KeyActionsMatchTheLowEightBitsOfTheCode) {
    EXPECT_TRUE(runtime->QueueButtonKeyActions(button, 65));
    EXPECT_TRUE(runtime->QueueButtonKeyActions(button, 0x100 | 13));
    EXPECT_FALSE(runtime->QueueButtonKeyActions(button, 66));
    EXPECT_FALSE(runtime->QueueButtonKeyActions(button, 0)) << "code 0 is every keyless action's code";
    EXPECT_FALSE(runtime->QueueButtonKeyActions(nullptr, 65));
    EXPECT_EQ(QueuedTags(), "KE");
    EXPECT_EQ(Describe(runtime->actionQueue),
              (std::vector<std::string>{"8/131072@scope>scope", "8/131072@scope>scope"}));
}

TEST_F(ButtonQueue, HandlerEventsAreQueuedForSwfSixAndLaterWhenTheEventHasAHandler) {
    runtime->QueueButtonHandlerEvent(button, Type(Flags::RollOver));
    runtime->QueueButtonHandlerEvent(button, Type(Flags::KeyPress));  // no handler name
    runtime->QueueButtonHandlerEvent(nullptr, Type(Flags::RollOver));
    EXPECT_EQ(Describe(runtime->actionQueue), (std::vector<std::string>{"9/8192@scope>button"}));
    EXPECT_EQ(runtime->actionQueue.front().actions, nullptr);

    runtime->actionQueue.clear();
    runtime->rootMovie = VersionedMovie(5);
    runtime->QueueButtonHandlerEvent(button, Type(Flags::Press));
    EXPECT_TRUE(runtime->actionQueue.empty()) << "SWF 5 buttons have no handlers";
}

TEST_F(ButtonQueue, DispatchGivesButtonsActionsAndHandlerAndClipsTheirClipEvent) {
    runtime->DispatchButtonEvent(button, Type(Flags::Release));
    EXPECT_EQ(Describe(runtime->actionQueue),
              (std::vector<std::string>{"8/2048@scope>scope", "9/2048@scope>button"}));
    runtime->actionQueue.clear();
    AddHandler(scope, Flags::Release, 'r');
    runtime->DispatchButtonEvent(scope, Type(Flags::Release));
    runtime->DispatchButtonEvent(nullptr, Type(Flags::Release));
    ASSERT_FALSE(runtime->actionQueue.empty());
    EXPECT_EQ(runtime->actionQueue.front().kind, K::RunActions);
    EXPECT_EQ(runtime->actionQueue.front().actions->front(), 'r');
}

TEST_F(ButtonQueue, AClipUsedAsAButtonJumpsToItsLabelledStateFrameAndStops) {
    auto timeline = std::make_shared<SwfTimeline>();
    for (int i = 0; i < 4; ++i) timeline->frames.push_back(std::make_shared<SwfFrame>());
    timeline->labels.Set(u"_up", 1);
    timeline->labels.Set(u"_over", 2);
    timeline->labels.Set(u"_down", 3);
    struct Case {
        uint32_t event;
        int32_t frame;
    };
    const Case cases[] = {
        {Flags::Press, 3},   {Flags::DragOver, 3},       {Flags::Release, 2}, {Flags::RollOver, 2},
        {Flags::DragOut, 2}, {Flags::ReleaseOutside, 1}, {Flags::RollOut, 1}, {Flags::MouseDown, 0},
    };
    for (const Case& c : cases) {
        auto* clip = GcNew<MovieClip>(runtime, timeline);
        runtime->stage->PlaceChildAtDepth(clip, 50);
        clip->ConstructFrame();
        runtime->GotoButtonStateFrame(clip, Type(c.event));
        EXPECT_EQ(clip->currentFrame, c.frame) << c.event;
        EXPECT_EQ(clip->playing != 0, c.frame == 0) << "a jump stops the clip";
        runtime->stage->RemoveChild(clip);
    }

    auto* plain = Clip("plain");
    runtime->GotoButtonStateFrame(plain, Type(Flags::RollOver));
    EXPECT_EQ(plain->currentFrame, 0);
    runtime->GotoButtonStateFrame(nullptr, Type(Flags::RollOver));
}

}  // namespace
}  // namespace Avm1QueueTest

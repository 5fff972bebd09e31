// Buttons made by hand (as script makes them): state switching, enabling, the pointer
// rules, script-assigned state objects, the hit area and its fallbacks, frame advance,
// removal and tracing.

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/core/Exception.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "tests/display/button/ButtonFixtures.h"

namespace {

using namespace ButtonTest;
using Log = std::vector<std::string>;

constexpr int32_t Up = ButtonObject::StateUp, Over = ButtonObject::StateOver, Down = ButtonObject::StateDown,
                  Hit = ButtonObject::StateHit;

// A script button with four empty ButtonStateContainers and a callback that logs.
struct Fixture {
    Log log;
    ButtonObject* button = GcNew<ButtonObject>();
    ButtonStateContainer* state[4] = {};

    explicit Fixture(bool withCallback = true) {
        for (int32_t i = 0; i < 4; ++i) {
            state[i] = GcNew<ButtonStateContainer>();
            button->SetStateContainer(i, state[i]);
        }
        if (withCallback)
            button->StateChangeCallback = [this](ButtonObject* b) {
                log.push_back("changed " + std::to_string(b->previousState) + "->" + std::to_string(b->currentState));
            };
    }
    Box* AddBox(int32_t index, const char* tag, DisplayRect bounds) {
        Box* box = GcNew<Box>(&log, tag, bounds);
        state[index]->AddChild(box);
        return box;
    }
};

DisplayRect Square(int32_t x, int32_t y) {
    return {x, x + 200, y, y + 200};
}
DisplayPoint Inside(const DisplayRect& r) {
    return {(r.xMin + r.xMax) / 2.0, (r.yMin + r.yMax) / 2.0};
}

TEST(ButtonStates, StartUpEnabledAndAnswerAsAButtonContainer) {
    ButtonObject* button = GcNew<ButtonObject>();
    EXPECT_EQ(button->currentState, Up);
    EXPECT_TRUE(button->enabled);
    EXPECT_TRUE(button->hidesInactiveStates);
    EXPECT_FALSE(button->overFlag || button->downFlag);
    EXPECT_STREQ(button->TypeName(), "ButtonObject");
    EXPECT_EQ(button->AsButton(), button);
    EXPECT_EQ(button->AsContainer(), button);
    EXPECT_EQ(button->AsMovieClip(), nullptr);
    EXPECT_TRUE(button->AcceptsPointer());
    EXPECT_STREQ(GcNew<ButtonStateContainer>()->TypeName(), "ButtonStateContainer");
}

TEST(ButtonStates, TellTheOwnerOnceForEachRealChange) {
    Fixture f;
    f.button->SetState(Up);
    EXPECT_TRUE(f.log.empty()) << "switching to the current state does not call the owner";
    f.button->SetState(Over);
    f.button->SetState(Over);
    f.button->SetState(Down);
    f.button->SetState(3);
    f.button->SetState(-1);
    EXPECT_EQ(f.log, (Log{"changed 0->1", "changed 1->2"}));
    EXPECT_EQ(f.button->currentState, Down);
    EXPECT_EQ(f.button->GetButtonStateContainer(), f.state[Down]);
}

TEST(ButtonStates, DisablingLeavesOverOrDownForUpAndAlwaysClearsThePointerFlags) {
    struct Case {
        int32_t start;
        Log calls;
    } cases[] = {
        {Down, {"changed 2->0"}},
        {Over, {"changed 1->0"}},
        {Up, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.button->SetState(c.start);
        f.button->overFlag = 1;
        f.button->downFlag = 1;
        f.log.clear();
        f.button->SetEnabled(false);
        EXPECT_EQ(f.log, c.calls) << "from state " << c.start;
        EXPECT_EQ(f.button->currentState, Up);
        EXPECT_FALSE(f.button->enabled);
        EXPECT_FALSE(f.button->overFlag || f.button->downFlag);
        f.button->SetEnabled(true);
        EXPECT_TRUE(f.button->enabled);
        EXPECT_EQ(f.log, c.calls) << "enabling changes no state";
    }
}

TEST(ButtonStates, FollowThePointerRules) {
    using E = ButtonPointerEvent;
    struct Case {
        const char* rule;
        int32_t start;
        E event;
        bool pressedObject, callback, trackAsMenu;
        int32_t state;
        bool over, down;
    } cases[] = {
        {"roll over", Up, E::RollOver, false, true, false, Over, true, false},
        {"roll out", Over, E::RollOut, false, true, false, Up, false, false},
        {"press", Over, E::Press, true, true, false, Down, true, true},
        {"drag out of the pressed button with an owner", Down, E::DragOut, true, true, false, Over, false, false},
        {"drag out without an owner", Down, E::DragOut, true, false, false, Up, false, false},
        {"drag out of a menu button", Down, E::DragOut, true, true, true, Up, false, false},
        {"drag out of another button", Over, E::DragOut, false, true, false, Up, false, false},
        {"drag back over the pressed button", Over, E::DragOver, true, true, false, Down, true, true},
        {"drag over another button", Up, E::DragOver, false, true, false, Over, true, false},
        {"drag over a menu button", Up, E::DragOver, false, true, true, Down, true, true},
        {"reset", Down, E::Reset, true, true, false, Up, false, false},
    };
    for (const Case& c : cases) {
        Fixture f(c.callback);
        f.button->trackAsMenu = c.trackAsMenu ? 1 : 0;
        f.button->SetState(c.start);
        f.button->ApplyPointerEvent(c.event, c.pressedObject);
        EXPECT_EQ(f.button->currentState, c.state) << c.rule;
        EXPECT_EQ(f.button->overFlag != 0, c.over) << c.rule;
        EXPECT_EQ(f.button->downFlag != 0, c.down) << c.rule;
    }
}

TEST(ButtonStates, IgnoreThePointerWhileDisabled) {
    Fixture f;
    f.button->SetEnabled(false);
    f.button->ApplyPointerEvent(ButtonPointerEvent::Press, true);
    f.button->ApplyPointerEvent(ButtonPointerEvent::RollOver, false);
    EXPECT_EQ(f.button->currentState, Up);
    EXPECT_FALSE(f.button->overFlag || f.button->downFlag);
    EXPECT_TRUE(f.log.empty());
}

TEST(ButtonStates, MoveAnObjectSharedByTwoStatesIntoTheCurrentOneOnly) {
    ButtonObject* button = GcNew<ButtonObject>();
    Log log;
    Box* shared = GcNew<Box>(&log, "shared");
    button->AssignScriptState(Up, shared);
    button->AssignScriptState(Over, shared);
    button->AttachStateContent();
    auto* up = dynamic_cast<ButtonStateContainer*>(button->GetStateContainer(Up));
    auto* over = dynamic_cast<ButtonStateContainer*>(button->GetStateContainer(Over));
    ASSERT_TRUE(up && over);
    ASSERT_NE(up, over);
    EXPECT_EQ(up->wrappedObject, shared);
    EXPECT_EQ(over->wrappedObject, shared);
    struct Step {
        int32_t state;
        DisplayObjectContainer* holder;
    } steps[] = {{Over, over}, {Up, up}, {Down, up}, {Over, over}};
    for (const Step& step : steps) {
        button->SetState(step.state);
        EXPECT_EQ(shared->parent, step.holder) << "state " << step.state;
        EXPECT_EQ(up->Children().size() + over->Children().size(), 1u) << "never in both, state " << step.state;
    }
    EXPECT_TRUE(log.empty()) << "moving between states does not unload it";
}

TEST(ButtonStates, UseAnAssignedContainerAsTheStateItself) {
    ButtonObject* button = GcNew<ButtonObject>();
    Log log;
    Probe* holder = GcNew<Probe>(&log, "holder");
    Probe* art = GcNew<Probe>(&log, "art");
    holder->AddChild(art);
    button->AssignScriptState(Down, art);
    EXPECT_EQ(button->GetStateContainer(Down), art);
    EXPECT_EQ(art->parent, button);
    EXPECT_TRUE(holder->Children().empty()) << "taken from its parent";
    EXPECT_TRUE(button->Children().empty()) << "a state is no entry of the button's child list";
    EXPECT_TRUE(button->IsStateContainer(art));

    button->AssignScriptState(Hit, art);
    EXPECT_EQ(button->GetStateContainer(Hit), art);
    EXPECT_EQ(art->parent, button) << "shared between two states";

    button->AssignScriptState(Down, nullptr);
    EXPECT_EQ(art->parent, button) << "still the hit state";
    button->AssignScriptState(Hit, nullptr);
    EXPECT_EQ(art->parent, nullptr) << "no state uses it any more";
    EXPECT_FALSE(button->IsStateContainer(art));
}

TEST(ButtonStates, RefuseTheButtonOrAnAncestorAsAState) {
    Log log;
    Probe* outer = GcNew<Probe>(&log, "outer");
    ButtonObject* button = GcNew<ButtonObject>();
    outer->AddChild(button);
    EXPECT_THROW(button->AssignScriptState(Up, button), ArgumentException);
    EXPECT_THROW(button->AssignScriptState(Up, outer), ArgumentException);
    EXPECT_EQ(button->GetStateContainer(Up), nullptr);
    EXPECT_EQ(button->parent, outer);
    EXPECT_THROW(button->SetStateContainer(4, GcNew<ButtonStateContainer>()), ArgumentOutOfRangeException);
    EXPECT_THROW(button->AssignScriptState(-1, nullptr), ArgumentOutOfRangeException);
}

TEST(ButtonStates, AreHitThroughTheHitStateThenUpThenTheCurrentState) {
    const DisplayRect upBox = Square(0, 0), overBox = Square(1000, 0), hitBox = Square(2000, 0);
    struct Case {
        const char* setup;
        bool hitFilled, upFilled, hitMissing;
        // Which boxes answer true, with the button in the over state.
        bool upHits, overHits, hitHits;
    } cases[] = {
        {"hit state filled", true, true, false, false, false, true},
        {"hit state empty", false, true, false, true, false, false},
        {"hit state missing", false, true, true, true, false, false},
        {"hit and up empty", false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.hitFilled) f.AddBox(Hit, "hit", hitBox);
        if (c.upFilled) f.AddBox(Up, "up", upBox);
        f.AddBox(Over, "over", overBox);
        if (c.hitMissing) f.button->SetStateContainer(Hit, nullptr);
        f.button->SetState(Over);
        EXPECT_EQ(f.button->HitTestShape(Inside(upBox), true), c.upHits) << c.setup;
        EXPECT_EQ(f.button->HitTestShape(Inside(overBox), true), c.overHits) << c.setup;
        EXPECT_EQ(f.button->HitTestShape(Inside(hitBox), true), c.hitHits) << c.setup;
        EXPECT_EQ(f.button->HitTestAsMask(Inside(hitBox), true), c.hitHits) << c.setup;
    }
    ButtonObject* bare = GcNew<ButtonObject>();
    EXPECT_FALSE(bare->HitTestShape({0, 0}, true)) << "no states at all";
    EXPECT_FALSE(bare->HitTestPointer({0, 0}, true));
    EXPECT_EQ(bare->GetStageBounds(), DisplayRect{});
}

TEST(ButtonStates, HitThroughTheContainerThatHoldsASharedHitObject) {
    ButtonObject* button = GcNew<ButtonObject>();
    Log log;
    Box* shared = GcNew<Box>(&log, "shared", Square(0, 0));
    Box* other = GcNew<Box>(&log, "other", Square(1000, 0));
    button->AssignScriptState(Up, shared);
    button->AssignScriptState(Hit, shared);
    button->AttachStateContent();
    button->GetStateContainer(Up)->AddChild(other);
    ASSERT_EQ(shared->parent, button->GetStateContainer(Up));
    EXPECT_TRUE(button->HitTestShape(Inside(Square(0, 0)), true));
    EXPECT_TRUE(button->HitTestShape(Inside(Square(1000, 0)), true)) << "the holder answers as a whole";
    EXPECT_FALSE(button->HitTestShape(Inside(Square(2000, 0)), true));
    EXPECT_EQ(button->GetStageBounds(), Square(0, 0)) << "bounds of the shared object alone";
}

TEST(ButtonStates, MeasureStageBoundsOnTheHitStateUnderTheButtonTransform) {
    Fixture f;
    f.AddBox(Up, "up", Square(0, 0));
    f.AddBox(Hit, "hit", {0, 400, 0, 100});
    Matrix2D m;
    m.a = 2;
    m.d = 3;
    m.tx = 1000;
    m.ty = 20;
    f.button->SetMatrix(m);
    EXPECT_EQ(f.button->GetStageBounds(), (DisplayRect{1000, 1800, 20, 320}));
    EXPECT_EQ(f.button->GetBounds(), Square(0, 0)) << "local bounds show the drawn state";
}

TEST(ButtonStates, HideInactiveStatesFromScript) {
    Fixture f;
    Box* inUp = f.AddBox(Up, "up", Square(0, 0));
    f.button->SetState(Over);
    struct Case {
        const char* what;
        const DisplayObject* object;
        bool inactive;
    } cases[] = {
        {"current state", f.state[Over], false}, {"hit state", f.state[Hit], true},
        {"up state", f.state[Up], true},         {"down state", f.state[Down], true},
        {"a leaf inside a state", inUp, false},  {"null", nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(f.button->IsInactiveState(c.object), c.inactive) << c.what;
    f.button->hidesInactiveStates = 0;
    for (const Case& c : cases) EXPECT_FALSE(f.button->IsInactiveState(c.object)) << c.what;
}

TEST(ButtonStates, AdvanceOwnChildrenThenUpOverDownButNeverTheHitState) {
    Log log;
    ButtonObject* button = GcNew<ButtonObject>();
    const char* names[4] = {"up", "over", "down", "hit"};
    for (int32_t i = 0; i < 4; ++i) button->SetStateContainer(i, GcNew<Probe>(&log, names[i]));
    button->AddChild(GcNew<Probe>(&log, "own"));
    button->AdvanceFrame();
    EXPECT_EQ(log, (Log{"advance own", "advance up", "advance over", "advance down"}));

    log.clear();
    button->SetStateContainer(Down, button->GetStateContainer(Over));
    button->AdvanceFrame();
    EXPECT_EQ(log, (Log{"advance own", "advance up", "advance over"})) << "a shared state advances once";
}

TEST(ButtonStates, TellEveryStateOfTheRemovalBeforeTheOwnChildren) {
    Log log;
    ButtonObject* button = GcNew<ButtonObject>();
    const char* names[4] = {"up", "over", "down", "hit"};
    for (int32_t i = 0; i < 4; ++i) button->SetStateContainer(i, GcNew<Probe>(&log, names[i]));
    button->SetStateContainer(Down, button->GetStateContainer(Up));
    button->AddChild(GcNew<Box>(&log, "own"));
    button->OnRemoved();
    EXPECT_EQ(log, (Log{"removed up", "removed over", "removed hit", "removed own"}));
    EXPECT_TRUE(button->Children().empty());
}

TEST(ButtonStates, KeepStatesAndWrappedObjectsAliveWithTheButton) {
    GcHeap& heap = GcHeap::Instance();
    GcRoot<ButtonObject> root(GcNew<ButtonObject>());
    Log log;
    Box* shared = GcNew<Box>(&log, "shared");
    root->AssignScriptState(Up, shared);
    root->AssignScriptState(Over, shared);
    ButtonStateContainer* up = dynamic_cast<ButtonStateContainer*>(root->GetStateContainer(Up));
    ButtonStateContainer* over = dynamic_cast<ButtonStateContainer*>(root->GetStateContainer(Over));
    ASSERT_TRUE(up && over);
    // Only the two wrappers' fields link to the object once it is out of the up container.
    ASSERT_EQ(shared->parent, up);
    up->RemoveChild(shared);
    GcWeak<ButtonStateContainer> weakUp(up), weakOver(over);
    GcWeak<Box> weakShared(shared);
    heap.Collect(false);
    EXPECT_EQ(weakUp.Get(), up);
    EXPECT_EQ(weakOver.Get(), over);
    EXPECT_EQ(weakShared.Get(), shared);

    root.Clear();
    heap.Collect(false);
    EXPECT_EQ(weakUp.Get(), nullptr);
    EXPECT_EQ(weakOver.Get(), nullptr);
    EXPECT_EQ(weakShared.Get(), nullptr);
}

}  // namespace

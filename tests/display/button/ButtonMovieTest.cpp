// A writer-made movie with a DefineButton2 whose four states show different shapes,
// placed by the main timeline under a transform: the button shows its up, over and down
// states and is hit through its hit state.

#include <gtest/gtest.h>

#include "base/gc/GcRoot.h"
#include "tests/display/button/ButtonFixtures.h"

namespace {

using namespace ButtonTest;

struct PlacedButton {
    std::shared_ptr<SwfMovie> movie;
    ButtonHost* host = nullptr;
    GcRoot<MovieClip> root;
    ButtonObject* button = nullptr;
};

PlacedButton PlayButtonMovie(bool avm1) {
    PlacedButton placed;
    placed.movie = ParseMovie(ButtonMovie());
    placed.host = GcNew<ButtonHost>(placed.movie, avm1);
    placed.root = GcRoot<MovieClip>(GcNew<MovieClip>(placed.host, placed.movie->mainTimeline));
    placed.root->ConstructFrame();
    DisplayObject* child = placed.root->GetChildAtDepth(1);
    placed.button = child ? child->AsButton() : nullptr;
    return placed;
}

// Stage twips of a point given in the button's local pixels (scale 2, moved by 100, 50).
DisplayPoint StagePointOfLocalPixels(double x, double y) {
    return {(100 + 2 * x) * 20, (50 + 2 * y) * 20};
}

class ButtonMovie : public ::testing::TestWithParam<bool> {};

TEST_P(ButtonMovie, ShowsTheUpOverAndDownShapesAsItsStateChanges) {
    PlacedButton placed = PlayButtonMovie(GetParam());
    ButtonObject* button = placed.button;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->characterId, ButtonId);
    EXPECT_EQ(button->currentState, ButtonObject::StateUp);
    EXPECT_EQ(ShownCharacter(button), UpShape);
    // Only the current state counts for the button's bounds.
    EXPECT_EQ(button->GetBounds(), (DisplayRect{0, 100 * 20, 0, 40 * 20}));

    button->SetState(ButtonObject::StateOver);
    EXPECT_EQ(ShownCharacter(button), OverShape);
    EXPECT_EQ(button->GetBounds(), (DisplayRect{0, 120 * 20, 0, 50 * 20}));

    button->SetState(ButtonObject::StateDown);
    EXPECT_EQ(ShownCharacter(button), DownShape);
    EXPECT_EQ(button->GetBounds(), (DisplayRect{10 * 20, 90 * 20, 5 * 20, 35 * 20}));

    button->SetState(ButtonObject::StateUp);
    EXPECT_EQ(ShownCharacter(button), UpShape);
    // The hit state is never the drawn one.
    EXPECT_NE(button->GetButtonStateContainer(), button->GetStateContainer(ButtonObject::StateHit));
}

TEST_P(ButtonMovie, IsHitThroughItsHitShapeUnderItsTransformInEveryState) {
    PlacedButton placed = PlayButtonMovie(GetParam());
    ButtonObject* button = placed.button;
    ASSERT_NE(button, nullptr);
    struct Case {
        const char* where;
        double x, y;  // local pixels
        bool hit;
    } cases[] = {
        {"inside the hit shape", 25, 20, true},
        {"near the hit shape's far corner", 49, 39, true},
        {"inside the up and over shapes but right of the hit shape", 75, 20, false},
        {"inside the down shape but right of the hit shape", 60, 20, false},
        {"below everything", 25, 45, false},
        {"left of the button", -5, 20, false},
    };
    for (int32_t state : {ButtonObject::StateUp, ButtonObject::StateOver, ButtonObject::StateDown}) {
        button->SetState(state);
        for (const Case& c : cases) {
            const DisplayPoint point = StagePointOfLocalPixels(c.x, c.y);
            EXPECT_EQ(button->HitTestPoint(point, true), c.hit) << c.where << " in state " << state;
            EXPECT_EQ(button->HitTestAsMask(point, true), c.hit) << c.where << " in state " << state;
        }
    }
    // The untransformed local point of a hit is not a hit on the stage.
    EXPECT_FALSE(button->HitTestPoint({25 * 20, 20 * 20}, true));
}

TEST_P(ButtonMovie, ReportsTheHitAreaAsItsStageBounds) {
    PlacedButton placed = PlayButtonMovie(GetParam());
    ASSERT_NE(placed.button, nullptr);
    const DisplayRect expected{100 * 20, 200 * 20, 50 * 20, 130 * 20};
    EXPECT_EQ(placed.button->GetStageBounds(), expected);
    placed.button->SetState(ButtonObject::StateOver);
    EXPECT_EQ(placed.button->GetStageBounds(), expected);
}

TEST_P(ButtonMovie, PointerTestFollowsTheDrawnStateNotTheHitState) {
    PlacedButton placed = PlayButtonMovie(GetParam());
    ButtonObject* button = placed.button;
    ASSERT_NE(button, nullptr);
    const DisplayPoint upOnly = StagePointOfLocalPixels(95, 20);
    EXPECT_TRUE(button->HitTestPointerGuarded(upOnly, true)) << "the up shape covers it";
    EXPECT_FALSE(button->HitTestPoint(upOnly, true)) << "the hit shape does not";
    button->SetState(ButtonObject::StateDown);
    EXPECT_FALSE(button->HitTestPointerGuarded(upOnly, true)) << "the down shape ends at 90 pixels";
    EXPECT_TRUE(button->HitTestPointerGuarded(StagePointOfLocalPixels(85, 20), true));
}

INSTANTIATE_TEST_SUITE_P(Avm1AndAvm2, ButtonMovie, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Avm1" : "Avm2"; });

}  // namespace

// The object under a point: overlapping clips, masks, clipping layers, invisible and
// mouse-disabled objects, for both the AVM2 and the AVM1 search.

#include "display/object/PointerTargets.h"
#include "display/stage/Stage.h"
#include "tests/input/dispatch/MovieInputFixture.h"

namespace {

// Two overlapping 100 x 100 sprites: "low" at (0, 0) and "high" at (50, 50) above it,
// each holding one shape; "masked" at (120, 0) is masked by a 20 x 20 shape.
std::vector<uint8_t> OverlapMovie() {
    return MovieInputBytes([](TestSwf::TagStream& tags) {
        tags.DefineShape(1, {0, Px(100), 0, Px(100)}, {255, 0, 0, 255});
        tags.DefineShape(2, {0, Px(20), 0, Px(20)}, {0, 0, 0, 255});
        TestSwf::TagStream body;
        body.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1});
        body.ShowFrame();
        body.End();
        tags.DefineSprite(3, body);
        tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 3, .name = "low"});
        tags.PlaceObject2(TestSwf::Place{.depth = 2, .characterId = 3,
                                         .matrix = TestSwf::Matrix{.translateX = Px(50), .translateY = Px(50)},
                                         .name = "high"});
        // A clipping layer over depths 4 and 5: only its 20 x 20 corner shows them.
        tags.PlaceObject2(TestSwf::Place{.depth = 3, .characterId = 2,
                                         .matrix = TestSwf::Matrix{.translateX = Px(120)},
                                         .clipDepth = 5});
        tags.PlaceObject2(TestSwf::Place{.depth = 4, .characterId = 3,
                                         .matrix = TestSwf::Matrix{.translateX = Px(120)}, .name = "masked"});
    });
}

class MovieTargets : public MovieInput {
protected:
    DisplayObject* Named(const char16_t* name) {
        MovieClip* root = app->Player()->GetRootClip();
        for (DisplayObject* child : root->Children())
            if (child && child->name && *child->name == name) return child;
        return nullptr;
    }
    Stage* TheStage() { return Runtime().stage; }
    static DisplayPoint At(double x, double y) { return DisplayPoint{x * 20, y * 20}; }
};

TEST_F(MovieTargets, TheTopmostOverlappingClipTakesThePointer) {
    Start(OverlapMovie());
    DisplayObject* low = Named(u"low");
    DisplayObject* high = Named(u"high");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    struct Case {
        const char* what;
        DisplayPoint point;
        DisplayObject* expected;
    } cases[] = {
        {"only low", At(10, 10), low},
        {"both, high on top", At(75, 75), high},
        {"only high", At(140, 140), high},
        {"empty space", At(10, 190), nullptr},
        {"masked clip inside the layer", At(130, 10), Named(u"masked")},
        {"masked clip outside the layer", At(180, 80), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The AVM2 search answers the sprite that holds the hit shape, null for nothing.
        EXPECT_EQ(PointerTargets::FindPointerTargetFrom(TheStage(), c.point), c.expected);
    }

    high->SetVisible(false);
    EXPECT_EQ(PointerTargets::FindPointerTargetFrom(TheStage(), At(75, 75)), low) << "an invisible clip is passed over";
    high->SetVisible(true);
    high->mouseEnabled = 0;
    EXPECT_EQ(PointerTargets::FindPointerTargetFrom(TheStage(), At(75, 75)), low)
        << "a mouse-disabled clip lets the pointer through to what lies below";
}

TEST_F(MovieTargets, ObjectsUnderAPointAreListedFromTheBottom) {
    Start(OverlapMovie());
    const std::vector<DisplayObject*> under = PointerTargets::GetObjectsUnderPoint(TheStage(), At(75, 75));
    ASSERT_EQ(under.size(), 2u);
    EXPECT_EQ(under[0]->GetParent(), Named(u"low"));
    EXPECT_EQ(under[1]->GetParent(), Named(u"high"));
    EXPECT_TRUE(PointerTargets::GetObjectsUnderPoint(TheStage(), At(10, 190)).empty());
    EXPECT_TRUE(PointerTargets::GetObjectsUnderPoint(TheStage(), At(180, 80)).empty()) << "clipped out";
}

TEST_F(MovieTargets, TheAvm1SearchAnswersOnlyButtonLikeClips) {
    Start(OverlapMovie());
    DisplayObject* low = Named(u"low");
    auto onlyLow = [low](DisplayObject& clip) { return &clip == low; };
    EXPECT_EQ(PointerTargets::FindAvm1ButtonUnderPoint(TheStage(), At(10, 10), onlyLow), low);
    EXPECT_EQ(PointerTargets::FindAvm1ButtonUnderPoint(TheStage(), At(140, 140), onlyLow), nullptr);
    // Without button handlers the runtime's answer is the stage.
    EXPECT_EQ(Runtime().ResolvePointerTargetAtPoint(At(10, 10)), TheStage());
}

}  // namespace

// A backward goto that keeps an object whose character a move swapped: the goto must
// still leave what forward play leaves. Two timelines: a swap followed by a later move
// (the kept object must not keep the later frame's properties), and a swap, removal and
// fresh placement of the old character in one frame (the kept object must end up showing
// the placed character). Checked from every start frame to every earlier frame, under
// both rules, with the frames' record order and without it.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/display/goto/GotoFixtures.h"

namespace {

using namespace GotoTest;
using TestSwf::Place;
using TestSwf::TagCode::PlaceObject3;

using Tree = std::vector<ChildRecord>;

TestSwf::Matrix Shifted(int32_t tx, int32_t ty) { return TestSwf::Matrix::Translate(tx, ty); }

TestSwf::ColorTransform Tinted(int32_t alpha) {
    TestSwf::ColorTransform c;
    c.hasMult = true;
    c.mult[3] = alpha;
    return c;
}

// f0 places ShapeC; f1 swaps it to ShapeA with a ratio and a blend mode and nothing else;
// f2 moves it far away, tints, resets the blend mode and hides it; f3 is empty.
TestSwf::SwfBuilder SwapThenLaterMove() {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(ShapeA, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DefineShape(ShapeC, {0, 300, 0, 50}, {0, 0, 255, 255});
    tags.PlaceObject2(Place{.depth = 1, .characterId = ShapeC, .matrix = Shifted(100, 40), .clipDepth = 7});
    tags.ShowFrame();
    TestSwf::PlaceExtras blend;
    blend.blendMode = 7;
    tags.Add(PlaceObject3, TestSwf::PlaceObject3Body(Place{.depth = 1, .move = true, .characterId = ShapeA,
                                                           .ratio = 3000},
                                                     blend));
    tags.ShowFrame();
    TestSwf::PlaceExtras hide;
    hide.blendMode = 0;
    hide.visible = 0;
    tags.Add(PlaceObject3, TestSwf::PlaceObject3Body(Place{.depth = 1, .move = true, .matrix = Shifted(-32768, 0),
                                                           .colorTransform = Tinted(64)},
                                                     hide));
    tags.ShowFrame();
    tags.ShowFrame();
    tags.End();
    return builder;
}

// f0 places ShapeA at depth 1; f1 places ShapeB at depth 2; f2 swaps depth 2 to ShapeC,
// removes it and places ShapeA there; f3 moves depth 2; f4 is empty.
TestSwf::SwfBuilder SwapRemovePlaceInOneFrame() {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(ShapeA, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DefineShape(ShapeB, {0, 100, 0, 100}, {0, 255, 0, 255});
    tags.DefineShape(ShapeC, {0, 300, 0, 50}, {0, 0, 255, 255});
    tags.PlaceObject2(Place{.depth = 1, .characterId = ShapeA, .matrix = Shifted(10, 10)});
    tags.ShowFrame();
    tags.PlaceObject2(Place{.depth = 2, .characterId = ShapeB, .matrix = Shifted(20, 20),
                            .colorTransform = Tinted(128), .ratio = 3000, .clipDepth = 6});
    tags.ShowFrame();
    tags.PlaceObject2(Place{.depth = 2, .move = true, .characterId = ShapeC, .matrix = Shifted(30, 30)});
    tags.RemoveObject2(2);
    tags.PlaceObject2(Place{.depth = 2, .characterId = ShapeA, .matrix = Shifted(-32768, 0)});
    tags.ShowFrame();
    tags.PlaceObject2(Place{.depth = 2, .move = true, .matrix = Shifted(500, 60)});
    tags.ShowFrame();
    tags.ShowFrame();
    tags.End();
    return builder;
}

// The same frames without their record order: entering a frame then walks the place
// commands alone.
std::shared_ptr<SwfTimeline> WithoutRecordOrder(const SwfTimeline& timeline) {
    auto copy = std::make_shared<SwfTimeline>();
    for (const auto& frame : timeline.frames) {
        auto unordered = std::make_shared<SwfFrame>(*frame);
        unordered->order.clear();
        copy->frames.push_back(std::move(unordered));
    }
    return copy;
}

struct SwapCase {
    const char* name;
    std::function<TestSwf::SwfBuilder()> build;
    bool avm1;
    bool recordOrder;
};

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class BackwardGotoOverASwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(BackwardGotoOverASwap, LeavesTheChildrenForwardPlayLeavesFromEveryLaterFrame) {
    const SwapCase& c = GetParam();
    const std::shared_ptr<SwfMovie> movie = ParseMovie(c.build());
    ASSERT_TRUE(movie && movie->mainTimeline);
    const std::shared_ptr<SwfTimeline> timeline =
        c.recordOrder ? movie->mainTimeline : WithoutRecordOrder(*movie->mainTimeline);
    const int frames = int(timeline->frames.size());
    auto* host = GcNew<GotoHost>(movie);
    host->avm1Rules = c.avm1;

    MovieClip* reference = NamedClip(host, "reference", timeline);
    std::vector<Tree> played;
    for (int f = 0; f < frames; ++f) {
        reference->RunOwnTimeline();
        played.push_back(Record(reference));
    }

    for (int start = 1; start < frames; ++start) {
        for (int target = 0; target < start; ++target) {
            MovieClip* clip = NamedClip(host, "goto", timeline);
            clip->GotoFrame(start, true);
            ASSERT_EQ(Record(clip), played[size_t(start)]) << "forward to " << start;
            clip->GotoFrame(target, true);
            EXPECT_EQ(Record(clip), played[size_t(target)]) << "from " << start << " back to " << target;
        }
        host->log.clear();
    }
}

const SwapCase kSwapCases[] = {
    {"SwapThenLaterMoveAvm1", SwapThenLaterMove, true, true},
    {"SwapThenLaterMoveOther", SwapThenLaterMove, false, true},
    {"SwapThenLaterMoveAvm1Unordered", SwapThenLaterMove, true, false},
    {"SwapThenLaterMoveOtherUnordered", SwapThenLaterMove, false, false},
    {"SwapRemovePlaceAvm1", SwapRemovePlaceInOneFrame, true, true},
    {"SwapRemovePlaceOther", SwapRemovePlaceInOneFrame, false, true},
    {"SwapRemovePlaceAvm1Unordered", SwapRemovePlaceInOneFrame, true, false},
    {"SwapRemovePlaceOtherUnordered", SwapRemovePlaceInOneFrame, false, false},
};

INSTANTIATE_TEST_SUITE_P(Timelines, BackwardGotoOverASwap, ::testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A rewind runs the placement at the frame before the target again, also for a kept
// object whose character a later move swapped, so it uses up a generated instance number
// either way.
TEST(BackwardGotoOverASwap, UsesUpTheInstanceNumberOfTheKeptObjectsPlacement) {
    constexpr uint16_t Shape = 5;
    constexpr uint16_t OtherShape = 6;
    for (const bool swapped : {false, true}) {
        auto timeline = Frames(3);
        FrameOf(timeline, 0).AddPlaceCommand(PlaceAt(1, Shape));
        auto move = MoveTo(1, 40, 0);
        if (swapped) {
            move->hasCharacter = true;
            move->characterId = OtherShape;
        }
        FrameOf(timeline, 1).AddPlaceCommand(move);
        FrameOf(timeline, 2).AddPlaceCommand(MoveTo(1, 80, 0));
        auto* host = GcNew<GotoHost>();
        host->namedCharacters = {Shape};
        MovieClip* root = NamedClip(host, "root", timeline);
        root->GotoFrame(2, true);
        DisplayObject* child = root->GetChildAtDepth(1);
        const int before = host->skippedInstanceNumbers;
        root->GotoFrame(1, true);
        EXPECT_EQ(root->GetChildAtDepth(1), child) << "swapped " << swapped;
        EXPECT_EQ(host->skippedInstanceNumbers, before + 1) << "swapped " << swapped;
    }
}

}  // namespace

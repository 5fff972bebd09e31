// Timelines written as SWF files, parsed, and played frame by frame through the
// placement step: the children they build and change.

#include <gtest/gtest.h>

#include "tests/display/placement/PlacementFixtures.h"
#include "tests/support/swfwriter/PlaceWriter.h"

namespace {

using namespace PlacementTest;
using TestSwf::Place;
using TestSwf::TagCode::PlaceObject3;

constexpr uint16_t Square = 1;
constexpr uint16_t Disc = 2;
constexpr uint16_t Sprite = 10;

TestSwf::Matrix Translate(int32_t x, int32_t y) {
    TestSwf::Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

// Frame 0: Square at depth 1 (named "a", at 100,200) and Disc at depth 3 (half red,
// ratio 7, clipping to depth 5). Frame 1: depth 1 moves to 300,40. Frame 2: depth 3 is
// removed and the sprite placed at depth 2 with a name and an onClipEvent(load).
// Frame 3: a fresh Disc replaces the Square at depth 1.
TestSwf::SwfBuilder ThreeLayerMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DefineShape(Disc, {0, 100, 0, 100}, {0, 0, 255, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.ShowFrame().End();
    tags.DefineSprite(Sprite, spriteBody);

    tags.PlaceObject2(Place{.depth = 1, .characterId = Square, .matrix = Translate(100, 200), .name = "a"});
    TestSwf::ColorTransform halfRed;
    halfRed.hasMult = true;
    halfRed.mult[0] = 128;
    tags.PlaceObject2(Place{.depth = 3, .characterId = Disc, .colorTransform = halfRed, .ratio = 7, .clipDepth = 5});
    tags.ShowFrame();

    tags.PlaceObject2(Place{.depth = 1, .move = true, .matrix = Translate(300, 40)});
    tags.ShowFrame();

    tags.RemoveObject2(3);
    TestSwf::ClipActions onLoad;
    onLoad.allEventFlags = SwfClipEventFlags::Load;
    onLoad.records.push_back({.eventFlags = SwfClipEventFlags::Load, .actions = {0x07, 0x00}});
    tags.Add(TestSwf::TagCode::PlaceObject2,
             TestSwf::PlaceObject2Body(Place{.depth = 2, .characterId = Sprite, .name = "clip"}, onLoad));
    tags.ShowFrame();

    tags.RemoveObject2(1);
    tags.PlaceObject2(Place{.depth = 1, .characterId = Disc});
    tags.ShowFrame();
    tags.End();
    return builder;
}

TEST(TimelinePlacement, PlacesMovesRemovesAndReplacesChildrenFrameByFrame) {
    auto movie = ParseMovie(ThreeLayerMovie());
    ASSERT_TRUE(movie && movie->mainTimeline);
    ASSERT_EQ(movie->mainTimeline->frames.size(), 4u);
    auto* host = GcNew<FullHost>(movie);
    auto* root = GcNew<MovieClip>(host, movie->mainTimeline);

    PlayPlaceCommands(root, 0);
    ASSERT_EQ(DepthsOf(*root), (std::vector<int32_t>{1, 3}));
    DisplayObject* square = root->GetChildAtDepth(1);
    DisplayObject* disc = root->GetChildAtDepth(3);
    EXPECT_EQ(square->characterId, Square);
    EXPECT_EQ(square->GetMatrix(), Translation(100, 200));
    EXPECT_EQ(square->GetName(), std::u16string(u"a"));
    EXPECT_TRUE(square->nameFromTimeline);
    EXPECT_TRUE(square->createdByTimeline);
    EXPECT_EQ(square->clipDepth, 0);
    EXPECT_EQ(disc->characterId, Disc);
    EXPECT_EQ(disc->GetColorTransform().redMultiplier, 0.5f);
    EXPECT_EQ(disc->GetColorTransform().greenMultiplier, 1.0f);
    EXPECT_EQ(disc->ratio, 7);
    EXPECT_EQ(disc->clipDepth, 5);
    EXPECT_FALSE(disc->nameFromTimeline);
    EXPECT_FALSE(disc->GetName().has_value());

    PlayPlaceCommands(root, 1);
    EXPECT_EQ(root->GetChildAtDepth(1), square) << "a move keeps the object";
    EXPECT_EQ(square->GetMatrix(), Translation(300, 40));
    EXPECT_EQ(square->GetName(), std::u16string(u"a"));

    PlayPlaceCommands(root, 2);
    ASSERT_EQ(DepthsOf(*root), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(static_cast<Leaf*>(disc)->removedCount, 1);
    EXPECT_EQ(disc->GetParent(), nullptr);
    MovieClip* clip = root->GetChildAtDepth(2)->AsMovieClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetName(), std::u16string(u"clip"));
    EXPECT_EQ(clip->GetOwner(), host);
    EXPECT_EQ(clip->clipEventMask, SwfClipEventFlags::Load);
    ASSERT_EQ(clip->clipActions.size(), 1u);
    EXPECT_EQ(clip->clipActions[0]->eventFlags, SwfClipEventFlags::Load);

    PlayPlaceCommands(root, 3);
    DisplayObject* replacement = root->GetChildAtDepth(1);
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, square);
    EXPECT_EQ(replacement->characterId, Disc);
    EXPECT_EQ(replacement->GetMatrix(), SwfMatrix{}) << "a new placement without a matrix starts from identity";
    EXPECT_FALSE(replacement->GetName().has_value());
    EXPECT_EQ(static_cast<Leaf*>(square)->removedCount, 1);
    EXPECT_TRUE(host->warnings.empty());
}

TEST(TimelinePlacement, APlacedClipRunsTheChildPlacedStepsInOrder) {
    auto movie = ParseMovie(ThreeLayerMovie());
    auto* host = GcNew<FullHost>(movie);
    auto* root = GcNew<MovieClip>(host, movie->mainTimeline);
    PlayPlaceCommands(root, 0);
    host->log.clear();
    PlayPlaceCommands(root, 1);
    EXPECT_TRUE(host->log.empty()) << "a move creates nothing and tells nobody";

    PlayPlaceCommands(root, 2);
    const std::vector<std::string> expected = {
        "OnTimelineChildRemoved frame=-1", "Leaf.OnRemoved keep=0",
        "InstantiateFrom 10",             "BindTimelineChild MovieClip",
        "OnTimelineChildAdded",           "RaiseClipEvent 512",
        "RaiseClipEvent 262144",          "RaiseClipEvent 1",
        "InitializeImmediately",
    };
    EXPECT_EQ(host->log, expected);
}

TEST(TimelinePlacement, APlaceObject3CarriesFiltersBlendCacheVisibilityAndBackground) {
    TestSwf::SwfBuilder builder;
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::PlaceExtras extras;
    extras.filters = std::vector<TestSwf::Filter>{TestSwf::Filter{.id = 1, .blurX = 0x40000, .blurY = 0x40000}};
    extras.blendMode = 3;
    extras.cacheAsBitmap = std::optional<uint8_t>(1);
    extras.visible = 0;
    extras.background = TestSwf::Rgba{0x11, 0x22, 0x33, 0xFF};
    tags.Add(PlaceObject3, TestSwf::PlaceObject3Body(Place{.depth = 4, .characterId = Square}, extras));
    tags.ShowFrame();
    // A move whose background has alpha 0 clears the background and leaves the rest.
    TestSwf::PlaceExtras clear;
    clear.background = TestSwf::Rgba{0x11, 0x22, 0x33, 0x00};
    tags.Add(PlaceObject3, TestSwf::PlaceObject3Body(Place{.depth = 4, .move = true}, clear));
    tags.ShowFrame();
    tags.End();
    auto movie = ParseMovie(builder);
    auto* root = GcNew<MovieClip>(GcNew<FullHost>(movie), movie->mainTimeline);

    PlayPlaceCommands(root, 0);
    DisplayObject* child = root->GetChildAtDepth(4);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->filters.size(), 1u);
    ASSERT_NE(child->filters[0]->filter, nullptr);
    EXPECT_EQ(child->blendMode, 3);
    EXPECT_EQ(child->cacheAsBitmap, 1);
    EXPECT_FALSE(child->IsVisible());
    EXPECT_TRUE(child->hasOpaqueBackground);
    EXPECT_EQ(child->opaqueBackground, 0xFF332211u);  // red in the lowest byte

    PlayPlaceCommands(root, 1);
    EXPECT_FALSE(child->hasOpaqueBackground);
    EXPECT_EQ(child->filters.size(), 1u);
    EXPECT_EQ(child->blendMode, 3);
    EXPECT_FALSE(child->IsVisible());
}

}  // namespace

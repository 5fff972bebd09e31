#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "player/controller/SWFPlayer.h"
#include "tests/player/controller/PlayerFixtures.h"

namespace {

TEST(ResolutionPercent, NormalisesToTheSettingsSteps) {
    const struct {
        int32_t in;
        int32_t out;
    } cases[] = {{49, 50}, {-7, 50}, {50, 50}, {77, 77}, {100, 100}, {101, 100}, {102, 100},
                 {103, 105}, {104, 105}, {398, 400}, {400, 400}, {1000, 400}};
    for (const auto& c : cases) EXPECT_EQ(SWFPlayer::NormalizeResolutionPercent(c.in), c.out) << c.in;
}

TEST(ResolutionPercent, StepsTowardsTheDirectionGiven) {
    const struct {
        int32_t value;
        int32_t direction;
        int32_t out;
    } cases[] = {{105, 1, 105}, {106, 1, 110}, {109, -1, 105}, {101, 0, 100}, {103, 0, 105},
                 {40, 1, 50},   {90, -1, 90},  {399, 1, 400},  {1000, -1, 400}, {101, -1, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(StepResolutionPercent(c.value, c.direction), c.out) << c.value << " " << c.direction;
}

TEST(NextPowerOfTwo, AnswersTheSmallestPowerNotBelow) {
    const struct {
        int32_t in;
        int32_t out;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1 << 30, 1 << 30}, {2147483647, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;
}

// Answers fixed drawn bounds for any object.
// Bounds as left, top, right, bottom.
struct PixelBounds {
    float left, top, right, bottom;
};

class BoundsRenderer : public PlayerTest::NullRenderer {
public:
    explicit BoundsRenderer(std::optional<PixelBounds> answer) : answer_(answer) {}
    bool QueryBounds(DisplayObject*, const Matrix4x4&, Rendering::FilterRect& bounds) override {
        if (!answer_) return false;
        bounds = {answer_->left, answer_->top, answer_->right - answer_->left, answer_->bottom - answer_->top};
        return true;
    }

private:
    std::optional<PixelBounds> answer_;
};

class DrawRegionSearch : public PlayerTest::PlayerFixture {
protected:
    void Answer(std::optional<PixelBounds> bounds) { player.renderer = std::make_unique<BoundsRenderer>(bounds); }
};

TEST_F(DrawRegionSearch, CoversTheGrownBoundsWithPowerOfTwoEdges) {
    Answer(PixelBounds{10, 10, 30, 30});
    DrawRegion region;
    ASSERT_TRUE(player.FindDrawRegion(256, 256, nullptr, region));
    EXPECT_EQ(region.x, 6);
    EXPECT_EQ(region.y, 6);
    EXPECT_EQ(region.width, 64);
    EXPECT_EQ(region.height, 64);
}

TEST_F(DrawRegionSearch, KeepsTheRegionInsideTheSurface) {
    Answer(PixelBounds{990, 500, 1000, 520});
    DrawRegion region;
    ASSERT_TRUE(player.FindDrawRegion(1000, 600, nullptr, region));
    EXPECT_EQ(region.width, 64);
    EXPECT_EQ(region.x, 1000 - 64);
    EXPECT_EQ(region.y, 496);
}

TEST_F(DrawRegionSearch, DeclinesWhereDrawingWholeIsAsCheap) {
    DrawRegion region;
    Answer(PixelBounds{10, 10, 30, 30});
    EXPECT_FALSE(player.FindDrawRegion(255, 257, nullptr, region));  // 65535 pixels
    Answer(std::nullopt);
    EXPECT_FALSE(player.FindDrawRegion(512, 512, nullptr, region));
    Answer(PixelBounds{0, 0, 300, 300});
    EXPECT_FALSE(player.FindDrawRegion(512, 512, nullptr, region));  // 512 * 512 < 2 * 512 * 512
    Answer(PixelBounds{-100, -100, -50, -50});
    EXPECT_FALSE(player.FindDrawRegion(512, 512, nullptr, region));
    Answer(PixelBounds{NAN, 0, 10, 10});
    EXPECT_FALSE(player.FindDrawRegion(512, 512, nullptr, region));
    player.renderer.reset();
    EXPECT_FALSE(player.FindDrawRegion(512, 512, nullptr, region));
}

TEST(SampleCount, FollowsTheQualitySetting) {
    SWFPlayer player(nullptr, nullptr, {});
    const struct {
        int32_t quality;
        int32_t samples;
        int32_t out;
    } cases[] = {{0, 8, 1}, {1, 8, 2}, {1, 1, 1}, {2, 8, 8}, {4, 4, 4}};
    for (const auto& c : cases) {
        player.quality = c.quality;
        EXPECT_EQ(player.ClampSampleCount(c.samples), c.out);
    }
    player.quality = 4;
    EXPECT_EQ(player.GetSampleCount(), 4);
    player.quality = 0;
    EXPECT_EQ(player.GetSampleCount(), 1);
}

TEST(ResolutionSetters, StoreTheNormalisedPercentAndForceTheNextPass) {
    SWFPlayer player(nullptr, nullptr, {});
    player.renderScale = 1.0f;
    player.SetResolutionPercent(104);
    EXPECT_EQ(player.resolutionPercent, 105);
    EXPECT_TRUE(std::isnan(player.renderScale));
    player.renderScale = 1.0f;
    player.SetResolutionAuto(false);
    EXPECT_FALSE(player.resolutionAuto);
    EXPECT_TRUE(std::isnan(player.renderScale));
}

TEST(DrawTargets, ReleaseFromTheLastEntryToTheFirst) {
    SWFPlayer player(nullptr, nullptr, {});
    std::vector<int> destroyed;
    for (int i = 0; i < 3; ++i) player.drawTargets.push_back(DrawTargetEntry{1, 1, nullptr, [&destroyed, i] { destroyed.push_back(i); }});
    player.RemoveDrawTargetEntry(1);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    ASSERT_EQ(player.drawTargets.size(), 2u);
    player.RemoveDrawTargetEntry(7);
    player.drawCommandBuffer = std::make_shared<int>(1);
    player.ReleaseDrawTargets();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(player.drawTargets.empty());
    EXPECT_EQ(player.drawCommandBuffer, nullptr);
}

TEST(OutputSize, ComesFromTheWindowWithoutCameraOrReplay) {
    SWFPlayer player(nullptr, nullptr, {});
    const SWFPlayer::OutputSize headless = player.GetOutputSize();
    EXPECT_EQ(headless.width, 1);
    EXPECT_EQ(headless.height, 1);
    PlayerTest::RecordingShell shell;
    shell.windowSize = {640, 480};
    player.SetShell(&shell);
    EXPECT_EQ(player.GetOutputSize().width, 640);
    const SWFPlayer::WindowPoint point = player.WindowToStagePoint(10, 30);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 450);
    player.SetShell(nullptr);
}

}  // namespace

// The envelope filter alone: point positions at the output rate, ramps, flat steps and
// the per-channel rules of the blocks it is handed.

#include <gtest/gtest.h>

#include <vector>

#include "audio/movie/SwfSoundEnvelopeFilter.h"

namespace {

// Runs `frames` frames of 1.0 through the filter and returns the gains of each frame.
std::vector<std::pair<float, float>> Gains(SwfSoundEnvelopeFilter& filter, int32_t frames) {
    std::vector<float> block(2 * static_cast<size_t>(frames), 1.0f);
    filter.Process(block.data(), static_cast<int32_t>(block.size()), 2);
    std::vector<std::pair<float, float>> gains;
    for (int32_t i = 0; i < frames; ++i) gains.emplace_back(block[2 * static_cast<size_t>(i)], block[2 * static_cast<size_t>(i) + 1]);
    return gains;
}

TEST(SoundEnvelopeFilter, PointsLandOnOutputFramesAndRampBetweenThem) {
    SwfSoundEnvelopeFilter filter;
    const std::vector<SwfSoundEnvelopePoint> points = {{0, 32768, 0}, {44100, 0, 32768}};
    filter.SetEnvelope(&points, 48000);
    const auto gains = Gains(filter, 48010);
    EXPECT_FLOAT_EQ(gains[0].first, 1.0f);
    EXPECT_FLOAT_EQ(gains[0].second, 0.0f);
    EXPECT_FLOAT_EQ(gains[24000].first, 0.5f);
    EXPECT_FLOAT_EQ(gains[24000].second, 0.5f);
    EXPECT_FLOAT_EQ(gains[48005].first, 0.0f);
    EXPECT_FLOAT_EQ(gains[48005].second, 1.0f);
}

TEST(SoundEnvelopeFilter, DecreasingPositionsBecomeAFlatStep) {
    SwfSoundEnvelopeFilter filter;
    const std::vector<SwfSoundEnvelopePoint> points = {{100, 32768, 32768}, {50, 8192, 8192}};
    filter.SetEnvelope(&points, 44100);
    const auto gains = Gains(filter, 200);
    EXPECT_FLOAT_EQ(gains[100].first, 1.0f);
    EXPECT_FLOAT_EQ(gains[101].first, 0.25f);
    EXPECT_FLOAT_EQ(gains[199].second, 0.25f);
}

TEST(SoundEnvelopeFilter, MonoAndWideBlocksTakeTheAverageAndPartialFramesStay) {
    SwfSoundEnvelopeFilter filter;
    const std::vector<SwfSoundEnvelopePoint> points = {{0, 32768, 0}, {1000, 32768, 0}};
    filter.SetEnvelope(&points, 44100);
    std::vector<float> mono(3, 1.0f);
    filter.Process(mono.data(), 3, 1);
    EXPECT_EQ(mono, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    std::vector<float> wide(6 * 2 + 1, 1.0f);
    filter.Process(wide.data(), static_cast<int32_t>(wide.size()), 6);
    EXPECT_EQ(wide, (std::vector<float>{1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1}));
    filter.Reset();
    EXPECT_FALSE(filter.IsEnabled());
    std::vector<float> untouched(4, 1.0f);
    filter.Process(untouched.data(), 4, 2);
    EXPECT_EQ(untouched, std::vector<float>(4, 1.0f));
}

}  // namespace

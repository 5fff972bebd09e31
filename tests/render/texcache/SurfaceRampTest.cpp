// Surfaces under ids of their own, gradient ramps, and disposal.
#include <gtest/gtest.h>

#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"
#include "swf/shape/SwfGradient.h"
#include "tests/render/texcache/TexCacheFixtures.h"

namespace {

using namespace texcache;
using Rendering::SwfTextureCache;

std::shared_ptr<SwfBitmapSurface> NewSurface(int32_t width = 2, int32_t height = 2, uint32_t fill = 0xFF336699u) {
    return std::make_shared<SwfBitmapSurface>(width, height, true, fill);
}

using Surfaces = CacheFixture;

TEST_F(Surfaces, GetIdsFromTheTopDownwardsAndAreFoundBothWays) {
    auto first = NewSurface();
    auto second = NewSurface();
    EXPECT_EQ(cache->RegisterSurface(first), 65534);
    EXPECT_EQ(cache->RegisterSurface(second), 65533);
    EXPECT_EQ(cache->RegisterSurface(first), 65534);
    EXPECT_EQ(cache->RegisterSurface(nullptr), 0);

    EXPECT_TRUE(cache->HasSurface(65534, first.get()));
    EXPECT_FALSE(cache->HasSurface(65534, second.get()));
    EXPECT_FALSE(cache->HasSurface(65534, nullptr));
    EXPECT_FALSE(cache->HasSurface(65532, first.get()));
    EXPECT_TRUE(cache->IsResolved(65533));

    first->IncrementVersion();
    EXPECT_EQ(cache->GetSurfaceVersion(65534), static_cast<int32_t>(first->Version()));
    EXPECT_EQ(cache->GetSurfaceVersion(65532), -1);
    EXPECT_FALSE(cache->IsSurfaceDisposed(65534));

    // The id answers the surface's own texture, with its pixels.
    std::shared_ptr<Gfx::Texture2D> texture = cache->GetTexture(65534);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, first->GetUploadTexture());
    EXPECT_EQ(cache->GetFillTexture(65534), first->GetSourceTexture());
    EXPECT_EQ(texture->GetWidth(), 2);

    second->Dispose();
    EXPECT_TRUE(cache->IsSurfaceDisposed(65533)) << "the registered surface's own flag";
    EXPECT_FALSE(cache->IsSurfaceDisposed(65534));
    EXPECT_FALSE(cache->IsSurfaceDisposed(100)) << "no surface under the id";

    EXPECT_TRUE(cache->UnregisterSurface(first));
    EXPECT_FALSE(cache->UnregisterSurface(first));
    EXPECT_FALSE(cache->UnregisterSurface(NewSurface()));
    EXPECT_FALSE(cache->HasSurface(65534, first.get()));
    EXPECT_EQ(cache->GetSurfaceVersion(65534), -1);
    // High ids are not given out again at once.
    EXPECT_EQ(cache->RegisterSurface(first), 65532);
}

TEST_F(Surfaces, SkipIdsOfMadeTextures) {
    movie->AddCharacter(SolidLossless(65534, 1, 1, Color32{1, 2, 3, 255}));
    ASSERT_NE(cache->GetTexture(65534), nullptr);
    EXPECT_EQ(cache->RegisterSurface(NewSurface()), 65533);
    EXPECT_EQ(cache->GetTexture(65534)->GetName(), "SwfBitmap65534");
}

TEST_F(Surfaces, ReuseFreedIdsFrom32768DownAndRunOutWithZero) {
    std::vector<std::shared_ptr<SwfBitmapSurface>> held;
    for (uint32_t expected = 65534; expected >= 32768; --expected) {
        held.push_back(NewSurface(1, 1));
        ASSERT_EQ(cache->RegisterSurface(held.back()), expected);
    }
    // 32768 was the last one: it comes back once freed.
    ASSERT_TRUE(cache->UnregisterSurface(held.back()));
    auto replacement = NewSurface(1, 1);
    EXPECT_EQ(cache->RegisterSurface(replacement), 32768);
    held.push_back(replacement);

    for (uint32_t expected = 32767; expected >= 1; --expected) {
        held.push_back(NewSurface(1, 1));
        ASSERT_EQ(cache->RegisterSurface(held.back()), expected);
    }
    const uint16_t next = cache->NextSurfaceId();
    EXPECT_EQ(cache->RegisterSurface(NewSurface(1, 1)), 0);
    EXPECT_EQ(cache->NextSurfaceId(), next);
    EXPECT_EQ(cache->SurfaceCount(), 65534u);
}

std::shared_ptr<SwfGradient> Gradient(std::vector<SwfGradientRecord> records, uint8_t interpolation = 0,
                                      uint8_t spread = 0, float focal = 0.0f) {
    auto gradient = std::make_shared<SwfGradient>();
    gradient->records = std::move(records);
    gradient->interpolationMode = interpolation;
    gradient->spreadMode = spread;
    gradient->focalPoint = focal;
    return gradient;
}

using Ramps = CacheFixture;

TEST_F(Ramps, AreSharedByRecordsAndInterpolationButNotBySpreadOrFocus) {
    const std::vector<SwfGradientRecord> records = {{0, SwfPackRgba(255, 0, 0, 255)},
                                                    {255, SwfPackRgba(0, 0, 255, 128)}};
    std::shared_ptr<Gfx::Texture2D> ramp = cache->GetGradientRamp(Gradient(records));
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->GetName(), "SwfGradientRamp");
    EXPECT_EQ(ramp->GetWidth(), 256);
    EXPECT_EQ(ramp->GetHeight(), 1);
    EXPECT_FALSE(ramp->IsReadable());
    const std::vector<Color32> texels = ReadBack(*ramp);
    EXPECT_TRUE(SameColor(texels.front(), Color32{255, 0, 0, 255}));
    EXPECT_TRUE(SameColor(texels.back(), Color32{0, 0, 255, 128}));

    EXPECT_EQ(cache->GetGradientRamp(Gradient(records, 0, 2, 0.5f)), ramp);
    EXPECT_NE(cache->GetGradientRamp(Gradient(records, 1)), ramp);
    auto shifted = records;
    shifted[1].ratio = 200;
    EXPECT_NE(cache->GetGradientRamp(Gradient(shifted)), ramp);
    EXPECT_EQ(cache->RampCount(), 3u);
    EXPECT_EQ(cache->GetGradientRamp(nullptr), Gfx::Texture2D::WhiteTexture());
    EXPECT_EQ(cache->RampCount(), 3u);
}

TEST_F(Ramps, FullTableDropsRampsUnusedInTheLast512Requests) {
    // Ramp i is made at clock i + 1; records differ by ratio and red.
    std::vector<std::shared_ptr<SwfGradient>> gradients;
    std::vector<std::shared_ptr<Gfx::Texture2D>> textures;
    for (uint32_t i = 0; i < 1024; ++i) {
        gradients.push_back(Gradient({{uint8_t(i & 255), SwfPackRgba(uint8_t(i >> 8), 0, 0, 255)}}));
        textures.push_back(cache->GetGradientRamp(gradients.back()));
    }
    // Hits on ramps 0..975 move the clock to 2000; ramp i was last used at 1025 + i.
    for (size_t i = 0; i < 976; ++i) ASSERT_EQ(cache->GetGradientRamp(gradients[i]), textures[i]);
    ASSERT_EQ(cache->RampClock(), 2000u);
    ASSERT_EQ(cache->RampCount(), 1024u);

    cache->GetGradientRamp(Gradient({{1, SwfPackRgba(9, 9, 9, 255)}, {2, 0}}));
    // Kept: last use above 1488, ramps 464..975, plus the new one.
    EXPECT_EQ(cache->RampCount(), 513u);
    EXPECT_EQ(cache->GetGradientRamp(gradients[464]), textures[464]);
    EXPECT_EQ(cache->GetGradientRamp(gradients[975]), textures[975]);
    EXPECT_NE(cache->GetGradientRamp(gradients[463]), textures[463]);
    EXPECT_NE(cache->GetGradientRamp(gradients[1023]), textures[1023]);
}

using Disposal = CacheFixture;

TEST_F(Disposal, ReleasesEverythingAndForgetsFailures) {
    movie->AddCharacter(SolidLossless(3, 2, 2, Color32{10, 20, 30, 255}));
    std::shared_ptr<Gfx::Texture2D> texture = cache->GetTexture(3);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->GetTexture(4), nullptr);
    auto surface = NewSurface();
    ASSERT_EQ(cache->RegisterSurface(surface), 65534);
    cache->GetGradientRamp(Gradient({{0, SwfPackRgba(1, 2, 3, 4)}}));
    const uint64_t clock = cache->RampClock();

    cache->Dispose();
    EXPECT_EQ(cache->TextureCount(), 0u);
    EXPECT_EQ(cache->SurfaceCount(), 0u);
    EXPECT_EQ(cache->RampCount(), 0u);
    EXPECT_FALSE(cache->IsResolved(3));
    EXPECT_FALSE(cache->IsResolved(4));
    EXPECT_FALSE(cache->HasSurface(65534, surface.get()));
    EXPECT_EQ(cache->RampClock(), clock);
    EXPECT_EQ(cache->NextSurfaceId(), 65533);

    // Ids start over: a failed id is tried again, a made one is made anew.
    movie->AddCharacter(SolidLossless(4, 1, 1, Color32{1, 1, 1, 255}));
    EXPECT_NE(cache->GetTexture(4), nullptr);
    std::shared_ptr<Gfx::Texture2D> remade = cache->GetTexture(3);
    ASSERT_NE(remade, nullptr);
    EXPECT_NE(remade, texture);
    // The surface is registered afresh under the next id down.
    EXPECT_EQ(cache->RegisterSurface(surface), 65533);
}

}  // namespace

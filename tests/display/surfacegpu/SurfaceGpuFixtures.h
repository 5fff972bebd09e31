#pragma once
// Shared set-up of the surface GPU tests: a settable clock, a clean tracked list and
// pool per test, and helpers that paint and read render targets directly.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/core/ProcessCounters.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/BitmapTextures.h"
#include "display/bitmap/PixelFormat.h"
#include "display/bitmap/RenderTexturePool.h"
#include "display/bitmap/SurfaceGpuResources.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Graphics.h"
#include "gfx/Texture.h"

namespace SurfaceGpuTest {

constexpr int64_t Second = 1000000000;

inline int64_t clockNow = 0;
inline int64_t TestClock() {
    return clockNow;
}

class GpuSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        clockNow = 100 * Second;
        BitmapSurfaces::SetClockForTesting(&TestClock);
        BitmapSurfaces::ReleaseAllGpu();
        BitmapReadbackStats::Reset();
    }
    void TearDown() override {
        BitmapSurfaces::ReleaseAllGpu();
        BitmapSurfaces::SetClockForTesting(nullptr);
    }
};

inline std::shared_ptr<SwfBitmapSurface> MakeSurface(int w, int h, bool transparent, uint32_t fillArgb) {
    return std::make_shared<SwfBitmapSurface>(w, h, transparent, fillArgb);
}

// Reads a whole render target as stored words (bottom row first).
inline std::vector<uint32_t> ReadTarget(Gfx::RenderTexture& target) {
    std::vector<uint32_t> words(size_t(target.GetWidth()) * size_t(target.GetHeight()));
    EXPECT_TRUE(
        target.ReadPixels(0, 0, target.GetWidth(), target.GetHeight(), reinterpret_cast<uint8_t*>(words.data())));
    return words;
}

// Reads any texture by blitting it into a scratch target of its size.
inline std::vector<uint32_t> ReadTexture(Gfx::Texture& texture) {
    Gfx::RenderTexture scratch(texture.GetWidth(), texture.GetHeight(), 0);
    scratch.Create();
    Gfx::Graphics::Blit(&texture, &scratch);
    return ReadTarget(scratch);
}

// Writes stored words (bottom row first) into a render target, as a GPU draw would.
inline void PaintTarget(Gfx::RenderTexture& target, const std::vector<uint32_t>& words) {
    Gfx::Texture2D source(target.GetWidth(), target.GetHeight(), Gfx::TextureFormat::RGBA8, false, true);
    source.SetPixels32(reinterpret_cast<const Gfx::Color32*>(words.data()), words.size());
    source.Apply(false, false);
    Gfx::Graphics::Blit(&source, &target);
}

// A recognisable opaque pattern: every stored word differs from its neighbours.
inline std::vector<uint32_t> Pattern(int w, int h, uint8_t alpha = 255) {
    std::vector<uint32_t> words(size_t(w) * size_t(h));
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = PixelFormat::MakeStored(uint8_t(i * 7), uint8_t(i * 13 + 1), uint8_t(i >> 3), alpha);
    }
    return words;
}

// Stored word of script pixel (x, y).
inline size_t Index(const SwfBitmapSurface& s, int x, int y) {
    return size_t(x + int64_t(s.Height() - 1 - y) * s.Width());
}

}  // namespace SurfaceGpuTest

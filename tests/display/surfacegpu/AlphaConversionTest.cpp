// Straight and premultiplied forms of GPU content and the conversions between them.

#include <algorithm>
#include <cmath>

#include "tests/display/surfacegpu/SurfaceGpuFixtures.h"

using namespace SurfaceGpuTest;

namespace {

class AlphaConversion : public GpuSurfaceTest {};

uint8_t Premultiplied(uint8_t c, uint8_t a) {
    return a == 255 ? c : uint8_t((c * a + 127) / 255);
}

// round(min(p / a, 1) x 255), 0 where alpha is 0.
uint8_t Straightened(uint8_t p, uint8_t a) {
    if (a == 0) return 0;
    const double v = std::min(double(p) / a, 1.0) * 255.0;
    return uint8_t(std::floor(v + 0.5));
}

// Every (channel, alpha) pair once: stored row a, column c; green and blue vary too.
std::vector<uint32_t> AllPairs() {
    std::vector<uint32_t> words(256 * 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            words[size_t(a) * 256 + c] =
                PixelFormat::MakeStored(uint8_t(c), uint8_t(255 - c), uint8_t(c / 3), uint8_t(a));
        }
    }
    return words;
}

uint32_t PremultipliedWord(uint32_t w) {
    const uint8_t a = PixelFormat::StoredA(w);
    return PixelFormat::MakeStored(Premultiplied(PixelFormat::StoredR(w), a), Premultiplied(PixelFormat::StoredG(w), a),
                                   Premultiplied(PixelFormat::StoredB(w), a), a);
}

TEST_F(AlphaConversion, PremultipliedDrawsStartFromTableRoundedPremultipliedPixels) {
    auto surface = MakeSurface(256, 256, true, 0);
    const std::vector<uint32_t> straight = AllPairs();
    surface->SetAllPixels(straight);

    std::shared_ptr<Gfx::RenderTexture> target = surface->BeginGpuDrawPremultiplied(false);

    EXPECT_TRUE(surface->IsGpuContentPremultiplied());
    const std::vector<uint32_t> gpu = ReadTarget(*target);
    for (size_t i = 0; i < straight.size(); ++i) {
        ASSERT_EQ(gpu[i], PremultipliedWord(straight[i])) << "alpha " << i / 256 << " channel " << i % 256;
    }
}

TEST_F(AlphaConversion, ReadingPremultipliedContentBackKeepsEveryScriptVisibleValue) {
    auto surface = MakeSurface(256, 256, true, 0);
    const std::vector<uint32_t> straight = AllPairs();
    surface->SetAllPixels(straight);
    std::vector<uint32_t> scriptBefore;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) scriptBefore.push_back(surface->GetPixel32(x, y));
    }

    surface->BeginGpuDrawPremultiplied(false);
    surface->EndGpuDraw();
    surface->SyncFromGpu();

    const std::vector<uint32_t>& back = surface->EnsurePixels();
    for (size_t i = 0; i < straight.size(); ++i) {
        const uint8_t a = PixelFormat::StoredA(straight[i]);
        ASSERT_EQ(PixelFormat::StoredA(back[i]), a);
        if (a == 0) {
            ASSERT_EQ(back[i], 0u);
            continue;
        }
        // The straight value found premultiplies to the same value as the original.
        ASSERT_EQ(PremultipliedWord(back[i]), PremultipliedWord(straight[i])) << "alpha " << int(a);
        if (a == 255) {
            ASSERT_EQ(back[i], straight[i]);
        }
    }
    size_t i = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x, ++i) ASSERT_EQ(surface->GetPixel32(x, y), scriptBefore[i]) << x << "," << y;
    }
}

TEST_F(AlphaConversion, ChangingTheWantedFormConvertsThroughTheDrawTargetAndSwaps) {
    auto surface = MakeSurface(256, 256, true, 0);
    const std::vector<uint32_t> straight = AllPairs();
    PaintTarget(*surface->BeginGpuDraw(false, false), straight);
    surface->EndGpuDraw();
    ASSERT_FALSE(surface->IsGpuContentPremultiplied());
    std::shared_ptr<Gfx::RenderTexture> straightCurrent = surface->Gpu()->currentTarget;

    std::shared_ptr<Gfx::RenderTexture> premultipliedCurrent = surface->BeginGpuDrawPremultiplied(false);
    surface->EndGpuDraw();

    EXPECT_NE(premultipliedCurrent, straightCurrent);
    EXPECT_EQ(surface->Gpu()->currentTarget, premultipliedCurrent);
    EXPECT_EQ(surface->Gpu()->drawTarget, straightCurrent);
    EXPECT_TRUE(surface->IsGpuContentPremultiplied());
    const std::vector<uint32_t> premultiplied = ReadTarget(*premultipliedCurrent);
    for (size_t i = 0; i < straight.size(); ++i) ASSERT_EQ(premultiplied[i], PremultipliedWord(straight[i]));

    // And back to straight.
    surface->BeginGpuDraw(false, false);
    surface->EndGpuDraw();
    EXPECT_FALSE(surface->IsGpuContentPremultiplied());
    const std::vector<uint32_t> back = ReadTarget(*surface->Gpu()->currentTarget);
    for (size_t i = 0; i < straight.size(); ++i) {
        const uint32_t p = premultiplied[i];
        const uint8_t a = PixelFormat::StoredA(p);
        const uint32_t expected = a == 0 ? 0u
                                         : PixelFormat::MakeStored(Straightened(PixelFormat::StoredR(p), a),
                                                                   Straightened(PixelFormat::StoredG(p), a),
                                                                   Straightened(PixelFormat::StoredB(p), a), a);
        ASSERT_EQ(back[i], expected) << i;
    }
}

TEST_F(AlphaConversion, OpaqueSurfacesNeverHoldPremultipliedContent) {
    auto surface = MakeSurface(16, 16, false, 0xFF336699);
    std::shared_ptr<Gfx::RenderTexture> target = surface->BeginGpuDrawPremultiplied(false);
    surface->EndGpuDraw();
    EXPECT_FALSE(surface->IsGpuContentPremultiplied());
    bool premultiplied = true;
    EXPECT_EQ(surface->GetDrawSourceTexture(premultiplied), target);
    EXPECT_FALSE(premultiplied);
    EXPECT_EQ(surface->Gpu()->straightTarget, nullptr);
}

TEST_F(AlphaConversion, PremultipliedContentIsSampledThroughAStraightCopyMadeOncePerVersion) {
    auto surface = MakeSurface(64, 64, true, 0);
    const std::vector<uint32_t> drawn = Pattern(64, 64, 100);
    PaintTarget(*surface->BeginGpuDrawPremultiplied(false), drawn);
    surface->EndGpuDraw();

    bool premultiplied = false;
    EXPECT_EQ(surface->GetDrawSourceTexture(premultiplied), surface->Gpu()->currentTarget);
    EXPECT_TRUE(premultiplied);

    clockNow += 5;
    std::shared_ptr<Gfx::Texture> sampled = surface->GetSourceTexture();
    ASSERT_NE(surface->Gpu()->straightTarget, nullptr);
    EXPECT_EQ(sampled, surface->Gpu()->straightTarget);
    EXPECT_EQ(surface->Gpu()->straightTarget->GetName(), "Vorbelin BitmapData Straight");
    EXPECT_TRUE(surface->IsStraightCopyValid());
    std::vector<uint32_t> expected(drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        const uint32_t p = drawn[i];
        const uint8_t a = PixelFormat::StoredA(p);
        expected[i] =
            PixelFormat::MakeStored(Straightened(PixelFormat::StoredR(p), a), Straightened(PixelFormat::StoredG(p), a),
                                    Straightened(PixelFormat::StoredB(p), a), a);
    }
    EXPECT_EQ(ReadTarget(*surface->Gpu()->straightTarget), expected);

    // Scribbling on the straight copy shows whether a later call converts again.
    PaintTarget(*surface->Gpu()->straightTarget, std::vector<uint32_t>(64 * 64, 7u));
    surface->GetSourceTexture();
    EXPECT_EQ(ReadTarget(*surface->Gpu()->straightTarget)[0], 7u);

    surface->BeginGpuDrawPremultiplied(false);
    surface->EndGpuDraw();
    EXPECT_FALSE(surface->IsStraightCopyValid());
    surface->GetSourceTexture();
    EXPECT_EQ(ReadTarget(*surface->Gpu()->straightTarget), expected);
}

TEST_F(AlphaConversion, RegionTransfersPremultiplyOutAndUnpremultiplyBackIn) {
    auto surface = MakeSurface(256, 256, true, 0);
    surface->SetAllPixels(AllPairs());
    // Script rows 10..13 (stored rows 242..245), columns 20..51.
    const int x = 20, y = 10, w = 32, h = 4;
    Gfx::Texture2D region(w, h, Gfx::TextureFormat::RGBA8, false, true);
    surface->UploadRegionToTexture(x, y, w, h, region, true);

    const std::vector<Gfx::Color32> texels = region.GetPixels32();
    const std::vector<uint32_t>& words = surface->EnsurePixels();
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const uint32_t original = words[size_t(256 - (y + h) + i) * 256 + size_t(x + j)];
            const Gfx::Color32 t = texels[size_t(i) * w + j];
            ASSERT_EQ(PixelFormat::MakeStored(t.r, t.g, t.b, t.a), PremultipliedWord(original)) << i << "," << j;
        }
    }

    auto copy = MakeSurface(256, 256, true, 0);
    const uint32_t version = copy->Version();
    copy->WriteRegionFromTexture(x, y, w, h, region, true);
    EXPECT_EQ(copy->Version(), version + 1);
    EXPECT_TRUE(copy->IsUploadStale());
    for (int sy = y; sy < y + h; ++sy) {
        for (int sx = x; sx < x + w; ++sx)
            ASSERT_EQ(copy->GetPixel32(sx, sy), surface->GetPixel32(sx, sy)) << sx << "," << sy;
    }
    EXPECT_EQ(copy->GetPixel32(x - 1, y), 0u);

    // Rectangles that leave the surface change nothing.
    copy->WriteRegionFromTexture(250, 0, w, h, region, true);
    copy->WriteRegionFromTexture(-1, 0, w, h, region, true);
    EXPECT_EQ(copy->Version(), version + 1);
}

}  // namespace

// Upload textures of oversized surfaces, snapshots and the texture registries.

#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/TextureRegistry.h"
#include "tests/display/surfacegpu/SurfaceGpuFixtures.h"

using namespace SurfaceGpuTest;

namespace {

class Textures : public GpuSurfaceTest {};

// A distinct word for every script pixel: its coordinates.
uint32_t CoordinateWord(int x, int y) {
    return PixelFormat::MakeStored(uint8_t(x), uint8_t(x >> 8), uint8_t(y), 255);
}

std::shared_ptr<SwfBitmapSurface> CoordinateSurface(int w, int h) {
    std::vector<uint32_t> words(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) words[size_t(x) + size_t(h - 1 - y) * w] = CoordinateWord(x, y);
    }
    return SwfBitmapSurface::FromPixels(w, h, words, true);
}

TEST_F(Textures, OversizedSurfacesUploadEverySecondPixelOfEverySecondRow) {
    ASSERT_EQ(BitmapLimits::MaxTextureSize(), 4096) << "the graphics device must not be started in this program";
    auto surface = CoordinateSurface(8000, 100);
    ASSERT_TRUE(surface->IsOversized());

    std::shared_ptr<Gfx::Texture2D> upload = surface->GetUploadTexture();

    ASSERT_EQ(upload->GetWidth(), 4000);
    ASSERT_EQ(upload->GetHeight(), 50);
    EXPECT_EQ(TextureRegistry::LogicalWidth(upload.get()), 8000);
    EXPECT_EQ(TextureRegistry::LogicalHeight(upload.get()), 100);
    const std::vector<uint32_t> texels = ReadTexture(*upload);
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 4000; j += 7) {
            // Stored row i of the texture is script row 2 x (49 - i): row 0 of the script on top.
            ASSERT_EQ(texels[size_t(i) * 4000 + j], CoordinateWord(2 * j, 2 * (49 - i))) << i << "," << j;
        }
    }
}

TEST_F(Textures, ReducedSizesRoundUpAndTheLastPixelsAreClampedToTheEdges) {
    auto surface = CoordinateSurface(4097, 3);  // factor 2: 2049 x 2
    const std::vector<uint32_t>& reduced = surface->DownsampledPixels();
    ASSERT_EQ(reduced.size(), 2049u * 2u);
    // Top reduced row (stored last) is script row 0, bottom one script row 2.
    EXPECT_EQ(reduced[2049 + 2048], CoordinateWord(4096, 0));
    EXPECT_EQ(reduced[0], CoordinateWord(0, 2));

    auto tall = CoordinateSurface(2, 12289);  // factor 4: 1 x 3073; row 3072 x 4 is clamped to 12288
    const std::vector<uint32_t>& column = tall->DownsampledPixels();
    ASSERT_EQ(column.size(), 3073u);
    EXPECT_EQ(column[0], CoordinateWord(0, 12288));
    EXPECT_EQ(column[3072], CoordinateWord(0, 0));
}

TEST_F(Textures, UnregisteredTexturesAnswerTheirOwnSizeAndNullAnswersZero) {
    auto texture = std::make_shared<Gfx::Texture2D>(12, 34, Gfx::TextureFormat::RGBA8, false, true);
    EXPECT_EQ(TextureRegistry::LogicalWidth(texture.get()), 12);
    EXPECT_EQ(TextureRegistry::LogicalHeight(texture.get()), 34);
    EXPECT_EQ(TextureRegistry::LogicalWidth(nullptr), 0);
    EXPECT_EQ(TextureRegistry::LogicalHeight(nullptr), 0);
}

TEST_F(Textures, SnapshotsHoldTheCurrentPixelsAndLeadBackToTheirSurface) {
    auto surface = CoordinateSurface(64, 16);
    PaintTarget(*surface->BeginGpuDraw(false, false), Pattern(64, 16));
    surface->EndGpuDraw();

    std::shared_ptr<Gfx::Texture2D> snapshot = surface->MakeTextureSnapshot();

    EXPECT_EQ(ReadTexture(*snapshot), Pattern(64, 16));
    EXPECT_EQ(SwfBitmapSurface::FindSnapshotSurface(snapshot.get()), surface);
    EXPECT_EQ(TextureRegistry::LogicalWidth(snapshot.get()), 64);

    // A surface made from the snapshot copies the full pixels of the original.
    auto copy = SwfBitmapSurface::FromTexture(snapshot, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->EnsurePixels(), Pattern(64, 16));

    // The registry keeps the surface alive while the snapshot lives.
    std::weak_ptr<SwfBitmapSurface> weak = surface;
    surface.reset();
    EXPECT_FALSE(weak.expired());
    const Gfx::Texture2D* address = snapshot.get();
    const size_t entries = TextureSurfaceRegistry::Count();
    snapshot.reset();
    EXPECT_EQ(SwfBitmapSurface::FindSnapshotSurface(address), nullptr);
    EXPECT_EQ(TextureSurfaceRegistry::Count(), entries - 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(Textures, TheUpkeepErasesRegistryEntriesOfDeadTextures) {
    auto surface = CoordinateSurface(8, 8);
    std::shared_ptr<Gfx::Texture2D> kept = surface->MakeTextureSnapshot();
    surface->MakeTextureSnapshot();  // dies at once
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(TextureSurfaceRegistry::Count(), 1u);
    EXPECT_EQ(TextureRegistry::Count(), 1u);
    kept.reset();
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(TextureSurfaceRegistry::Count(), 0u);
    EXPECT_EQ(TextureRegistry::Count(), 0u);
}

}  // namespace

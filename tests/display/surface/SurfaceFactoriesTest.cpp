#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Texture.h"
#include "tests/display/surface/SurfaceTestValues.h"

using namespace SurfaceTest;
using Gfx::Color32;
using Gfx::Texture2D;
using Gfx::TextureFormat;

namespace {

// A readable texture whose texel at (x, y), y from the bottom row, is distinct.
std::shared_ptr<Texture2D> MakeTexture(int w, int h, TextureFormat format) {
    auto texture = std::make_shared<Texture2D>(w, h, format, false, true);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            texture->SetPixel32(x, y, Color32{uint8_t(10 * x + 1), uint8_t(10 * y + 2), uint8_t(x + y + 3),
                                              uint8_t(40 * x + 20 * y + 5)});
        }
    }
    return texture;
}

// The stored word a texel of MakeTexture stands for (RGB textures have no alpha).
uint32_t TexelWord(int x, int y, TextureFormat format) {
    const uint32_t a = format == TextureFormat::RGB8 ? 255 : uint32_t(40 * x + 20 * y + 5) & 0xFF;
    return Stored(10 * x + 1, 10 * y + 2, x + y + 3, a);
}

}  // namespace

TEST(SurfaceFromTexture, NoTextureGivesNoSurface) {
    EXPECT_EQ(SwfBitmapSurface::FromTexture(nullptr, true), nullptr);
}

TEST(SurfaceFromTexture, TransparentSurfacesReadTheTextureWithoutCopyingIt) {
    for (TextureFormat format : {TextureFormat::RGBA8, TextureFormat::ARGB8, TextureFormat::RGB8}) {
        SCOPED_TRACE(int(format));
        auto texture = MakeTexture(3, 2, format);
        auto surface = SwfBitmapSurface::FromTexture(texture, true);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->Width(), 3);
        EXPECT_EQ(surface->Height(), 2);
        EXPECT_EQ(surface->SourceTexture(), texture);
        EXPECT_EQ(surface->Version(), 2u);
        EXPECT_FALSE(surface->HasPendingFill());
        EXPECT_TRUE(surface->IsUploadStale());
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Texture rows run bottom-up like stored rows, so script row 1 - y.
                EXPECT_EQ(surface->ReadStoredPixel(x + y * 3), TexelWord(x, y, format));
                EXPECT_EQ(surface->GetPixel32(x, 1 - y), PixelFormat::RoundTripStored(TexelWord(x, y, format)));
            }
        }
        EXPECT_FALSE(surface->HasPixels()) << "reads of a source-backed surface do not materialise";

        // The first write materialises the texture's pixels and detaches it.
        surface->SetPixel32(0, 0, Argb(255, 9, 9, 9));
        EXPECT_EQ(surface->SourceTexture(), nullptr);
        EXPECT_EQ(surface->ReadStoredPixel(5), TexelWord(2, 1, format));
        EXPECT_EQ(surface->ReadStoredPixel(3), Stored(9, 9, 9, 255));
        EXPECT_EQ(surface->Version(), 3u);
    }
}

TEST(SurfaceFromTexture, OpaqueSurfacesCopyFourChannelTexturesWithAlphaForced) {
    auto texture = MakeTexture(3, 2, TextureFormat::RGBA8);
    auto surface = SwfBitmapSurface::FromTexture(texture, false);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->SourceTexture(), nullptr);
    EXPECT_EQ(surface->Version(), 2u);
    EXPECT_FALSE(surface->HasPendingFill());
    EXPECT_EQ(surface->ReadStoredPixel(4), TexelWord(1, 1, TextureFormat::RGBA8) | 0xFF000000u);
    EXPECT_EQ(surface->GetPixel32(1, 0), PixelFormat::SwapRedBlue(TexelWord(1, 1, TextureFormat::RGBA8)) | 0xFF000000u);

    // An opaque surface may still be backed by a texture without alpha.
    auto rgb = MakeTexture(3, 2, TextureFormat::RGB8);
    auto backed = SwfBitmapSurface::FromTexture(rgb, false);
    EXPECT_EQ(backed->SourceTexture(), rgb);
    EXPECT_EQ(backed->GetPixel32(2, 0), PixelFormat::SwapRedBlue(TexelWord(2, 1, TextureFormat::RGB8)));
}

TEST(SurfaceFromTexture, ATextureWithoutAProcessorCopyGivesABlankSurface) {
    for (bool transparent : {true, false}) {
        auto texture = Texture2D::CreateWithoutCpuCopy(4, 4, TextureFormat::RGBA8, false, true);
        auto surface = SwfBitmapSurface::FromTexture(texture, transparent);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->SourceTexture(), nullptr);
        EXPECT_EQ(surface->Version(), 1u);
        EXPECT_EQ(surface->GetPixel32(1, 1), transparent ? 0u : 0xFF000000u);
    }
}

TEST(SurfaceFromTexture, ATextureThatDropsItsProcessorCopyLaterReadsAsBlank) {
    auto texture = MakeTexture(4, 4, TextureFormat::RGBA8);
    auto surface = SwfBitmapSurface::FromTexture(texture, true);
    EXPECT_EQ(surface->ReadStoredPixel(0), TexelWord(0, 0, TextureFormat::RGBA8));
    // Frees the bytes the surface has read from.
    texture->Apply(false, true);
    EXPECT_EQ(surface->ReadStoredPixel(0), 0u);
    EXPECT_EQ(surface->GetPixel32(3, 3), 0u);
    EXPECT_EQ(surface->SourceTexture(), nullptr);
}

TEST(SourceTextureList, ReleasingATextureMaterialisesOnlyTheSurfacesItBacks) {
    auto first = MakeTexture(2, 2, TextureFormat::RGBA8);
    auto second = MakeTexture(2, 2, TextureFormat::RGBA8);
    auto a = SwfBitmapSurface::FromTexture(first, true);
    auto b = a->Clone();
    auto c = SwfBitmapSurface::FromTexture(second, true);
    EXPECT_EQ(b->SourceTexture(), first) << "a source-backed clone shares the texture";

    SourceTextureList::MaterialiseSurfacesOf(first.get());
    for (const auto& surface : {a, b}) {
        EXPECT_EQ(surface->SourceTexture(), nullptr);
        ASSERT_TRUE(surface->HasPixels());
        EXPECT_EQ(surface->ReadStoredPixel(3), TexelWord(1, 1, TextureFormat::RGBA8));
    }
    EXPECT_EQ(c->SourceTexture(), second);
    EXPECT_FALSE(c->HasPixels());

    // Later, the surface that is still backed is found again.
    SourceTextureList::MaterialiseSurfacesOf(second.get());
    EXPECT_TRUE(c->HasPixels());
}

TEST(SourceTextureList, DeadAndDetachedEntriesAreDroppedAsTheListGrows) {
    auto texture = MakeTexture(1, 1, TextureFormat::RGBA8);
    SourceTextureList::MaterialiseSurfacesOf(nullptr);  // start from live entries only
    const size_t start = SourceTextureList::Count();
    for (int i = 0; i < 1000; ++i) {
        SwfBitmapSurface::FromTexture(texture, true);  // dies at once
    }
    EXPECT_LT(SourceTextureList::Count(), start + 300);
}

TEST(SurfaceFromPixels, CopiesAVectorOfTheRightLengthAndAlwaysCountsAsAWrite) {
    const std::vector<uint32_t> words = {Stored(1, 2, 3, 4), Stored(5, 6, 7, 8), Stored(9, 10, 11, 12),
                                         Stored(13, 14, 15, 16)};
    auto surface = SwfBitmapSurface::FromPixels(2, 2, words, true);
    EXPECT_EQ(surface->EnsurePixels(), words);
    EXPECT_EQ(surface->Version(), 2u);
    EXPECT_FALSE(surface->HasPendingFill());
    EXPECT_TRUE(surface->IsUploadStale());

    auto wrong = SwfBitmapSurface::FromPixels(2, 2, std::vector<uint32_t>(3, Stored(1, 1, 1, 1)), true);
    EXPECT_EQ(wrong->Version(), 2u);
    EXPECT_EQ(wrong->EnsurePixels(), std::vector<uint32_t>(4, 0u));
}

TEST(SurfaceClone, CopiesPixelsIntoAnIndependentSurfaceAtVersionTwo) {
    auto original = std::make_shared<SwfBitmapSurface>(3, 3, false, Argb(255, 1, 2, 3));
    original->SetPixel32(2, 2, Argb(255, 200, 100, 50));
    original->SetPixel32(1, 1, Argb(255, 20, 10, 5));
    auto copy = original->Clone();
    EXPECT_EQ(copy->Version(), 2u);
    EXPECT_EQ(copy->Width(), 3);
    EXPECT_FALSE(copy->IsTransparent());
    EXPECT_FALSE(copy->HasPendingFill());
    EXPECT_TRUE(copy->IsUploadStale());
    EXPECT_EQ(copy->EnsurePixels(), original->EnsurePixels());

    copy->SetPixel32(2, 2, Argb(255, 0, 0, 0));
    EXPECT_EQ(original->GetPixel32(2, 2), Argb(255, 200, 100, 50));
    EXPECT_EQ(copy->GetPixel32(0, 0), Argb(255, 1, 2, 3));
}

TEST(SurfaceClone, OfAPendingFillCopiesTheFillColour) {
    auto original = std::make_shared<SwfBitmapSurface>(2, 2, true, Argb(10, 20, 30, 40));
    auto copy = original->Clone();
    EXPECT_EQ(copy->GetPixel32(1, 1), original->GetPixel32(1, 1));
    EXPECT_EQ(copy->ReadStoredPixel(0), Stored(20, 30, 40, 10));
}

TEST(SurfaceStandIn, IsOneTransparentBlackPixel) {
    auto surface = SwfBitmapSurface::CreateEmptyStandIn();
    EXPECT_EQ(surface->Width(), 1);
    EXPECT_EQ(surface->Height(), 1);
    EXPECT_TRUE(surface->IsTransparent());
    EXPECT_EQ(surface->GetPixel32(0, 0), 0u);
}

TEST(SurfaceDispose, DropsTheSourceTextureAndKeepsProcessorPixels) {
    auto texture = MakeTexture(2, 2, TextureFormat::RGBA8);
    auto backed = SwfBitmapSurface::FromTexture(texture, true);
    backed->Dispose();
    EXPECT_EQ(backed->SourceTexture(), nullptr);
    EXPECT_FALSE(backed->IsGpuResident());

    auto drawn = std::make_shared<SwfBitmapSurface>(2, 2, true, 0);
    drawn->SetPixel32(1, 0, Argb(255, 1, 2, 3));
    drawn->Dispose();
    EXPECT_EQ(drawn->GetPixel32(1, 0), Argb(255, 1, 2, 3));
    drawn->Dispose();  // twice is harmless
    EXPECT_EQ(drawn->GetPixel32(1, 0), Argb(255, 1, 2, 3));
}

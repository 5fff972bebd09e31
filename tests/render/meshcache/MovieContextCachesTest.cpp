// The movie context owns one texture cache and one mesh cache: made with the context at
// its quality, told of quality changes, disposed with the movie, and the texture cache
// answers bitmaps imported from another loaded movie through that movie's cache.

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/gc/GcRoot.h"
#include "gfx/Texture.h"
#include "player/services/SwfMovieContext.h"
#include "render/cache/SwfMeshCache.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/SwfMovie.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "tests/player/runtime/RuntimeFixtures.h"
#include "tests/support/swfwriter/MediaWriter.h"

using namespace RuntimeTest;

namespace {

constexpr uint16_t BitmapId = 7;
constexpr uint16_t DefineBitsLosslessTag = 36;

// One 2 x 2 white bitmap character.
std::shared_ptr<SwfMovie> BitmapMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(24);
    TestSwf::Lossless bitmap;
    bitmap.id = BitmapId;
    bitmap.format = 5;
    bitmap.width = 2;
    bitmap.height = 2;
    const std::vector<uint8_t> pixels(16, 0xFF);
    uLongf size = compressBound(pixels.size());
    bitmap.zlibData.resize(size);
    compress(bitmap.zlibData.data(), &size, pixels.data(), pixels.size());
    bitmap.zlibData.resize(size);
    builder.Tags().Add(DefineBitsLosslessTag, TestSwf::DefineBitsLosslessBody(bitmap));
    builder.Tags().ShowFrame();
    builder.Tags().End();
    return Parse(builder);
}

}  // namespace

TEST(MovieContextCaches, TheContextMakesItsCachesAtItsQualityPassesChangesOnAndDisposesThem) {
    GcRoot<SwfMovieContext> context(SwfMovieContext::Create(nullptr, TwoFrameMovie(), 0, 1, nullptr));
    ASSERT_NE(context->textureCache, nullptr);
    ASSERT_NE(context->meshCache, nullptr);
    EXPECT_EQ(context->meshCache->textureCache, context->textureCache.get());
    EXPECT_EQ(context->meshCache->CurrentQualityCode(), 1);
    EXPECT_EQ(context->meshCache->Tolerance(), 10.0f);

    const std::shared_ptr<SwfCharacter>* square = context->movie->characters.FindValue(Square);
    ASSERT_NE(square, nullptr);
    const auto mesh = context->meshCache->GetShapeMesh(std::dynamic_pointer_cast<SwfShapeCharacter>(*square));
    ASSERT_NE(mesh, nullptr);

    context->SetQuality(3);
    EXPECT_EQ(context->quality, 3);
    EXPECT_EQ(context->meshCache->CurrentQualityCode(), 3);

    context->Dispose();
    EXPECT_FALSE(context->meshCache->IsInitialised());
    EXPECT_EQ(mesh->mesh, nullptr);
}

TEST(MovieContextCaches, AnImportedBitmapComesFromTheDefiningMoviesTextureCache) {
    GcRoot<SwfMovieContext> library(SwfMovieContext::Create(nullptr, BitmapMovie(), 1, 2, nullptr));
    GcRoot<SwfMovieContext> importer(SwfMovieContext::Create(nullptr, TwoFrameMovie(), 0, 2, nullptr));
    const auto own = library->textureCache->GetTexture(BitmapId);
    ASSERT_NE(own, nullptr);

    importer->RegisterImport(50, library.Get(), BitmapId, u"");
    EXPECT_EQ(importer->textureCache->GetTexture(50), own);
    // An import of an id the library lacks, or of a shape, answers nothing.
    importer->RegisterImport(51, library.Get(), 99, u"");
    EXPECT_EQ(importer->textureCache->GetTexture(51), nullptr);
    GcRoot<SwfMovieContext> shapes(SwfMovieContext::Create(nullptr, TwoFrameMovie(), 2, 2, nullptr));
    importer->RegisterImport(52, shapes.Get(), Square, u"");
    EXPECT_EQ(importer->textureCache->GetTexture(52), nullptr);
}

// Bitmap characters becoming cached textures, failures, the fallback provider and
// readable copies.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/core/DescribeException.h"
#include "base/core/Exception.h"
#include "tests/display/jpeg/JpegFixtures.h"
#include "tests/render/texcache/TexCacheFixtures.h"

namespace {

using namespace texcache;
using Rendering::SwfTextureCache;
using Rendering::TextureCacheStats;

constexpr Color32 Red{255, 0, 0, 255};
constexpr Color32 Green{0, 255, 0, 255};
constexpr Color32 Blue{0, 0, 255, 255};
constexpr Color32 White{255, 255, 255, 255};

jpegfixtures::Encoded MakeJpeg(int width, int height, bool separateTables) {
    jpegfixtures::EncodeOptions options;
    options.width = width;
    options.height = height;
    options.separateTables = separateTables;
    return jpegfixtures::Encode(options, jpegfixtures::MakePicture(width, height, 3));
}

struct KindCase {
    const char* name;
    std::function<std::shared_ptr<SwfBitmapCharacter>(SwfMovie&)> make;
    int32_t width;
    int32_t height;
};

using BitmapKinds = CacheFixture;

TEST_F(BitmapKinds, EveryKindBecomesOneUnreadableTextureThatLaterCallsReuse) {
    const std::vector<KindCase> cases = {
        {"JpegWithTables",
         [](SwfMovie& m) {
             const jpegfixtures::Encoded jpeg = MakeJpeg(24, 16, true);
             m.jpegTables = Block(jpeg.tables);
             return Encoded(10, SwfBitmapFormat::JpegWithTables, jpeg.image);
         },
         24, 16},
        {"Jpeg", [](SwfMovie&) { return Encoded(11, SwfBitmapFormat::Jpeg, MakeJpeg(9, 7, false).file); }, 9, 7},
        {"JpegWithAlpha",
         [](SwfMovie&) {
             auto c = Encoded(12, SwfBitmapFormat::JpegWithAlpha, MakeJpeg(8, 8, false).file);
             c->alphaData = Block(Zlib(Bytes(64, 255)));
             return c;
         },
         8, 8},
        {"Png",
         [](SwfMovie&) {
             return Encoded(13, SwfBitmapFormat::Png,
                            bitmapfixtures::GreyPng(5, 3, [](uint32_t x, uint32_t y) { return uint8_t(x * 40 + y); }));
         },
         5, 3},
        {"Gif", [](SwfMovie&) { return Encoded(14, SwfBitmapFormat::Gif, RedPixelGif()); }, 1, 1},
        {"Lossless", [](SwfMovie&) { return SolidLossless(15, 6, 4, Green); }, 6, 4},
    };
    for (const KindCase& kind : cases) {
        SCOPED_TRACE(kind.name);
        std::shared_ptr<SwfBitmapCharacter> character = kind.make(*movie);
        movie->AddCharacter(character);
        const uint16_t id = character->id;
        const int64_t madeBefore = TextureCacheStats::texturesMade.load();
        const int64_t pixelsBefore = TextureCacheStats::pixelsMade.load();

        std::shared_ptr<Gfx::Texture2D> texture = cache->GetTexture(id);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), kind.width);
        EXPECT_EQ(texture->GetHeight(), kind.height);
        EXPECT_EQ(texture->GetName(), "SwfBitmap" + std::to_string(id));
        EXPECT_FALSE(texture->IsReadable());
        EXPECT_EQ(texture->GetWrapModeU(), Gfx::WrapMode::Clamp);
        EXPECT_EQ(texture->GetFilterMode(), Gfx::FilterMode::Bilinear);
        EXPECT_TRUE(cache->IsResolved(id));
        // The decoded size is written back into the character.
        EXPECT_EQ(character->width, kind.width);
        EXPECT_EQ(character->height, kind.height);

        EXPECT_EQ(cache->GetTexture(id), texture);
        EXPECT_EQ(cache->GetFillTexture(id), texture);
        EXPECT_EQ(TextureCacheStats::texturesMade.load() - madeBefore, 1);
        EXPECT_EQ(TextureCacheStats::pixelsMade.load() - pixelsBefore, int64_t(kind.width) * kind.height);
    }
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0);
}

TEST_F(BitmapKinds, UploadedTexelsAreThePictureBottomRowFirst) {
    // Lossless rows are stored top first; the texture's row 0 is the bottom one.
    movie->AddCharacter(Lossless32(20, 2, 2, {Red, Green, Blue, White}));
    movie->AddCharacter(Encoded(21, SwfBitmapFormat::Gif, RedPixelGif()));
    std::shared_ptr<Gfx::Texture2D> lossless = cache->GetTexture(20);
    ASSERT_NE(lossless, nullptr);
    EXPECT_EQ(lossless->GetFormat(), Gfx::TextureFormat::RGBA8);
    const std::vector<Color32> texels = ReadBack(*lossless);
    ASSERT_EQ(texels.size(), 4u);
    EXPECT_TRUE(SameColor(texels[0], Blue));
    EXPECT_TRUE(SameColor(texels[1], White));
    EXPECT_TRUE(SameColor(texels[2], Red));
    EXPECT_TRUE(SameColor(texels[3], Green));

    std::shared_ptr<Gfx::Texture2D> gif = cache->GetTexture(21);
    ASSERT_NE(gif, nullptr);
    EXPECT_TRUE(SameColor(ReadBack(*gif).at(0), Red));
}

TEST_F(BitmapKinds, AlphaPlaneOfJpegWithAlphaReachesTheCachedTexture) {
    auto character = Encoded(30, SwfBitmapFormat::JpegWithAlpha, MakeJpeg(4, 2, false).file);
    Bytes alpha(8, 255);
    alpha[0] = 0;  // top-left pixel
    character->alphaData = Block(Zlib(alpha));
    movie->AddCharacter(character);
    std::shared_ptr<Gfx::Texture2D> texture = cache->GetTexture(30);
    ASSERT_NE(texture, nullptr);
    const std::vector<Color32> texels = ReadBack(*texture);
    ASSERT_EQ(texels.size(), 8u);
    EXPECT_TRUE(SameColor(texels[4], Color32{0, 0, 0, 0}));  // row 1 from the bottom is the top row
    for (size_t i = 0; i < texels.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(texels[i].a, 255) << i;
        }
    }
}

TEST_F(BitmapKinds, GreyLosslessIsLuminanceAlphaInTheCacheButRgbaWhenReadable) {
    const Color32 grey{90, 90, 90, 255};
    movie->AddCharacter(SolidLossless(40, 3, 2, grey));
    std::shared_ptr<Gfx::Texture2D> cached = cache->GetTexture(40);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->GetFormat(), Gfx::TextureFormat::LA8);
    EXPECT_TRUE(SameColor(ReadBack(*cached).at(5), grey));

    const int64_t madeBefore = TextureCacheStats::texturesMade.load();
    std::shared_ptr<Gfx::Texture2D> readable = cache->GetReadableTexture(40);
    ASSERT_NE(readable, nullptr);
    EXPECT_NE(readable, cached);
    EXPECT_TRUE(readable->IsReadable());
    EXPECT_EQ(readable->GetFormat(), Gfx::TextureFormat::RGBA8);
    EXPECT_EQ(readable->GetName(), "SwfBitmap40");
    EXPECT_TRUE(SameColor(readable->GetPixel32(2, 1), grey));

    // Never cached: each call decodes a new copy, and the cached texture is untouched.
    std::shared_ptr<Gfx::Texture2D> again = cache->GetReadableTexture(40);
    EXPECT_NE(again, readable);
    EXPECT_EQ(TextureCacheStats::texturesMade.load() - madeBefore, 2);
    EXPECT_EQ(cache->GetTexture(40), cached);
    EXPECT_FALSE(cached->IsReadable());
}

using Failures = CacheFixture;

TEST_F(Failures, MissingIdIsRememberedAndTheMovieIsNotAskedAgain) {
    EXPECT_EQ(cache->GetTexture(77), nullptr);
    EXPECT_TRUE(cache->HasFailed(77));
    EXPECT_TRUE(cache->IsResolved(77));
    // A character appearing later is not looked at: the id stays failed.
    movie->AddCharacter(SolidLossless(77, 2, 2, Red));
    EXPECT_EQ(cache->GetTexture(77), nullptr);
    EXPECT_EQ(cache->GetReadableTexture(77), nullptr);
    EXPECT_FALSE(cache->IsResolved(78));
}

struct MalformedCase {
    const char* name;
    std::function<std::shared_ptr<SwfBitmapCharacter>()> make;
    std::string warning;  // empty: none expected
    int64_t counted = 1;  // a decoder that throws leaves the made-textures count alone
};

TEST_F(Failures, MalformedBitmapsReportARenderingWarningAndMakeNoTexture) {
    const std::vector<MalformedCase> cases = {
        {"corrupt lossless zlib",
         [] {
             auto c = SolidLossless(12, 2, 2, Red);
             c->data = Block(bitmapfixtures::CorruptZlib());
             return c;
         },
         "Bitmap 12 failed to decode: InvalidDataException: The bitmap's zlib data is corrupt.", 0},
        {"undefined lossless format",
         [] {
             auto c = SolidLossless(13, 2, 2, Red);
             c->losslessFormat = 9;
             return c;
         },
         "Bitmap 13 uses lossless format 9, which is not defined."},
        {"garbage JPEG",
         [] {
             return Encoded(14, SwfBitmapFormat::Jpeg, {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
         },
         "Bitmap 14 is not decodable as JPEG or PNG."},
        {"truncated PNG",
         [] {
             Bytes png = bitmapfixtures::GreyPng(4, 4, [](uint32_t, uint32_t) { return uint8_t(1); });
             png.resize(30);
             return Encoded(15, SwfBitmapFormat::Png, png);
         },
         "Bitmap 15 is not decodable as JPEG or PNG."},
        {"garbage GIF",
         [] {
             return Encoded(16, SwfBitmapFormat::Gif, {'G', 'I', 'F', '8', '9', 'a', 0, 0});
         },
         "Bitmap 16 is not decodable as GIF."},
        {"lossless above the pixel limit",
         [] {
             auto c = SolidLossless(17, 1, 1, Red);
             c->width = 8192;
             c->height = 8193;
             return c;
         },
         ""},
        {"lossless of zero height",
         [] {
             auto c = SolidLossless(18, 1, 1, Red);
             c->height = 0;
             return c;
         },
         ""},
        {"unknown kind",
         [] {
             auto c = SolidLossless(19, 1, 1, Red);
             c->format = 6;
             return c;
         },
         ""},
        {"empty JPEG", [] { return Encoded(20, SwfBitmapFormat::Jpeg, {}); }, ""},
    };
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::shared_ptr<SwfBitmapCharacter> character = test.make();
        movie->AddCharacter(character);
        const int32_t issuesBefore = diagnostics->DistinctIssueCount();
        const int64_t madeBefore = TextureCacheStats::texturesMade.load();
        EXPECT_EQ(cache->GetTexture(character->id), nullptr);
        EXPECT_TRUE(cache->HasFailed(character->id));
        EXPECT_EQ(TextureCacheStats::texturesMade.load() - madeBefore, test.counted);
        if (test.warning.empty()) {
            EXPECT_EQ(diagnostics->DistinctIssueCount(), issuesBefore);
        } else {
            EXPECT_EQ(Warnings(test.warning), 1);
        }
        // Decoded once only.
        EXPECT_EQ(cache->GetTexture(character->id), nullptr);
        EXPECT_EQ(TextureCacheStats::texturesMade.load() - madeBefore, test.counted);
    }
}

TEST(TextureCacheWithoutDiagnostics, CorruptDataFailsQuietly) {
    auto movie = std::make_shared<SwfMovie>();
    auto character = SolidLossless(5, 2, 2, Red);
    character->data = Block(bitmapfixtures::CorruptZlib());
    movie->AddCharacter(character);
    SwfTextureCache cache(movie, nullptr);
    EXPECT_EQ(cache.GetTexture(5), nullptr);
    EXPECT_TRUE(cache.HasFailed(5));
    SwfTextureCache empty(nullptr, nullptr);
    EXPECT_EQ(empty.GetTexture(5), nullptr);
}

struct FallbackCall {
    uint16_t id;
    bool readable;
};

struct Fallback : CacheFixture {
    std::vector<FallbackCall> calls;
    std::shared_ptr<Gfx::Texture2D> answer;

    void SetUp() override {
        MakeCache([this](uint16_t id, bool readable) {
            calls.push_back({id, readable});
            return answer;
        });
    }
};

TEST_F(Fallback, IsAskedForIdsTheMovieLacksAndItsTextureIsHandedOutUncached) {
    answer = Gfx::Texture2D::CreateWithoutCpuCopy(3, 3, Gfx::TextureFormat::RGBA8, false, true);
    answer->SetName("Imported");
    movie->AddCharacter(SolidLossless(2, 1, 1, Red));

    EXPECT_EQ(cache->GetTexture(2)->GetName(), "SwfBitmap2");
    EXPECT_TRUE(calls.empty());

    EXPECT_EQ(cache->GetTexture(300), answer);
    EXPECT_EQ(cache->GetTexture(300), answer);
    EXPECT_EQ(answer->GetName(), "Imported");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, 300);
    EXPECT_FALSE(calls[0].readable);
    EXPECT_FALSE(cache->IsResolved(300));
    EXPECT_EQ(cache->TextureCount(), 1u);

    // An unreadable answer makes the readable path ask again, for a readable texture.
    calls.clear();
    EXPECT_EQ(cache->GetReadableTexture(300), answer);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].readable);
    EXPECT_TRUE(calls[1].readable);
}

TEST_F(Fallback, ThatAnswersNullLeavesTheIdFailed) {
    EXPECT_EQ(cache->GetTexture(301), nullptr);
    EXPECT_EQ(cache->GetTexture(301), nullptr);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(cache->HasFailed(301));
}

TEST(DescribeExceptionNames, OwnTypesAllocationFailureAndOthers) {
    EXPECT_EQ(DescribeException(InvalidDataException("x")), "InvalidDataException");
    EXPECT_EQ(DescribeException(InvalidOperationException("x")), "InvalidOperationException");
    EXPECT_EQ(DescribeException(std::bad_alloc()), "OutOfMemoryException");
    EXPECT_EQ(DescribeException(std::runtime_error("x")), "Exception");
}

}  // namespace

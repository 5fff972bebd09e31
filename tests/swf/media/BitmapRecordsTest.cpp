// Bitmap characters: every DefineBits form read back with its bytes untouched, its
// format classified and its size found from the image header; JPEG tables kept on the
// movie; truncated headers dropped with the reader's message.

#include <gtest/gtest.h>

#include <limits>

#include "MediaTestSupport.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "tests/support/swfwriter/Compress.h"

namespace {

using namespace MediaTest;
namespace Code = TestSwf::TagCode;

std::vector<uint8_t> Jpeg(uint16_t width, uint16_t height) {
    return TestSwf::MakeJpeg({.width = width, .height = height});
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- One table over every tag form and payload kind ----

struct TagCase {
    const char* name;
    uint16_t code;
    std::vector<uint8_t> body;
    int32_t format;
    std::vector<uint8_t> data;
    std::optional<std::vector<uint8_t>> alpha;  // absent: no alpha block at all
    int32_t width;
    int32_t height;
    float parameter;
};

std::vector<TagCase> TagCases() {
    const std::vector<uint8_t> jpeg = Jpeg(640, 480);
    const std::vector<uint8_t> png = TestSwf::MakePng(300, 200);
    const std::vector<uint8_t> gif = TestSwf::MakeGif(33, 44);
    const std::vector<uint8_t> alpha = TestSwf::ZlibCompress(std::vector<uint8_t>(640 * 480, 0x80));
    return {
        {"DefineBitsKeepsFormat0", Code::DefineBits, TestSwf::DefineBitsBody(7, jpeg), 0, jpeg, {}, 640, 480, 0},
        {"DefineBitsKeepsFormat0EvenForPng", Code::DefineBits, TestSwf::DefineBitsBody(7, png), 0, png, {}, 0, 0, 0},
        {"Jpeg2WithJpeg", Code::DefineBitsJpeg2, TestSwf::DefineBitsBody(7, jpeg), 1, jpeg, {}, 640, 480, 0},
        {"Jpeg2WithPng", Code::DefineBitsJpeg2, TestSwf::DefineBitsBody(7, png), 3, png, {}, 300, 200, 0},
        {"Jpeg2WithGif", Code::DefineBitsJpeg2, TestSwf::DefineBitsBody(7, gif), 4, gif, {}, 33, 44, 0},
        {"Jpeg3WithJpegAndAlpha", Code::DefineBitsJpeg3,
         TestSwf::DefineBitsJpegWithAlphaBody({.id = 7, .image = jpeg, .alpha = alpha}), 2, jpeg, alpha, 640, 480, 0},
        {"Jpeg3WithGifDropsAlpha",
         Code::DefineBitsJpeg3,
         TestSwf::DefineBitsJpegWithAlphaBody({.id = 7, .image = gif, .alpha = alpha}),
         4,
         gif,
         {},
         33,
         44,
         0},
        {"Jpeg3WithPngDropsAlpha",
         Code::DefineBitsJpeg3,
         TestSwf::DefineBitsJpegWithAlphaBody({.id = 7, .image = png, .alpha = alpha}),
         3,
         png,
         {},
         300,
         200,
         0},
        {"Jpeg3WithEmptyAlpha", Code::DefineBitsJpeg3, TestSwf::DefineBitsJpegWithAlphaBody({.id = 7, .image = jpeg}),
         2, jpeg, std::vector<uint8_t>{}, 640, 480, 0},
        {"Jpeg4WithDeblocking", Code::DefineBitsJpeg4,
         TestSwf::DefineBitsJpegWithAlphaBody({.id = 7, .image = jpeg, .alpha = alpha, .deblocking = 0x0180}), 2, jpeg,
         alpha, 640, 480, 1.5f},
        {"Jpeg4WithNegativeDeblocking", Code::DefineBitsJpeg4,
         TestSwf::DefineBitsJpegWithAlphaBody({.id = 7, .image = jpeg, .alpha = alpha, .deblocking = -256}), 2, jpeg,
         alpha, 640, 480, -1.0f},
        {"Jpeg4WithPng",
         Code::DefineBitsJpeg4,
         TestSwf::DefineBitsJpegWithAlphaBody({.id = 7, .image = png, .alpha = alpha, .deblocking = 0x0040}),
         3,
         png,
         {},
         300,
         200,
         0.25f},
    };
}

TEST(BitmapRecords, EachTagFormReadsBackItsBytesFormatAndSize) {
    for (const TagCase& c : TagCases()) {
        SCOPED_TRACE(c.name);
        const Parsed p = ParseTag(c.code, c.body);
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        const auto bitmap = p.Get<SwfBitmapCharacter>(7);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->id, 7);
        EXPECT_EQ(bitmap->format, c.format);
        ASSERT_TRUE(bitmap->data);
        EXPECT_EQ(*bitmap->data, c.data);
        if (c.alpha) {
            ASSERT_TRUE(bitmap->alphaData);
            EXPECT_EQ(*bitmap->alphaData, *c.alpha);
        } else {
            EXPECT_FALSE(bitmap->alphaData);
        }
        EXPECT_EQ(bitmap->HasAlphaPlane(), c.alpha && !c.alpha->empty());
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(bitmap->height, c.height);
        EXPECT_EQ(bitmap->parameter, c.parameter);
        EXPECT_EQ(bitmap->losslessFormat, 0);
        EXPECT_FALSE(bitmap->hasAlpha);
    }
}

TEST(BitmapRecords, JpegTablesStayOnTheMovieAndTheLastOneWins) {
    const std::vector<uint8_t> first = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x01, 0xFF, 0xD9};
    const std::vector<uint8_t> second = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x03, 0x02, 0xFF, 0xD9};
    // DefineBits data is the image part alone: no quantisation or Huffman tables.
    const std::vector<uint8_t> image =
        TestSwf::MakeJpeg({.width = 12, .height = 34, .withJfifHeader = false, .withQuantTable = false});
    TestSwf::TagStream tags;
    tags.Add(Code::JpegTables, first).Add(Code::DefineBits, TestSwf::DefineBitsBody(1, image));
    tags.Add(Code::JpegTables, second).Add(Code::DefineBits, TestSwf::DefineBitsBody(2, image));
    const Parsed p = ParseTags(tags);

    ASSERT_TRUE(p.movie->jpegTables);
    EXPECT_EQ(*p.movie->jpegTables, second);
    for (uint16_t id : {1, 2}) {
        const auto bitmap = p.Get<SwfBitmapCharacter>(id);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->format, SwfBitmapFormat::JpegWithTables);
        EXPECT_EQ(*bitmap->data, image) << "the tables are not merged into the character";
        EXPECT_EQ(bitmap->width, 12);
        EXPECT_EQ(bitmap->height, 34);
    }
}

TEST(BitmapRecords, AlphaDataOffsetSplitsTheTagAndIsClampedNeverAnError) {
    const std::vector<uint8_t> jpeg = Jpeg(5, 6);
    const std::vector<uint8_t> alpha = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> all = Concat(jpeg, alpha);
    struct Case {
        const char* name;
        uint32_t offset;
        std::vector<uint8_t> data;
        std::vector<uint8_t> alphaData;
    };
    const std::vector<Case> cases = {
        {"TopBitMeansNoImage", 0x80000000u, {}, all},
        {"TopBitWithLowBitsStillNoImage", 0x80000010u, {}, all},
        {"ZeroOffset", 0, {}, all},
        {"OffsetInside", 3, {jpeg.begin(), jpeg.begin() + 3}, Concat({jpeg.begin() + 3, jpeg.end()}, alpha)},
        {"OffsetAtEnd", static_cast<uint32_t>(all.size()), all, {}},
        {"OffsetBeyondTagIsClamped", 0x7FFFFFFFu, all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = ParseTag(
            Code::DefineBitsJpeg3,
            TestSwf::DefineBitsJpegWithAlphaBody({.id = 3, .image = jpeg, .alpha = alpha, .alphaOffset = c.offset}));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        const auto bitmap = p.Get<SwfBitmapCharacter>(3);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->format, SwfBitmapFormat::JpegWithAlpha);
        ASSERT_TRUE(bitmap->data);
        ASSERT_TRUE(bitmap->alphaData);
        EXPECT_EQ(*bitmap->data, c.data);
        EXPECT_EQ(*bitmap->alphaData, c.alphaData);
    }
}

TEST(BitmapRecords, LosslessHeadersGiveSizeFormatAndColourTableWithoutInflating) {
    const std::vector<uint8_t> pixels = TestSwf::ZlibCompress(std::vector<uint8_t>(64, 0x11));
    struct Case {
        const char* name;
        uint16_t code;
        TestSwf::Lossless tag;
        bool hasAlpha;
        float parameter;
    };
    const std::vector<Case> cases = {
        {"ColourMappedFullTable",
         Code::DefineBitsLossless,
         {.id = 9, .format = 3, .width = 8, .height = 2, .colorTableSize = 255, .zlibData = pixels},
         false,
         256.0f},
        {"ColourMappedOneEntry",
         Code::DefineBitsLossless,
         {.id = 9, .format = 3, .width = 1, .height = 1, .colorTableSize = 0, .zlibData = pixels},
         false,
         1.0f},
        {"Rgb15",
         Code::DefineBitsLossless,
         {.id = 9, .format = 4, .width = 300, .height = 7, .zlibData = pixels},
         false,
         0.0f},
        {"Rgb32",
         Code::DefineBitsLossless,
         {.id = 9, .format = 5, .width = 65535, .height = 1, .zlibData = pixels},
         false,
         0.0f},
        {"Argb32",
         Code::DefineBitsLossless2,
         {.id = 9, .format = 5, .width = 4, .height = 4, .zlibData = pixels},
         true,
         0.0f},
        {"ColourMappedWithAlpha",
         Code::DefineBitsLossless2,
         {.id = 9, .format = 3, .width = 4, .height = 4, .colorTableSize = 15, .zlibData = pixels},
         true,
         16.0f},
        {"NoPixelData", Code::DefineBitsLossless2, {.id = 9, .format = 5, .width = 4, .height = 4}, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = ParseTag(c.code, TestSwf::DefineBitsLosslessBody(c.tag));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        const auto bitmap = p.Get<SwfBitmapCharacter>(9);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->format, SwfBitmapFormat::Lossless);
        EXPECT_EQ(bitmap->losslessFormat, c.tag.format);
        EXPECT_EQ(bitmap->width, c.tag.width);
        EXPECT_EQ(bitmap->height, c.tag.height);
        EXPECT_EQ(bitmap->hasAlpha, c.hasAlpha);
        EXPECT_EQ(bitmap->parameter, c.parameter);
        ASSERT_TRUE(bitmap->data);
        EXPECT_EQ(*bitmap->data, c.tag.zlibData);
        EXPECT_FALSE(bitmap->alphaData);
    }
}

// ---- Size without decoding ----

struct SizeCase {
    const char* name;
    int32_t format;
    std::vector<uint8_t> data;
    int32_t width;
    int32_t height;
};

std::vector<SizeCase> SizeCases() {
    using TestSwf::JpegStream;
    using TestSwf::MakeJpeg;
    std::vector<uint8_t> png = TestSwf::MakePng(123456, 7);
    return {
        {"BaselineJpeg", 1, MakeJpeg({.width = 800, .height = 600}), 800, 600},
        {"ProgressiveJpeg", 1, MakeJpeg({.width = 17, .height = 19, .frameMarker = 0xC2}), 17, 19},
        {"ExtendedSequentialJpeg", 1, MakeJpeg({.width = 2, .height = 3, .frameMarker = 0xC1}), 2, 3},
        {"LosslessArithmeticJpeg", 1, MakeJpeg({.width = 4, .height = 5, .frameMarker = 0xCF}), 4, 5},
        {"HuffmanTableBeforeFrameIsSkippedByItsLength", 1,
         MakeJpeg({.width = 320, .height = 240, .withHuffmanTable = true}), 320, 240},
        {"ErroneousHeaderOfDefineBits", 0, MakeJpeg({.width = 64, .height = 32, .erroneousHeader = true}), 64, 32},
        {"BareSoiThenFrame", 0,
         MakeJpeg({.width = 1, .height = 65535, .withJfifHeader = false, .withQuantTable = false}), 1, 65535},
        {"LeadingJunkBeforeSoi", 1, Concat({0x00, 0x12, 0xFF}, MakeJpeg({.width = 9, .height = 8})), 9, 8},
        {"ArithmeticTableMarkerC8IsNotAFrame", 1, MakeJpeg({.width = 9, .height = 9, .frameMarker = 0xC8}), 0, 0},
        {"ArithmeticConditioningMarkerCCIsNotAFrame", 1, MakeJpeg({.width = 9, .height = 9, .frameMarker = 0xCC}), 0,
         0},
        {"NoFrameHeader", 1, MakeJpeg({.withoutFrame = true}), 0, 0},
        {"FrameCutBeforeItsComponentCount", 1, MakeJpeg({.width = 9, .height = 9, .cutFrameAfter = 9}), 0, 0},
        {"FrameCutJustAfterItsComponentCount", 1, MakeJpeg({.width = 9, .height = 7, .cutFrameAfter = 10}), 9, 7},
        {"NoStartOfImage", 1, {0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x09, 0x00, 0x09, 0x03, 0x00}, 0, 0},
        {"SegmentLengthBelowTwoEndsTheScan",
         1,
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x09, 0x00, 0x09, 0x03, 0x00},
         0,
         0},
        {"SegmentLengthPastTheEnd", 1, {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0x00, 0x00}, 0, 0},
        {"Png", 3, png, 123456, 7},
        {"PngTooShortForIhdrFallsBackToTheScan", 3, {png.begin(), png.begin() + 23}, 0, 0},
        {"PngJustLongEnough", 3, Concat({png.begin(), png.begin() + 23}, {0x01}), 123456, 1},
        {"PngWidthAboveInt32GivesNoSize", 3, TestSwf::MakePng(0x80000000u, 5), 0, 0},
        {"Gif", 4, TestSwf::MakeGif(0x1234, 0x0102), 0x1234, 0x0102},
        {"GifTooShortFallsBackToTheScan", 4, {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x00, 0x10}, 0, 0},
        {"EmptyData", 1, {}, 0, 0},
    };
}

TEST(BitmapRecords, FindSizeReadsHeadersAndScansJpegMarkers) {
    for (const SizeCase& c : SizeCases()) {
        SCOPED_TRACE(c.name);
        SwfBitmapCharacter bitmap;
        bitmap.format = c.format;
        bitmap.data = std::make_shared<const std::vector<uint8_t>>(c.data);
        bitmap.FindSize();
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
    }
}

TEST(BitmapRecords, FindSizeLeavesLosslessAndMissingDataAlone) {
    SwfBitmapCharacter lossless;
    lossless.format = SwfBitmapFormat::Lossless;
    lossless.width = 3;
    lossless.height = 4;
    lossless.data = std::make_shared<const std::vector<uint8_t>>(TestSwf::MakeJpeg({.width = 100, .height = 100}));
    lossless.FindSize();
    EXPECT_EQ(lossless.width, 3);
    EXPECT_EQ(lossless.height, 4);

    SwfBitmapCharacter missing;
    missing.format = SwfBitmapFormat::Jpeg;
    missing.FindSize();
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.height, 0);
}

TEST(BitmapRecords, SniffFormatLooksOnlyAtDataLongerThanSevenBytes) {
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> data;
        int32_t format;
    };
    const std::vector<Case> cases = {
        {"Missing", std::nullopt, 1},
        {"PngSignature", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 3},
        {"PngSignatureInSevenBytes", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, 1},
        {"GifInEightBytes", std::vector<uint8_t>{'G', 'I', 'F', '8', '7', 'a', 0, 0}, 4},
        {"GifInSevenBytes", std::vector<uint8_t>{'G', 'I', 'F', '8', '7', 'a', 0}, 1},
        {"LowerCaseGifIsNot", std::vector<uint8_t>{'g', 'i', 'f', '8', '7', 'a', 0, 0}, 1},
        {"PngWithoutHighByteIsNot", std::vector<uint8_t>{0x09, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 1},
        {"Jpeg", TestSwf::MakeJpeg({}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwfByteBlock block = c.data ? std::make_shared<const std::vector<uint8_t>>(*c.data) : nullptr;
        EXPECT_EQ(SwfBitmapCharacter::SniffFormat(block), c.format);
    }
}

// ---- Failures ----

TEST(BitmapRecords, TruncatedHeadersRegisterNothingAndReportTheReadThatFailed) {
    struct Case {
        const char* name;
        uint16_t code;
        std::vector<uint8_t> body;
        int32_t count;   // bytes of the failing read
        int32_t offset;  // of the failing read, from the start of the tag body
    };
    const std::vector<Case> cases = {
        {"DefineBitsWithoutId", Code::DefineBits, {0x07}, 2, 0},
        {"Jpeg2Empty", Code::DefineBitsJpeg2, {}, 2, 0},
        {"Jpeg3WithoutFullOffset", Code::DefineBitsJpeg3, {0x07, 0x00, 0x10, 0x00, 0x00}, 4, 2},
        {"Jpeg4WithoutDeblocking", Code::DefineBitsJpeg4, {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 2, 6},
        {"LosslessWithoutFormat", Code::DefineBitsLossless, {0x07, 0x00}, 1, 2},
        {"LosslessWithoutHeight", Code::DefineBitsLossless, {0x07, 0x00, 0x05, 0x10, 0x00, 0x10}, 2, 5},
        {"ColourMappedWithoutTableSize", Code::DefineBitsLossless2, {0x07, 0x00, 0x03, 0x10, 0x00, 0x10, 0x00}, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = ParseTag(c.code, c.body);
        EXPECT_FALSE(p.movie->GetCharacter(7));
        const int32_t start = p.firstBodyOffset;
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Overrun(c.code, start, c.count, start + c.offset,
                                                                     start + static_cast<int32_t>(c.body.size()))});
    }
}

TEST(BitmapRecords, ALaterDefinitionOfAnIdReplacesTheEarlierOne) {
    TestSwf::TagStream tags;
    tags.Add(Code::DefineBitsJpeg2, TestSwf::DefineBitsBody(4, Jpeg(1, 1)));
    tags.Add(Code::DefineBitsLossless,
             TestSwf::DefineBitsLosslessBody({.id = 4, .format = 5, .width = 2, .height = 3}));
    const Parsed p = ParseTags(tags);
    const auto bitmap = p.Get<SwfBitmapCharacter>(4);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->format, SwfBitmapFormat::Lossless);
    EXPECT_EQ(bitmap->width, 2);
    EXPECT_EQ(bitmap->height, 3);
    EXPECT_EQ(p.movie->characters.Count(), 1);
}

}  // namespace

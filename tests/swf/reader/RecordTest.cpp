#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "swf/SwfBitReader.h"
#include "tests/swf/reader/ReaderTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string ReadErrorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const SwfReadException& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SwfRectRecord, ReadsFourSignedFieldsOfTheDeclaredWidth) {
    // The frame rectangle of a 550 x 400 pixel stage.
    SwfBitReader stage(MakeBuffer({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x99}));
    EXPECT_EQ(stage.ReadRect(), (SwfRect{0, 11000, 0, 8000}));
    EXPECT_EQ(stage.Position(), 9);
    EXPECT_EQ(stage.BitOffset(), 0);

    SwfBitReader negative(MakeBuffer(BitPacker().UB(12, 5).SB(-2048, 12).SB(2047, 12).SB(-1, 12).SB(7, 12).Take()));
    EXPECT_EQ(negative.ReadRect(), (SwfRect{-2048, 2047, -1, 7}));

    SwfBitReader widest(
        MakeBuffer(BitPacker().UB(31, 5).SB(-1073741824, 31).SB(1073741823, 31).SB(0, 31).SB(-5, 31).Take()));
    EXPECT_EQ(widest.ReadRect(), (SwfRect{-1073741824, 1073741823, 0, -5}));
}

TEST(SwfRectRecord, ZeroWidthReadsOneByteOfZeros) {
    SwfBitReader reader(MakeBuffer({0x07, 0xAB}));
    EXPECT_EQ(reader.ReadRect(), (SwfRect{0, 0, 0, 0}));
    EXPECT_EQ(reader.Position(), 1);
    EXPECT_EQ(reader.ReadU8(), 0xAB);
}

TEST(SwfRectRecord, StartsAtTheNextWholeByteAndFailsWhenCutShort) {
    SwfBitReader reader(MakeBuffer({0xE0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));
    reader.ReadUB(3);
    EXPECT_EQ(reader.ReadRect(), (SwfRect{0, 11000, 0, 8000}));
    SwfBitReader cut(MakeBuffer({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}), 0, 8);
    EXPECT_EQ(ReadErrorOf([&] { cut.ReadRect(); }), "Bit read past end of window at 8.");
    SwfBitReader empty(MakeBuffer({0x78}), 1, 0);
    EXPECT_EQ(ReadErrorOf([&] { empty.ReadRect(); }), "Bit read past end of window at 1.");
}

TEST(SwfMatrixRecord, ReadsOptionalScaleAndRotationInSixteenDotSixteenThenTranslation) {
    SwfBitReader identity(MakeBuffer({0x00, 0x55}));
    EXPECT_EQ(identity.ReadMatrix(), (SwfMatrix{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(identity.Position(), 1);

    SwfBitReader translate(MakeBuffer({0x0C, 0x56, 0xC0}));
    EXPECT_EQ(translate.ReadMatrix(), (SwfMatrix{1, 0, 0, 1, 10, -10}));
    EXPECT_EQ(translate.Position(), 3);

    // Scale 1.0 and -0.5, skew 0.25 and -1.5, translation -1 and 400000 twips.
    const Bytes full = BitPacker()
                           .UB(1, 1)
                           .UB(18, 5)
                           .SB(0x10000, 18)
                           .SB(-0x8000, 18)
                           .UB(1, 1)
                           .UB(18, 5)
                           .SB(0x4000, 18)
                           .SB(-0x18000, 18)
                           .UB(20, 5)
                           .SB(-1, 20)
                           .SB(400000, 20)
                           .Bytes({0x77})
                           .Take();
    SwfBitReader reader(MakeBuffer(full));
    EXPECT_EQ(reader.ReadMatrix(), (SwfMatrix{1.0f, 0.25f, -1.5f, -0.5f, -1.0f, 400000.0f}));
    EXPECT_EQ(reader.ReadU8(), 0x77);

    const Bytes rotateOnly = BitPacker().UB(0, 1).UB(1, 1).UB(2, 5).SB(1, 2).SB(-2, 2).UB(0, 5).Take();
    SwfBitReader rotate(MakeBuffer(rotateOnly));
    EXPECT_EQ(rotate.ReadMatrix(), (SwfMatrix{1.0f, 1.0f / 65536, -2.0f / 65536, 1.0f, 0, 0}));
}

TEST(SwfMatrixRecord, FailsWhenCutShort) {
    SwfBitReader empty(MakeBuffer({0x00}), 1, 0);
    EXPECT_EQ(ReadErrorOf([&] { empty.ReadMatrix(); }), "Bit read past end of window at 1.");
    SwfBitReader cut(MakeBuffer({0x0C, 0x56, 0xC0}), 0, 2);
    EXPECT_EQ(ReadErrorOf([&] { cut.ReadMatrix(); }), "Bit read past end of window at 2.");
}

struct TransformCase {
    const char* name;
    Bytes bytes;
    bool withAlpha;
    SwfColorTransform expected;
    int32_t endPosition;
};

TEST(SwfColorTransformRecord, ReadsMultipliersOverTwoFiftySixAndOffsetsOverTwoFiftyFive) {
    const Bytes rgbBoth = BitPacker()
                              .UB(1, 1)
                              .UB(1, 1)
                              .UB(10, 4)
                              .SB(256, 10)
                              .SB(128, 10)
                              .SB(-512, 10)
                              .SB(255, 10)
                              .SB(-255, 10)
                              .SB(510, 10)
                              .Take();
    const Bytes rgbaBoth = BitPacker()
                               .UB(1, 1)
                               .UB(1, 1)
                               .UB(10, 4)
                               .SB(256, 10)
                               .SB(128, 10)
                               .SB(-512, 10)
                               .SB(64, 10)
                               .SB(255, 10)
                               .SB(-255, 10)
                               .SB(510, 10)
                               .SB(-1, 10)
                               .Take();
    const std::vector<TransformCase> cases = {
        {"offsets only", {0xA1, 0xFE, 0x00, 0x00}, false, {1, 1, 1, 1, 127.0f / 255, -128.0f / 255, 0, 0}, 4},
        {"multipliers only with alpha",
         {0x62, 0x01, 0x01, 0xFF, 0xFC},
         true,
         {-0.5f, 0.25f, 127.0f / 256, -1.0f / 256, 0, 0, 0, 0},
         5},
        {"both without alpha", rgbBoth, false, {1, 0.5f, -2, 1, 1, -1, 2, 0}, static_cast<int32_t>(rgbBoth.size())},
        {"both with alpha",
         rgbaBoth,
         true,
         {1, 0.5f, -2, 0.25f, 1, -1, 2, -1.0f / 255},
         static_cast<int32_t>(rgbaBoth.size())},
        {"neither", {0x00}, false, {1, 1, 1, 1, 0, 0, 0, 0}, 1},
        {"neither with alpha", {0x3C}, true, {1, 1, 1, 1, 0, 0, 0, 0}, 1},
        {"multipliers of zero width are zero", {0x40}, false, {0, 0, 0, 1, 0, 0, 0, 0}, 1},
        {"multipliers of zero width are zero with alpha", {0x40}, true, {0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"offsets of zero width are zero", {0x80}, true, {1, 1, 1, 1, 0, 0, 0, 0}, 1},
    };
    for (const TransformCase& c : cases) {
        SwfBitReader reader(MakeBuffer(c.bytes));
        const SwfColorTransform t = c.withAlpha ? reader.ReadColorTransformWithAlpha() : reader.ReadColorTransform();
        EXPECT_EQ(t, c.expected) << c.name;
        EXPECT_EQ(reader.Position(), c.endPosition) << c.name;
        EXPECT_EQ(reader.BitOffset(), 0) << c.name;
    }
}

TEST(SwfColorTransformRecord, StartsAtTheNextWholeByteAndFailsWhenCutShort) {
    SwfBitReader reader(MakeBuffer({0xFF, 0xA1, 0xFE, 0x00, 0x00}));
    reader.ReadUB(1);
    EXPECT_EQ(reader.ReadColorTransform(), (SwfColorTransform{1, 1, 1, 1, 127.0f / 255, -128.0f / 255, 0, 0}));
    SwfBitReader empty(MakeBuffer({0xA1}), 1, 0);
    EXPECT_EQ(ReadErrorOf([&] { empty.ReadColorTransform(); }), "Bit read past end of window at 1.");
    EXPECT_EQ(ReadErrorOf([&] { empty.ReadColorTransformWithAlpha(); }), "Bit read past end of window at 1.");
    SwfBitReader cut(MakeBuffer({0x62, 0x01, 0x01, 0xFF, 0xFC}), 0, 4);
    EXPECT_EQ(ReadErrorOf([&] { cut.ReadColorTransformWithAlpha(); }), "Bit read past end of window at 4.");
}

}  // namespace

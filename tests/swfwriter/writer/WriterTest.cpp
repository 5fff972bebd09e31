// The fixture writer is itself checked against bytes worked out by hand from the file
// format, and its compressed forms against the system zlib and liblzma decoders.

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/Compress.h"
#include "tests/support/swfwriter/SwfBuilder.h"

using namespace TestSwf;
using Bytes = std::vector<uint8_t>;

namespace {

uint32_t ReadU32At(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

Bytes Slice(const Bytes& b, size_t from, size_t to = SIZE_MAX) {
    return Bytes(b.begin() + static_cast<ptrdiff_t>(from), to == SIZE_MAX ? b.end() : b.begin() + static_cast<ptrdiff_t>(to));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Text and repeats mixed with pseudo-random bytes, so both coders see matches and literals.
Bytes SampleData(size_t size) {
    Bytes out(size);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i / 64) % 3 == 0 ? static_cast<uint8_t>("vorbelin "[i % 9]) : static_cast<uint8_t>(x >> 24);
    }
    return out;
}

// The standard 550 x 400 pixel stage: Nbits 15, then 0, 11000, 0, 8000.
const Bytes kStageRect = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};

}  // namespace

struct BitCase {
    const char* name;
    std::function<void(BitWriter&)> write;
    Bytes expected;
};

TEST(BitWriter, PacksFieldsMostSignificantBitFirstAndBytesLittleEndian) {
    const BitCase cases[] = {
        {"UB 3 then UB 1 then SB 4 share one byte",
         [](BitWriter& w) {
             w.WriteUB(5, 3);
             w.WriteUB(1, 1);
             w.WriteSB(-1, 4);
         },
         {0xBF}},
        {"SB 3 of -4 is bits 100", [](BitWriter& w) { w.WriteSB(-4, 3); }, {0x80}},
        {"UB 12 spills into a second byte", [](BitWriter& w) { w.WriteUB(0xABC, 12); }, {0xAB, 0xC0}},
        {"UB 32 of all ones", [](BitWriter& w) { w.WriteUB(0xFFFFFFFFu, 32); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"SB 32 keeps every bit", [](BitWriter& w) { w.WriteSB(-2147483647, 32); }, {0x80, 0x00, 0x00, 0x01}},
        {"UB drops bits above its width", [](BitWriter& w) { w.WriteUB(0x1F, 3); }, {0xE0}},
        {"UB 0 writes nothing", [](BitWriter& w) { w.WriteUB(1, 0); }, {}},
        {"U16 after 3 bits starts at the next byte",
         [](BitWriter& w) {
             w.WriteUB(7, 3);
             w.WriteU16(0x1234);
         },
         {0xE0, 0x34, 0x12}},
        {"U32 little-endian", [](BitWriter& w) { w.WriteU32(0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
        {"S16 of -2", [](BitWriter& w) { w.WriteS16(-2); }, {0xFE, 0xFF}},
        {"8.8 fixed: fraction byte then integer byte", [](BitWriter& w) { w.WriteFixed8(24.5); }, {0x80, 0x18}},
        {"16.16 fixed", [](BitWriter& w) { w.WriteFixed16(1.5); }, {0x00, 0x80, 0x01, 0x00}},
        {"FB is a 16.16 signed bit field", [](BitWriter& w) { w.WriteFB(-0.5, 17); }, {0xC0, 0x00, 0x00}},
        {"float 1.0", [](BitWriter& w) { w.WriteFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"double 2.0", [](BitWriter& w) { w.WriteDouble(2.0); }, {0, 0, 0, 0, 0, 0, 0x00, 0x40}},
        {"string gets a zero terminator", [](BitWriter& w) { w.WriteString("ab"); }, {0x61, 0x62, 0x00}},
        {"short string gets a length byte", [](BitWriter& w) { w.WriteShortString("ab"); }, {0x02, 0x61, 0x62}},
        {"RGBA in order", [](BitWriter& w) { w.WriteRgba(1, 2, 3, 4); }, {1, 2, 3, 4}},
    };
    for (const BitCase& c : cases) {
        BitWriter w;
        c.write(w);
        EXPECT_EQ(w.Bytes(), c.expected) << c.name;
    }
}

TEST(BitWriter, EncodesEncodedU32InSevenBitGroupsLowFirst) {
    const std::pair<uint32_t, Bytes> cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {0xF0000000u, {0x80, 0x80, 0x80, 0x80, 0x0F}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& [value, expected] : cases) {
        BitWriter w;
        w.WriteEncodedU32(value);
        EXPECT_EQ(w.Bytes(), expected) << value;
    }
}

TEST(BitWriter, CountsTheFewestBitsThatHoldAValue) {
    const std::pair<int32_t, int> signedCases[] = {{0, 0},     {1, 2},         {-1, 1},       {-2, 2},      {2, 3},
                                                   {11000, 15}, {-20, 6},      {INT32_MIN, 32}, {INT32_MAX, 32}};
    for (const auto& [v, bits] : signedCases) EXPECT_EQ(BitWriter::SignedBits(v), bits) << v;
    EXPECT_EQ(BitWriter::UnsignedBits(0), 0);
    EXPECT_EQ(BitWriter::UnsignedBits(1), 1);
    EXPECT_EQ(BitWriter::UnsignedBits(255), 8);
    EXPECT_EQ(BitWriter::UnsignedBits(0xFFFFFFFFu), 32);
}

TEST(BitWriter, WritesRecordsAlignedWithTheFewestBitsUnlessForced) {
    const BitCase cases[] = {
        {"stage RECT of 550 x 400 pixels", [](BitWriter& w) { w.WriteRect({0, 11000, 0, 8000}); }, kStageRect},
        {"RECT of zeros takes one byte", [](BitWriter& w) { w.WriteRect({}); }, {0x00}},
        {"RECT with forced 2 bits truncates",
         [](BitWriter& w) { w.WriteRect({1, -1, 0, 5, 2}); },  // 5 keeps its low bits: 01
         {0x13, 0x88}},
        {"RECT aligns after a partial byte",
         [](BitWriter& w) {
             w.WriteUB(1, 1);
             w.WriteRect({});
         },
         {0x80, 0x00}},
        {"MATRIX of translation only", [](BitWriter& w) { w.WriteMatrix(Matrix::Translate(20, -20)); }, {0x0C, 0xA5, 0x80}},
        {"MATRIX identity has no fields", [](BitWriter& w) { w.WriteMatrix({}); }, {0x00}},
        {"MATRIX with scale and rotate",
         [](BitWriter& w) {
             Matrix m;
             m.hasScale = true;
             m.scaleX = 1;
             m.scaleY = -1;
             m.hasRotate = true;
             m.rotateSkew0 = 1;
             m.rotateSkew1 = 0;
             w.WriteMatrix(m);
         },
         {0x89, 0xE2, 0x40, 0x00}},
        {"CXFORM with add terms only",
         [](BitWriter& w) {
             ColorTransform c;
             c.hasAdd = true;
             c.add[0] = 1;
             c.add[1] = -1;
             c.add[2] = 0;
             w.WriteColorTransform(c);
         },
         {0x89, 0xC0}},
        {"CXFORMWITHALPHA with both groups and forced bits",
         [](BitWriter& w) {
             ColorTransform c;
             c.hasMult = true;
             c.hasAdd = true;
             c.bits = 2;
             int32_t mult[] = {1, 0, -1, 1}, add[] = {0, 1, -2, -1};
             std::copy(mult, mult + 4, c.mult);
             std::copy(add, add + 4, c.add);
             w.WriteColorTransformWithAlpha(c);
         },
         {0xC9, 0x34, 0x6C}},
    };
    for (const BitCase& c : cases) {
        BitWriter w;
        c.write(w);
        EXPECT_EQ(w.Bytes(), c.expected) << c.name;
    }
}

TEST(BitWriter, RefusesWidthsItCannotEncode) {
    BitWriter w;
    EXPECT_THROW(w.WriteUB(0, 33), std::logic_error);
    EXPECT_THROW(w.WriteRect({INT32_MIN, 0, 0, 0}), std::logic_error);  // 32 bits do not fit UB[5]
    ColorTransform c;
    c.hasAdd = true;
    c.add[0] = 40000;  // 17 bits do not fit UB[4]
    EXPECT_THROW(w.WriteColorTransform(c), std::logic_error);
    EXPECT_THROW(w.WriteShortString(std::string(256, 'x')), std::logic_error);
}

TEST(TagStream, ChoosesTheShortFormBelow63BytesAndTheLongFormOtherwise) {
    EXPECT_EQ(TagStream::TagHeader(1, 0), (Bytes{0x40, 0x00}));
    EXPECT_EQ(TagStream::TagHeader(9, 3), (Bytes{0x43, 0x02}));
    EXPECT_EQ(TagStream::TagHeader(2, 62), (Bytes{0xBE, 0x00}));
    EXPECT_EQ(TagStream::TagHeader(2, 63), (Bytes{0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}));
    EXPECT_EQ(TagStream::TagHeader(1, 0, true), (Bytes{0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(TagStream::TagHeader(1023, 0x01020304), (Bytes{0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_THROW(TagStream::TagHeader(1024, 0), std::logic_error);
}

TEST(TagStream, WritesADeclaredLengthThatDiffersFromTheBody) {
    TagStream t;
    const Bytes body = {1, 2, 3};
    t.Add(TagCode::SetBackgroundColor, body, {.declaredLength = 0xFFFFFFFFu});
    t.Add(TagCode::ShowFrame, {}, {.declaredLength = 5});
    EXPECT_EQ(t.Bytes(), (Bytes{0x7F, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 0x45, 0x00}));
}

TEST(TagStream, WritesTheConvenienceTagsByTheFormat) {
    struct TagCase {
        const char* name;
        std::function<void(TagStream&)> write;
        Bytes expected;
    };
    const Bytes actions = {0x07, 0x00};  // Stop, End
    const TagCase cases[] = {
        {"End", [](TagStream& t) { t.End(); }, {0x00, 0x00}},
        {"ShowFrame", [](TagStream& t) { t.ShowFrame(); }, {0x40, 0x00}},
        {"SetBackgroundColor", [](TagStream& t) { t.SetBackgroundColor(0x11, 0x22, 0x33); }, {0x43, 0x02, 0x11, 0x22, 0x33}},
        {"FileAttributes", [](TagStream& t) { t.FileAttributes(FileAttributeFlags::ActionScript3 | FileAttributeFlags::UseNetwork); },
         {0x44, 0x11, 0x09, 0x00, 0x00, 0x00}},
        {"FrameLabel", [](TagStream& t) { t.FrameLabel("go"); }, {0xC3, 0x0A, 'g', 'o', 0x00}},
        {"FrameLabel anchor", [](TagStream& t) { t.FrameLabel("go", true); }, {0xC4, 0x0A, 'g', 'o', 0x00, 0x01}},
        {"DefineBinaryData", [](TagStream& t) { t.DefineBinaryData(5, Bytes{0xAA}); },
         {0xC7, 0x15, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA}},
        {"SymbolClass", [](TagStream& t) { t.SymbolClass({{0, "Main"}, {3, "B"}}); },
         {0x0D, 0x13, 0x02, 0x00, 0x00, 0x00, 'M', 'a', 'i', 'n', 0x00, 0x03, 0x00, 'B', 0x00}},
        {"ExportAssets", [](TagStream& t) { t.ExportAssets({{7, "x"}}); }, {0x06, 0x0E, 0x01, 0x00, 0x07, 0x00, 'x', 0x00}},
        {"DoAction", [&](TagStream& t) { t.DoAction(actions); }, {0x02, 0x03, 0x07, 0x00}},
        {"DoInitAction", [&](TagStream& t) { t.DoInitAction(12, actions); }, {0xC4, 0x0E, 0x0C, 0x00, 0x07, 0x00}},
        {"RemoveObject2", [](TagStream& t) { t.RemoveObject2(3); }, {0x02, 0x07, 0x03, 0x00}},
        {"PlaceObject2 with character, matrix and name",
         [](TagStream& t) { t.PlaceObject2({.depth = 3, .characterId = 7, .matrix = Matrix{}, .name = "a"}); },
         {0x88, 0x06, 0x26, 0x03, 0x00, 0x07, 0x00, 0x00, 'a', 0x00}},
        {"PlaceObject2 move with ratio and clip depth",
         [](TagStream& t) { t.PlaceObject2({.depth = 1, .move = true, .ratio = 2, .clipDepth = 4}); },
         {0x87, 0x06, 0x51, 0x01, 0x00, 0x02, 0x00, 0x04, 0x00}},
        {"DefineShape of a 1-pixel red square",
         [](TagStream& t) { t.DefineShape(1, {0, 20, 0, 20}, {0xFF, 0, 0}); },
         {0x97, 0x00, 0x01, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x10,
          0x14, 0x1D, 0x05, 0x34, 0x54, 0xD0, 0xB3, 0x46, 0xC0, 0x00}},
        {"DefineShape3 writes the fill with alpha",
         [](TagStream& t) { t.DefineShape(1, {0, 20, 0, 20}, {0xFF, 0, 0, 0x80}, 3); },
         {0x18, 0x08, 0x01, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x10,
          0x14, 0x1D, 0x05, 0x34, 0x54, 0xD0, 0xB3, 0x46, 0xC0, 0x00}},
    };
    for (const TagCase& c : cases) {
        TagStream t;
        c.write(t);
        EXPECT_EQ(t.Bytes(), c.expected) << c.name;
    }
}

TEST(TagStream, NestsASpriteBodyAsItIsAndCountsItsFrames) {
    TagStream body;
    body.ShowFrame().ShowFrame().End();
    TagStream t;
    t.DefineSprite(4, body);
    EXPECT_EQ(t.Bytes(), (Bytes{0xCA, 0x09, 0x04, 0x00, 0x02, 0x00, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00}));
    EXPECT_EQ(t.ShowFrameCount(), 0);  // the sprite's frames are not the outer stream's

    TagStream unterminated;
    unterminated.ShowFrame();
    TagStream u;
    u.DefineSprite(4, unterminated, 9);
    EXPECT_EQ(u.Bytes(), (Bytes{0xC6, 0x09, 0x04, 0x00, 0x09, 0x00, 0x40, 0x00}));
}

TEST(SwfBuilder, WritesThePlainFileHeaderAndMovieHeader) {
    SwfBuilder swf;
    swf.Tags().ShowFrame().End();
    const Bytes body = Concat({kStageRect, {0x00, 0x18, 0x01, 0x00}, {0x40, 0x00, 0x00, 0x00}});
    EXPECT_EQ(swf.Body(), body);
    EXPECT_EQ(swf.Build(), Concat({{'F', 'W', 'S', 10, 25, 0, 0, 0}, body}));

    SwfBuilder custom;
    custom.Version(6).FrameSize({}).FrameRate(29.97).FrameCount(300);
    EXPECT_EQ(custom.Build(), (Bytes{'F', 'W', 'S', 6, 13, 0, 0, 0, 0x00, 0xF8, 0x1D, 0x2C, 0x01}));

    SwfBuilder raw;
    raw.FrameSizePixels(1, 1).FrameRateRaw(0x0002);
    EXPECT_EQ(raw.Body(), (Bytes{0x30, 0x0A, 0x00, 0xA0, 0x02, 0x00, 0x00, 0x00}));
}

TEST(SwfBuilder, AppliesTheMalformingOptions) {
    SwfBuilder swf;
    swf.Tags().End();
    const Bytes body = swf.Body();

    Bytes lying = swf.Build({.declaredLength = 1000});
    EXPECT_EQ(ReadU32At(lying, 4), 1000u);
    EXPECT_EQ(Slice(lying, 8), body);

    Bytes gif = swf.Build({.signature = std::array<char, 3>{'G', 'I', 'F'}});
    EXPECT_EQ(Slice(gif, 0, 4), (Bytes{'G', 'I', 'F', 10}));

    Bytes cut = swf.Build({.truncateTo = 12, .trailing = {0xEE, 0xEE}});
    EXPECT_EQ(cut.size(), 14u);
    EXPECT_EQ(Slice(cut, 8, 12), Slice(body, 0, 4));
    EXPECT_EQ(Slice(cut, 12), (Bytes{0xEE, 0xEE}));

    EXPECT_EQ(SwfBuilder::Wrap(Bytes{1, 2}, 3), (Bytes{'F', 'W', 'S', 3, 10, 0, 0, 0, 1, 2}));
}

TEST(SwfBuilder, WritesAZlibFileThatSystemZlibInflatesToTheBody) {
    SwfBuilder swf;
    swf.Tags().SetBackgroundColor(1, 2, 3).DefineBinaryData(1, SampleData(5000)).ShowFrame().End();
    const Bytes body = swf.Body();
    const Bytes file = swf.Build({.compression = Compression::Zlib});

    EXPECT_EQ(Slice(file, 0, 4), (Bytes{'C', 'W', 'S', 10}));
    EXPECT_EQ(ReadU32At(file, 4), body.size() + 8);
    EXPECT_EQ(file[8] & 0x0F, 8) << "zlib header names DEFLATE";
    EXPECT_EQ((file[8] << 8 | file[9]) % 31, 0) << "zlib header check bits";

    uLongf size = static_cast<uLongf>(body.size());
    Bytes inflated(size);
    ASSERT_EQ(uncompress(inflated.data(), &size, file.data() + 8, static_cast<uLong>(file.size() - 8)), Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, body);
    EXPECT_EQ(ZlibDecompress(Slice(file, 8)), body);
}

TEST(SwfBuilder, WritesAnLzmaFileInTheSwfLayout) {
    SwfBuilder swf;
    swf.Tags().DefineBinaryData(1, SampleData(20000)).ShowFrame().End();
    const Bytes body = swf.Body();

    for (bool endMarker : {true, false}) {
        const Bytes file = swf.Build({.compression = Compression::Lzma, .lzmaEndMarker = endMarker});
        EXPECT_EQ(Slice(file, 0, 4), (Bytes{'Z', 'W', 'S', 10}));
        EXPECT_EQ(ReadU32At(file, 4), body.size() + 8);
        EXPECT_EQ(ReadU32At(file, 8), file.size() - 17) << "compressed length counts the stream after the properties";
        EXPECT_EQ(file[12], 0x5D) << "lc 3, lp 0, pb 2";
        EXPECT_EQ(LzmaDecompressRaw(Slice(file, 12, 17), Slice(file, 17), body.size()), body);

        // The .lzma container with an unknown size accepts only a stream that carries
        // the end marker: this tells the two options apart independently.
        Bytes alone = Concat({Slice(file, 12, 17), Bytes(8, 0xFF), Slice(file, 17)});
        lzma_stream s = LZMA_STREAM_INIT;
        ASSERT_EQ(lzma_alone_decoder(&s, UINT64_MAX), LZMA_OK);
        Bytes out(body.size() + 16);
        s.next_in = alone.data();
        s.avail_in = alone.size();
        s.next_out = out.data();
        s.avail_out = out.size();
        lzma_ret rc = lzma_code(&s, LZMA_FINISH);
        size_t produced = out.size() - s.avail_out;
        lzma_end(&s);
        EXPECT_EQ(produced, body.size());
        if (endMarker) {
            EXPECT_EQ(rc, LZMA_STREAM_END);
        } else {
            EXPECT_NE(rc, LZMA_STREAM_END);
        }
    }

    const Bytes lying = swf.Build({.compression = Compression::Lzma, .lzmaCompressedLength = 0});
    EXPECT_EQ(ReadU32At(lying, 8), 0u);
}

TEST(Compress, RoundTripsThroughTheSystemLibraries) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{100000}}) {
        const Bytes data = SampleData(size);
        EXPECT_EQ(ZlibDecompress(ZlibCompress(data)), data) << size;
        LzmaStream lzma = LzmaCompressRaw(data, false);
        EXPECT_EQ(LzmaDecompressRaw(lzma.properties, lzma.stream, data.size()), data) << size;
    }
}

TEST(Compress, ReportsIncompleteStreams) {
    const Bytes data = SampleData(4000);
    Bytes z = ZlibCompress(data);
    z.resize(z.size() / 2);
    EXPECT_THROW(ZlibDecompress(z), std::runtime_error);
    LzmaStream lzma = LzmaCompressRaw(data);
    lzma.stream.resize(lzma.stream.size() / 2);
    EXPECT_THROW(LzmaDecompressRaw(lzma.properties, lzma.stream, data.size()), std::runtime_error);
}

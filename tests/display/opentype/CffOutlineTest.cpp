// CFF outlines: built CFF faces (plain and CID-keyed) whose charstrings use every
// drawing operator, checked against FreeType; the interpreter's stack, subroutine and
// arithmetic rules on their own; damaged and hostile tables; a system .otf when there is one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/io/File.h"
#include "display/fonts/CffOutlines.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "tests/display/opentype/FontBuilder.h"
#include "tests/display/opentype/FreeTypeOracle.h"

namespace {

using namespace OpenTypeTest;
using Rendering::CharstringState;
using Rendering::GlyphOutlineBuilder;
using Rendering::GlyphOutlineSegment;
using Rendering::SwfOpenTypeFont;

enum CsOp : int32_t {
    kHstem = 1, kVstem = 3, kVmoveto = 4, kRlineto = 5, kHlineto = 6, kVlineto = 7, kRrcurveto = 8, kCallsubr = 10,
    kReturn = 11, kEndchar = 14, kHstemhm = 18, kHintmask = 19, kCntrmask = 20, kRmoveto = 21, kHmoveto = 22,
    kVstemhm = 23, kRcurveline = 24, kRlinecurve = 25, kVvcurveto = 26, kHhcurveto = 27, kCallgsubr = 29,
    kVhcurveto = 30, kHvcurveto = 31,
    kAnd = 1203, kOr = 1204, kNot = 1205, kAbs = 1209, kAdd = 1210, kSub = 1211, kDiv = 1212, kNeg = 1214,
    kEq = 1215, kDrop = 1218, kPut = 1220, kGet = 1221, kIfelse = 1222, kRandom = 1223, kMul = 1224, kSqrt = 1226,
    kDup = 1227, kExch = 1228, kIndex = 1229, kRoll = 1230, kHflex = 1234, kFlex = 1235, kHflex1 = 1236,
    kFlex1 = 1237,
};

Charstring Cs() { return Charstring{}; }

// Charstrings that draw with every path operator, one glyph each after .notdef.
std::vector<Bytes> DrawingGlyphs() {
    std::vector<Bytes> glyphs;
    glyphs.push_back(Cs().N(500).Op(kEndchar).bytes);
    // rmoveto with a width, rlineto with several pairs.
    glyphs.push_back(Cs().N(520).N(100).N(100).Op(kRmoveto).N(200).N(0).N(0).N(200).N(-200).N(0).Op(kRlineto)
                         .Op(kEndchar).bytes);
    // hlineto and vlineto alternate; hmoveto and vmoveto start further contours.
    glyphs.push_back(Cs().N(50).Op(kHmoveto).N(100).N(300).N(-100).Op(kHlineto).N(40).Op(kVmoveto).N(50).N(60)
                         .N(-50).Op(kVlineto).N(500).Op(kHmoveto).N(10).N(20).N(30).N(-40).Op(kVlineto).Op(kEndchar).bytes);
    // rrcurveto with two curves, rcurveline, rlinecurve.
    glyphs.push_back(Cs().N(0).N(0).Op(kRmoveto).N(10).N(50).N(40).N(60).N(50).N(0).N(30).N(-20).N(20).N(-40)
                         .N(0).N(-30).Op(kRrcurveto).N(-20).N(-10).N(-30).N(-20).N(-40).N(0).N(-10).N(10)
                         .Op(kRcurveline).N(20).N(5).N(10).N(10).N(10).N(20).N(30).N(5).N(-10).N(20)
                         .Op(kRlinecurve).Op(kEndchar).bytes);
    // vvcurveto and hhcurveto, with and without the odd first operand.
    glyphs.push_back(Cs().N(100).N(0).Op(kRmoveto).N(15).N(40).N(20).N(30).N(50).N(10).N(20).N(20).N(30)
                         .Op(kVvcurveto).N(-10).N(-40).N(-20).N(30).N(-50).Op(kHhcurveto).N(-60).N(-20).N(-30)
                         .N(-40).Op(kVvcurveto).N(5).N(-30).N(-20).N(10).N(-40).N(-20).N(10).N(-10).N(-30)
                         .Op(kHhcurveto).Op(kEndchar).bytes);
    // vhcurveto and hvcurveto with 4, 8 and 5 operands (the fifth is the last delta).
    glyphs.push_back(Cs().N(200).N(200).Op(kRmoveto).N(50).N(30).N(40).N(60).Op(kVhcurveto).N(-40).N(-30)
                         .N(-50).N(-60).N(-30).N(-40).N(-20).N(-30).Op(kHvcurveto).N(-30).N(20).N(40).N(50).N(7)
                         .Op(kVhcurveto).N(20).N(30).N(10).N(40).N(10).N(20).N(30).N(40).N(-5).Op(kHvcurveto)
                         .Op(kEndchar).bytes);
    // Hints: stems with a width, hintmask and cntrmask with their mask bytes.
    glyphs.push_back(Cs().N(480).N(0).N(50).N(400).N(50).Op(kHstemhm).N(10).N(40).Op(kVstemhm).Op(kHintmask).Raw({0xE0})
                         .N(10).N(10).Op(kRmoveto).N(100).N(100).Op(kRlineto).Op(kCntrmask).Raw({0xC0}).N(-50).N(20)
                         .Op(kRlineto).Op(kEndchar).bytes);
    // Local and global subroutines, nested.
    glyphs.push_back(Cs().N(30).N(30).Op(kRmoveto).N(-107).Op(kCallsubr).N(-106).Op(kCallgsubr).N(0).N(-90)
                         .Op(kRlineto).Op(kEndchar).bytes);
    // Flex family.
    glyphs.push_back(Cs().N(0).N(100).Op(kRmoveto).N(20).N(30).N(10).N(30).N(20).N(-10).N(30).Op(kHflex).N(10).N(5)
                         .N(20).N(10).N(30).N(-5).N(20).N(-5).N(30).N(-10).N(10).N(-5).N(50).Op(kFlex).N(10).N(5)
                         .N(20).N(10).N(30).N(20).N(30).N(-5).N(40).Op(kHflex1).N(10).N(20).N(10).N(20).N(10).N(20)
                         .N(10).N(-20).N(10).N(-10).N(15).Op(kFlex1).N(2).N(-20).N(3).N(-30).N(1).N(-30).N(2)
                         .N(20).N(1).N(10).N(30).Op(kFlex1).Op(kEndchar).bytes);
    // Arithmetic feeding coordinates.
    glyphs.push_back(Cs().N(7).N(5).Op(kAdd).N(3).Op(kSub).N(4).Op(kMul).N(-3).Op(kAbs).Op(kMul).N(2).Op(kDiv)
                         .N(10).Op(kNeg).Op(kExch).Op(kRmoveto).N(100).N(50).N(1).Op(kIndex).Op(kDrop).Op(kDup)
                         .Op(kAdd).Op(kRlineto).N(1).N(2).N(3).N(3).N(1).Op(kRoll).Op(kDrop).Op(kExch)
                         .Op(kRlineto).N(5).N(9).N(3).N(4).Op(kIfelse).N(9).N(5).N(4).N(3).Op(kIfelse)
                         .Op(kRlineto).N(4).N(4).Op(kEq).N(60).Op(kMul).N(0).N(1).Op(kAnd).N(-90).Op(kMul)
                         .Op(kRlineto).Op(kEndchar).bytes);
    // Fixed-point and 16-bit operands (whole values: FreeType rounds unscaled points).
    glyphs.push_back(Cs().Fixed(10.0).Fixed(-3.0).Op(kRmoveto).Raw({28, 0x04, 0xD2}).N(0).Op(kRlineto).N(0)
                         .Raw({28, 0xFB, 0x2E}).Op(kRlineto).Op(kEndchar).bytes);
    return glyphs;
}

CffSpec DrawingSpec() {
    CffSpec spec;
    spec.charStrings = DrawingGlyphs();
    spec.localSubrs = {Cs().N(100).N(0).Op(kRlineto).N(-106).Op(kCallsubr).Op(kReturn).bytes,
                       Cs().N(0).N(100).Op(kRlineto).Op(kReturn).bytes};
    spec.globalSubrs = {Cs().N(7).Op(kReturn).bytes, Cs().N(-50).N(10).N(-50).N(-10).Op(kRlineto).Op(kReturn).bytes};
    return spec;
}

// Runs charstring glyph `glyph` of the face on a fresh state and returns the state.
CharstringState RunGlyph(SwfOpenTypeFont& font, int32_t glyph, GlyphOutlineBuilder& builder) {
    CharstringState state;
    state.builder = &builder;
    state.subrs = font.cff->localSubrs ? &*font.cff->localSubrs : nullptr;
    const auto& bounds = font.cff->charStrings;
    font.cff->RunCharstring(bounds[size_t(glyph)], bounds[size_t(glyph) + 1], state, 0);
    return state;
}

std::shared_ptr<SwfOpenTypeFont> OpenCharstrings(const std::vector<Bytes>& charStrings,
                                                 const std::vector<Bytes>& localSubrs = {},
                                                 const std::vector<Bytes>& globalSubrs = {}) {
    CffSpec spec;
    spec.charStrings = charStrings;
    spec.localSubrs = localSubrs;
    spec.globalSubrs = globalSubrs;
    return Open(CffFont(spec));
}

}  // namespace

TEST(CffOutline, EveryDrawingOperatorMatchesFreeType) {
    const Bytes bytes = CffFont(DrawingSpec());
    auto font = Open(bytes);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->cff, nullptr);
    EXPECT_FALSE(font->cff->isCid);
    EXPECT_EQ(font->cff->glyphCount, int32_t(DrawingGlyphs().size()));
    FreeTypeFace reference(bytes);
    ASSERT_TRUE(reference);
    std::vector<GlyphOutlineSegment> expected;
    for (int32_t g = 0; g < font->cff->glyphCount; ++g) {
        ASSERT_TRUE(reference.Outline(g, expected)) << "glyph " << g;
        const auto& ours = font->GetGlyphOutline(g);
        EXPECT_EQ(ours.empty(), g == 0) << "glyph " << g;
        EXPECT_EQ(CompareOutlines(ours, expected, 0.01f), "") << "glyph " << g;
    }
}

TEST(CffOutline, CidFontsTakeLocalSubroutinesOfTheGlyphsFontDict) {
    CffSpec spec;
    const Bytes callFirstSubr = Cs().N(0).N(0).Op(kRmoveto).N(-107).Op(kCallsubr).Op(kEndchar).bytes;
    spec.charStrings = std::vector<Bytes>(30, callFirstSubr);
    spec.charStrings[0] = Cs().Op(kEndchar).bytes;
    for (int32_t fd = 0; fd < 3; ++fd) {
        spec.fontDicts.push_back({{Cs().N(100 * (fd + 1)).N(0).N(0).N(50).Op(kRlineto).Op(kReturn).bytes}});
    }
    spec.fdRanges = {{0, 1}, {10, 2}};
    spec.fdSentinel = 20;
    const Bytes bytes = CffFont(spec);
    auto font = Open(bytes);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->cff, nullptr);
    EXPECT_TRUE(font->cff->isCid);
    ASSERT_EQ(font->cff->fontDictSubrs.size(), 3u);
    struct Case {
        int32_t glyph;
        float lineLength;
    };
    for (const Case& c : {Case{9, 200}, Case{10, 300}, Case{19, 300}, Case{25, 100}}) {
        const auto& outline = font->GetGlyphOutline(c.glyph);
        ASSERT_FALSE(outline.empty()) << c.glyph;
        EXPECT_EQ(outline[0].toX, c.lineLength) << c.glyph;
    }
    // FreeType agrees within the sentinel (it gives the glyphs beyond it no font dict).
    FreeTypeFace reference(bytes);
    ASSERT_TRUE(reference);
    std::vector<GlyphOutlineSegment> expected;
    for (int32_t g = 1; g < 20; ++g) {
        ASSERT_TRUE(reference.Outline(g, expected)) << g;
        EXPECT_EQ(CompareOutlines(font->GetGlyphOutline(g), expected, 0.01f), "") << "glyph " << g;
    }
}

TEST(CffOutline, AWidthBeforeTheMoveIsDropped) {
    auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, Cs().N(400).N(30).N(40).Op(kRmoveto).N(10).N(0).Op(kRlineto)
                                                              .Op(kEndchar).bytes});
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(1);
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[0].fromX, 30.0f);
    EXPECT_EQ(outline[0].fromY, 40.0f);
}

TEST(CffOutline, StemsCountTheirPairsAndSkipMaskBytes) {
    auto font = OpenCharstrings({
        Cs().Op(kEndchar).bytes,
        Cs().N(9).N(1).N(2).N(3).N(4).Op(kHstem).bytes,  // 5: the first is the width
        Cs().N(1).N(2).N(3).N(4).Op(kHstem).N(5).N(6).Op(kHintmask).Raw({0xFF}).N(77).bytes,
    });
    ASSERT_NE(font, nullptr);
    GlyphOutlineBuilder b1;
    const CharstringState five = RunGlyph(*font, 1, b1);
    EXPECT_EQ(five.stemCount, 2);
    EXPECT_TRUE(five.widthSeen);
    GlyphOutlineBuilder b2;
    const CharstringState masked = RunGlyph(*font, 2, b2);
    EXPECT_EQ(masked.stemCount, 3);
    // One mask byte skipped: 77 is read as an operand.
    ASSERT_EQ(masked.top, 1);
    EXPECT_EQ(masked.stack[0], 77.0);
}

TEST(CffOutline, SubroutineBiasFollowsTheCount) {
    struct Case {
        size_t count;
        int32_t operand;
        size_t target;
    };
    for (const Case& c : {Case{100, -107, 0}, Case{1240, -1131, 0}, Case{1240, 0, 1131}, Case{33900, -32768, 0},
                          Case{33900, 100, 32868}}) {
        std::vector<Bytes> subrs(c.count, Bytes{kReturn});
        subrs[c.target] = Cs().N(25).N(0).Op(kRlineto).Op(kReturn).bytes;
        auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, Cs().N(0).N(0).Op(kRmoveto).N(c.operand).Op(kCallsubr)
                                                                  .Op(kEndchar).bytes},
                                    subrs);
        ASSERT_NE(font, nullptr) << c.count;
        const auto& outline = font->GetGlyphOutline(1);
        ASSERT_FALSE(outline.empty()) << c.count << " " << c.operand;
        EXPECT_EQ(outline[0].toX, 25.0f);
    }
}

TEST(CffOutline, SubroutinesNestTenDeep) {
    // Subroutine i draws one unit up and calls i + 1; the charstring calls subroutine 0.
    std::vector<Bytes> subrs;
    for (int32_t i = 0; i < 12; ++i) {
        subrs.push_back(Cs().N(0).N(1).Op(kRlineto).N(i + 1 - 107).Op(kCallsubr).Op(kReturn).bytes);
    }
    auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, Cs().N(0).N(0).Op(kRmoveto).N(-107).Op(kCallsubr)
                                                              .Op(kEndchar).bytes},
                                subrs);
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(1);
    // Levels 1 to 10 each draw a unit, the eleventh runs nothing; then the closing line.
    ASSERT_EQ(outline.size(), 11u);
    EXPECT_EQ(outline[9].toY, 10.0f);
}

TEST(CffOutline, AnOperandOnAFullStackIsLost) {
    Charstring full = Cs();
    for (int32_t i = 0; i < 514; ++i) full.N(i % 100);
    auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, full.bytes});
    ASSERT_NE(font, nullptr);
    GlyphOutlineBuilder b;
    const CharstringState state = RunGlyph(*font, 1, b);
    EXPECT_EQ(state.top, 513);
    EXPECT_EQ(state.stack[512], double(512 % 100));
}

TEST(CffOutline, ArithmeticOperatorsLeaveTheirResultsOnTheStack) {
    struct Case {
        const char* name;
        Bytes program;
        std::vector<double> stack;
    };
    const std::vector<Case> cases = {
        {"random", Cs().Op(kRandom).bytes, {0.5}},
        {"div by zero", Cs().N(7).N(0).Op(kDiv).bytes, {0.0}},
        {"div", Cs().N(7).N(2).Op(kDiv).bytes, {3.5}},
        {"sqrt of negative", Cs().N(-4).Op(kSqrt).bytes, {0.0}},
        {"sqrt", Cs().N(9).Op(kSqrt).bytes, {3.0}},
        {"roll forward", Cs().N(1).N(2).N(3).N(3).N(1).Op(kRoll).bytes, {3, 1, 2}},
        {"roll backward", Cs().N(1).N(2).N(3).N(3).N(-1).Op(kRoll).bytes, {2, 3, 1}},
        {"roll deeper than the stack", Cs().N(1).N(2).N(5).N(1).Op(kRoll).bytes, {1, 2}},
        {"index 0 copies the operand below", Cs().N(4).N(5).N(0).Op(kIndex).bytes, {4, 5, 5}},
        {"index 1", Cs().N(4).N(5).N(1).Op(kIndex).bytes, {4, 5, 4}},
        {"index below the stack", Cs().N(4).N(5).Op(kIndex).bytes, {4, 0}},
        {"negative index counts as 0", Cs().N(4).N(5).N(-3).Op(kIndex).bytes, {4, 5, 5}},
        {"put and get", Cs().N(42).N(3).Op(kPut).N(3).Op(kGet).N(40).Op(kGet).bytes, {42, 0}},
        {"ifelse", Cs().N(1).N(2).N(5).N(5).Op(kIfelse).N(1).N(2).N(6).N(5).Op(kIfelse).bytes, {1, 2}},
        {"logic", Cs().N(3).N(0).Op(kAnd).N(3).N(0).Op(kOr).N(0).Op(kNot).N(2).N(2).Op(kEq).bytes, {0, 1, 1, 1}},
        {"too few operands change nothing", Cs().N(3).Op(kAdd).Op(kExch).Op(kMul).bytes, {3}},
        {"dup exch drop neg abs", Cs().N(2).Op(kDup).N(5).Op(kExch).Op(kDrop).Op(kNeg).N(-8).Op(kAbs).bytes,
         {2, -5, 8}},
        {"fixed and 16-bit operands", Cs().Fixed(10.5).Fixed(-3.25).Raw({28, 0xFB, 0x2E}).N(1131).N(-1131).bytes,
         {10.5, -3.25, -1234, 1131, -1131}},
        {"unknown escape clears", Cs().N(2).N(3).Op(1200 + 38).bytes, {}},
        {"flex with too few operands clears", Cs().N(2).N(3).Op(kFlex).bytes, {}},
    };
    for (const Case& c : cases) {
        auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, c.program});
        ASSERT_NE(font, nullptr) << c.name;
        GlyphOutlineBuilder b;
        const CharstringState state = RunGlyph(*font, 1, b);
        std::vector<double> stack(state.stack.begin(), state.stack.begin() + state.top);
        EXPECT_EQ(stack, c.stack) << c.name;
    }
}

TEST(CffOutline, RcurvelineDrawsALineWithTheFirstTwoOfSixOperands) {
    auto font = OpenCharstrings({Cs().Op(kEndchar).bytes,
                                 Cs().N(0).N(0).Op(kRmoveto).N(10).N(20).N(30).N(40).N(50).N(60).Op(kRcurveline)
                                     .Op(kEndchar).bytes,
                                 Cs().N(0).N(0).Op(kRmoveto).N(10).N(20).N(30).N(40).N(50).N(60).N(70).N(80)
                                     .Op(kRcurveline).Op(kEndchar).bytes});
    ASSERT_NE(font, nullptr);
    const auto& six = font->GetGlyphOutline(1);
    ASSERT_EQ(six.size(), 2u);  // the line and the closing line
    EXPECT_EQ(six[0].kind, GlyphOutlineSegment::Line);
    EXPECT_EQ(six[0].toX, 10.0f);
    EXPECT_EQ(six[0].toY, 20.0f);
    const auto& eight = font->GetGlyphOutline(2);
    ASSERT_EQ(eight.size(), 4u);  // a curve in two quadratics, the line, the closing line
    EXPECT_EQ(eight[1].toX, 90.0f);
    EXPECT_EQ(eight[2].toX, 160.0f);
    EXPECT_EQ(eight[2].toY, 200.0f);
}

TEST(CffOutline, AMoveWithoutOperandsEndsTheGlyphKeepingWhatWasDrawn) {
    auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, Cs().N(0).N(0).Op(kRmoveto).N(40).N(0).Op(kRlineto)
                                                              .Op(kHmoveto).N(0).N(40).Op(kRlineto).Op(kEndchar).bytes});
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(1);
    ASSERT_EQ(outline.size(), 2u);  // the line and the line closing the contour
    EXPECT_EQ(outline[0].toX, 40.0f);
    EXPECT_EQ(outline[1].toX, 0.0f);
}

TEST(CffOutline, AnOpenPathWithoutEndcharIsClosed) {
    auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, Cs().N(5).N(5).Op(kRmoveto).N(100).N(0).N(0).N(100)
                                                              .Op(kRlineto).bytes});
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(1);
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[2].toX, 5.0f);
    EXPECT_EQ(outline[2].toY, 5.0f);
}

TEST(CffOutline, ATopDictWithoutCharStringsLeavesNoCffOutlines) {
    CffSpec spec = DrawingSpec();
    spec.withCharStrings = false;
    auto font = Open(CffFont(spec));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cff, nullptr);
    EXPECT_TRUE(font->GetGlyphOutline(1).empty());
}

TEST(CffOutline, ATableRunningOutsideTheBytesRaisesFromLoad) {
    Bytes bytes = CffFont(DrawingSpec());
    // The CFF table is the first; its header size now sends the Name INDEX to a count of
    // 65535 four-byte offsets, which run past the end of the block.
    const size_t cffAt = size_t(bytes[12 + 8]) << 24 | size_t(bytes[12 + 9]) << 16 | size_t(bytes[12 + 10]) << 8 |
                         bytes[12 + 11];
    Writer w{bytes};
    w.bytes[cffAt + 2] = 0xFF;
    w.bytes[cffAt + 0xFF] = 0xFF;
    w.bytes[cffAt + 0xFF + 1] = 0xFF;
    w.bytes[cffAt + 0xFF + 2] = 4;
    auto owner = std::make_shared<const Bytes>(w.bytes);
    EXPECT_THROW(SwfOpenTypeFont::LoadBuffer(owner, 0), IndexOutOfRangeException);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "vorbelin-cff-broken.otf";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(w.bytes.data()),
                                                std::streamsize(w.bytes.size()));
    EXPECT_EQ(SwfOpenTypeFont::LoadFile(file.string(), 0), nullptr);
    std::filesystem::remove(file);
}

TEST(CffOutline, ReadsRealNumbersInDicts) {
    // A DICT in a table of its own: -2.25 then operator 1, 1.5E-1 then operator 2.
    const Bytes dict = {0x1E, 0xE2, 0xA2, 0x5F, 1, 0x1E, 0x1A, 0x5C, 0x1F, 2, 0x1E, 0xFF, 3};
    auto font = Open(CffFont(DrawingSpec(), {{"zDCT", dict}}));
    ASSERT_NE(font, nullptr);
    const auto* table = font->FindTable(SwfOpenTypeFont::Tag("zDCT"));
    ASSERT_NE(table, nullptr);
    const auto parsed = font->cff->ParseDict(table->offset, table->offset + int64_t(dict.size()));
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed.at(1), std::vector<double>{-2.25});
    EXPECT_EQ(parsed.at(2), std::vector<double>{0.15});
    EXPECT_EQ(parsed.at(3), std::vector<double>{0.0});  // empty text is rejected: 0
}

TEST(CffOutline, OperandsConvertToIntegersByTruncation) {
    EXPECT_EQ(Rendering::CffOperandToInt(2.9), 2);
    EXPECT_EQ(Rendering::CffOperandToInt(-2.9), -2);
    EXPECT_EQ(Rendering::CffOperandToInt(2147483647.0), 2147483647);
    EXPECT_EQ(Rendering::CffOperandToInt(2147483648.0), INT32_MIN);
    EXPECT_EQ(Rendering::CffOperandToInt(-2147483648.5), INT32_MIN);
    EXPECT_EQ(Rendering::CffOperandToInt(-2147483649.0), INT32_MIN);
    EXPECT_EQ(Rendering::CffOperandToInt(std::nan("")), INT32_MIN);
}

TEST(CffOutline, HostileSubroutineFanOutIsCutOff) {
    // Every subroutine calls the next one 100 times: 100^10 calls without a bound.
    std::vector<Bytes> subrs;
    for (int32_t i = 0; i < 12; ++i) {
        Charstring s = Cs().N(1).N(1).Op(kRlineto);
        for (int32_t k = 0; k < 100; ++k) s.N(i + 1 - 107).Op(kCallsubr);
        subrs.push_back(s.Op(kReturn).bytes);
    }
    auto font = OpenCharstrings({Cs().Op(kEndchar).bytes, Cs().N(0).N(0).Op(kRmoveto).N(-107).Op(kCallsubr)
                                                              .Op(kEndchar).bytes},
                                subrs);
    ASSERT_NE(font, nullptr);
    const auto& outline = font->GetGlyphOutline(1);
    EXPECT_FALSE(outline.empty());
    EXPECT_LE(outline.size(), 2 * GlyphOutlineBuilder::MaxSegments);
}

TEST(CffSystemFont, EveryGlyphOfASystemOpenTypeFontMatchesFreeType) {
    std::string path;
    for (const char* candidate : {"/usr/share/fonts/opentype/freefont/FreeSans.otf",
                                  "/usr/share/fonts/opentype/freefont/FreeSerif.otf"}) {
        if (std::filesystem::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) {
        GTEST_SKIP() << "no CFF system font (Debian package fonts-freefont-otf); the built CFF fonts above still run";
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(File::ReadAllBytes(path, bytes, File::NoSizeLimit));
    auto font = Open(bytes);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->cff, nullptr);
    FreeTypeFace reference(bytes);
    ASSERT_TRUE(reference);
    int failures = 0;
    std::vector<GlyphOutlineSegment> expected;
    for (int32_t g = 0; g < font->numGlyphs && failures < 5; ++g) {
        ASSERT_TRUE(reference.Outline(g, expected)) << g;
        const std::string difference = CompareOutlines(font->GetGlyphOutline(g), expected, 1.0f);
        if (!difference.empty()) {
            ADD_FAILURE() << path << " glyph " << g << ": " << difference;
            ++failures;
        }
    }
}

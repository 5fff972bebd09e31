// Pair kerning from kern tables and GPOS pair adjustments of built fonts, and the kern
// tables of DejaVu fonts against FreeType.
#include <gtest/gtest.h>

#include "base/io/File.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "tests/display/opentype/FontBuilder.h"
#include "tests/display/opentype/FreeTypeOracle.h"

namespace {

using namespace OpenTypeTest;
using Rendering::SwfOpenTypeFont;

std::shared_ptr<SwfOpenTypeFont> FontWith(const std::vector<Table>& extra) {
    std::vector<Table> tables = {
        {"head", Head(1000)},
        {"maxp", Maxp(400)},
        {"cmap", Cmap({{3, 1, CmapFormat4({{'A', 1}})}})},
    };
    tables.insert(tables.end(), extra.begin(), extra.end());
    return Open(Sfnt(tables));
}

// Pair format 1: glyph 5 before 6 is -40, before 9 is -70.
Bytes PairsOfFive(uint32_t valueFormat1 = 4) { return PairPosFormat1({{5, {{6, -40}, {9, -70}}}}, valueFormat1); }

}  // namespace

TEST(KernTable, ReadsHorizontalFormatZeroSubtables) {
    auto font = FontWith({{"kern", Kern({{1, {{1, 2, -50}, {3, 4, 25}}}, {1, {{1, 2, -60}, {7, 8, 0}}}})}});
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->kernPairs.has_value());
    EXPECT_EQ(font->GetKerning(1, 2), -60);  // a later subtable replaces the value
    EXPECT_EQ(font->GetKerning(3, 4), 25);
    EXPECT_EQ(font->GetKerning(4, 3), 0);
    EXPECT_EQ(font->GetKernTablePair(1, 2), -60);
    EXPECT_EQ(font->GetKernTablePair(7, 8), 0);
}

TEST(KernTable, IgnoresCrossStreamVerticalAndOtherFormats) {
    struct Case {
        const char* name;
        uint32_t coverage;
        bool used;
    };
    for (const Case& c : {Case{"horizontal", 0x0001, true}, Case{"minimum and override bits", 0x000B, true},
                          Case{"cross-stream", 0x0005, false}, Case{"vertical", 0x0000, false},
                          Case{"format 2", 0x0201, false}}) {
        auto font = FontWith({{"kern", Kern({{c.coverage, {{1, 2, -50}}}})}});
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->kernPairs.has_value(), c.used) << c.name;
        EXPECT_EQ(font->GetKerning(1, 2), c.used ? -50 : 0) << c.name;
    }
}

TEST(KernTable, ReadsNoPairsFromTheVersionOneLayoutButStillUsesGpos) {
    Writer v1;
    v1.U32(0x00010000).U32(1).U32(16 + 6).U16(1).U16(1).U16(0).U16(0).U16(0).U16(1).U16(2).S16(-50);
    auto font = FontWith({{"kern", v1.bytes}, {"GPOS", Gpos({{"kern", {0}}}, {{2, {PairPosFormat1({{1, {{2, -33}}}})}}})}});
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->kernPairs.has_value());
    EXPECT_EQ(font->GetKerning(1, 2), -33);
    EXPECT_EQ(font->GetKernTablePair(1, 2), 0);
}

TEST(KernTable, AListedZeroHidesGposAndMissingPairsFallBackToIt) {
    auto font = FontWith({{"kern", Kern({{1, {{5, 6, 0}}}})}, {"GPOS", Gpos({{"kern", {0}}}, {{2, {PairsOfFive()}}})}});
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetKerning(5, 6), 0);
    EXPECT_EQ(font->GetKerning(5, 9), -70);
    EXPECT_EQ(font->GetKernTablePair(5, 9), 0);  // never GPOS
}

TEST(KernTable, StopsAtPairsBeyondTheBlock) {
    // The subtable claims 3 pairs, the block holds 1 (kern is the last table, its tail cut).
    Bytes kern = Kern({{1, {{1, 2, -50}, {3, 4, -60}, {5, 6, -70}}}});
    kern.resize(kern.size() - 12);
    Bytes bytes = Sfnt({{"head", Head(1000)}, {"maxp", Maxp(10)}, {"kern", kern}});
    bytes.resize(bytes.size() - ((4 - kern.size() % 4) % 4));
    auto font = Open(bytes);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetKerning(1, 2), -50);
    EXPECT_EQ(font->GetKerning(3, 4), 0);
    EXPECT_EQ(font->kernPairs->Count(), 1);
}

TEST(GposKerning, ReadsPairSetsAndClassPairs) {
    const Bytes classPairs = PairPosFormat2(CoverageFormat2({{10, 19, 0}}), ClassDefFormat1(10, {0, 1, 1, 2}),
                                            ClassDefFormat2({{30, 34, 1}, {40, 40, 2}}),
                                            {{0, -10, -20}, {0, -30, -40}, {5, 0, -60}});
    auto font = FontWith({{"GPOS", Gpos({{"kern", {0, 1}}}, {{2, {PairsOfFive()}}, {2, {classPairs}}})}});
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->gposPairSubtables.has_value());
    EXPECT_EQ(font->gposPairSubtables->size(), 2u);
    struct Case {
        int32_t left, right, value;
    };
    for (const Case& c : {Case{5, 6, -40}, Case{5, 9, -70}, Case{5, 7, 0}, Case{10, 30, -10}, Case{11, 34, -30},
                          Case{12, 40, -40}, Case{13, 30, 0}, Case{13, 99, 5}, Case{14, 30, -10}, Case{20, 30, 0}}) {
        EXPECT_EQ(font->GetKerning(c.left, c.right), c.value) << c.left << " " << c.right;
    }
}

TEST(GposKerning, APairSetWithoutAdvanceEndsTheSearchAClassZeroDoesNot) {
    // First subtable: pair (5, 6) listed with only XPlacement; second would give -99.
    const Bytes placementOnly = PairPosFormat1({{5, {{6, 0}}}}, 1);
    const Bytes later = PairPosFormat1({{5, {{6, -99}}}, {7, {{8, -99}}}});
    // Class pairs whose value for (7, 8) is 0: the later subtable answers.
    const Bytes zeroClass = PairPosFormat2(CoverageFormat1({7}), ClassDefFormat1(7, {1}), ClassDefFormat1(8, {1}),
                                           {{0, 0}, {0, 0}});
    auto font = FontWith({{"GPOS", Gpos({{"kern", {0, 1, 2}}}, {{2, {placementOnly}}, {2, {zeroClass}}, {2, {later}}})}});
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetKerning(5, 6), 0);
    EXPECT_EQ(font->GetKerning(7, 8), -99);
}

TEST(GposKerning, ReadsTheAdvanceAfterPlacementsInTheValueRecord) {
    for (uint32_t format : {4u, 5u, 6u, 7u, 15u}) {
        auto font = FontWith({{"GPOS", Gpos({{"kern", {0}}}, {{2, {PairPosFormat1({{5, {{6, -40}}}}, format, 5)}}})}});
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetKerning(5, 6), -40) << format;
    }
}

TEST(GposKerning, UsesExtensionLookupsAndOnlyKernFeatures) {
    auto font = FontWith({{"GPOS", Gpos({{"mark", {1}}, {"kern", {0}}},
                                        {{2, {PairsOfFive()}, true}, {2, {PairPosFormat1({{1, {{2, -5}}}})}}})}});
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetKerning(5, 6), -40);
    EXPECT_EQ(font->GetKerning(1, 2), 0);  // only under "mark"
}

TEST(GposKerning, ListsALookupOnceWhateverNamesIt) {
    auto font = FontWith({{"GPOS", Gpos({{"kern", {0}}, {"kern", {0, 1}}, {"kern", {1}}},
                                        {{2, {PairsOfFive()}}, {1, {Bytes(8, 0)}}})}});
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->gposPairSubtables.has_value());
    EXPECT_EQ(font->gposPairSubtables->size(), 1u);  // the single-adjustment lookup is no pair lookup
}

TEST(GposKerning, FindsGlyphsInCoverageRangesAndClassTables) {
    auto font = FontWith({{"zCov", CoverageFormat2({{2, 4, 0}, {10, 20, 5}, {30, 30, 16}})},
                          {"zCls", ClassDefFormat2({{2, 4, 7}, {10, 20, 8}})},
                          {"zOne", CoverageFormat1({3, 8, 40})}});
    ASSERT_NE(font, nullptr);
    const int64_t ranges = font->FindTable(SwfOpenTypeFont::Tag("zCov"))->offset;
    const int64_t classes = font->FindTable(SwfOpenTypeFont::Tag("zCls"))->offset;
    const int64_t list = font->FindTable(SwfOpenTypeFont::Tag("zOne"))->offset;
    EXPECT_EQ(font->LookupCoverage(ranges, 13), 8);
    EXPECT_EQ(font->LookupCoverage(ranges, 30), 16);
    EXPECT_EQ(font->LookupCoverage(ranges, 2), 0);
    EXPECT_EQ(font->LookupCoverage(ranges, 5), -1);
    EXPECT_EQ(font->LookupCoverage(ranges, -1), -1);
    EXPECT_EQ(font->LookupCoverage(list, 8), 1);
    EXPECT_EQ(font->LookupCoverage(list, 9), -1);
    EXPECT_EQ(font->LookupClass(classes, 3), 7);
    EXPECT_EQ(font->LookupClass(classes, 20), 8);
    EXPECT_EQ(font->LookupClass(classes, 21), 0);
    EXPECT_EQ(font->LookupCoverage(font->FindTable(SwfOpenTypeFont::Tag("maxp"))->offset, 1), -1);  // format 0
}

TEST(GposKerning, CachesEveryAnswerZeroIncluded) {
    auto font = FontWith({{"GPOS", Gpos({{"kern", {0}}}, {{2, {PairsOfFive()}}})}});
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetKerning(5, 6), -40);
    EXPECT_EQ(font->GetKerning(6, 5), 0);
    // Without its subtables the face would now answer 0; the cache still answers.
    font->gposPairSubtables.reset();
    EXPECT_EQ(font->GetKerning(5, 6), -40);
    EXPECT_EQ(font->kerningCache.Count(), 2);
}

TEST(KerningSystemFont, DejaVuKernTablesMatchFreeType) {
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
        const std::string path = DejaVuPath(file);
        std::vector<uint8_t> bytes;
        if (!File::ReadAllBytes(path, bytes, File::NoSizeLimit)) {
            GTEST_SKIP() << "system font missing: " << path << " (Debian package fonts-dejavu-core)";
        }
        auto font = Open(bytes);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->kernPairs.has_value()) << file;
        ASSERT_TRUE(font->gposPairSubtables.has_value()) << file;
        FreeTypeFace reference(bytes);
        ASSERT_TRUE(reference);
        int kerned = 0;
        for (char16_t a = 0x20; a < 0x7F; ++a) {
            for (char16_t b = 0x20; b < 0x7F; ++b) {
                const int32_t left = font->GetGlyphIndex(a);
                const int32_t right = font->GetGlyphIndex(b);
                FT_Vector kerning{};
                ASSERT_EQ(FT_Get_Kerning(reference.Face(), FT_UInt(left), FT_UInt(right), FT_KERNING_UNSCALED, &kerning),
                          0);
                ASSERT_EQ(font->GetKernTablePair(left, right), kerning.x) << file << " " << char(a) << char(b);
                if (kerning.x != 0) {
                    ++kerned;
                    EXPECT_EQ(font->GetKerning(left, right), kerning.x);
                }
            }
        }
        EXPECT_GT(kerned, 100) << file;
    }
}

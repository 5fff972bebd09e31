// Opening faces: blocks and directories, collections, global metrics, cmap choice and
// lookups, advances and family names, against built fonts and against FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <filesystem>
#include <fstream>

#include "base/io/File.h"
#include "base/text/Utf.h"
#include "display/fonts/SwfOpenTypeFont.h"
#include "tests/display/opentype/FontBuilder.h"
#include "tests/display/opentype/FreeTypeOracle.h"

namespace {

using namespace OpenTypeTest;
using Rendering::SwfOpenTypeFont;

// head, maxp, hhea, hmtx and a format-4 cmap of 'A' to glyph 1: the least usable face.
std::vector<Table> BasicTables(uint32_t unitsPerEm = 1000, uint32_t glyphs = 3) {
    return {
        {"head", Head(unitsPerEm)},
        {"maxp", Maxp(glyphs)},
        {"hhea", Hhea(900, -300, 100, 2)},
        {"hmtx", Hmtx({400, 600})},
        {"cmap", Cmap({{3, 1, CmapFormat4({{'A', 1}, {'B', 2}})}})},
    };
}

std::vector<Table> Without(std::vector<Table> tables, const std::string& tag) {
    std::erase_if(tables, [&](const Table& t) { return t.tag == tag; });
    return tables;
}

std::vector<Table> Replaced(std::vector<Table> tables, const Table& table) {
    tables = Without(std::move(tables), table.tag);
    tables.push_back(table);
    return tables;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    File::ReadAllBytes(path, bytes, File::NoSizeLimit);
    return bytes;
}

}  // namespace

TEST(OpenTypeLoad, RefusesNullDataAndBlocksShorterThanTwelveBytes) {
    const Bytes eleven(11, 0);
    EXPECT_EQ(SwfOpenTypeFont::Load(nullptr, 100, nullptr, 0), nullptr);
    EXPECT_EQ(SwfOpenTypeFont::Load(eleven.data(), eleven.size(), nullptr, 0), nullptr);
    EXPECT_EQ(SwfOpenTypeFont::LoadBuffer(nullptr, 0), nullptr);
    // Twelve bytes are parsed: a directory of no tables, which has no head.
    Bytes twelve = Sfnt({});
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(Open(twelve), nullptr);
}

TEST(OpenTypeLoad, KeepsTheOwnerAliveAndDropsItOnFailure) {
    auto bytes = std::make_shared<const Bytes>(Sfnt(BasicTables()));
    std::weak_ptr<const Bytes> watch = bytes;
    auto font = SwfOpenTypeFont::LoadBuffer(std::move(bytes), 0);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(watch.expired());
    font.reset();
    EXPECT_TRUE(watch.expired());

    auto broken = std::make_shared<const Bytes>(Sfnt(Without(BasicTables(), "head")));
    std::weak_ptr<const Bytes> brokenWatch = broken;
    EXPECT_EQ(SwfOpenTypeFont::LoadBuffer(std::move(broken), 0), nullptr);
    EXPECT_TRUE(brokenWatch.expired());
}

TEST(OpenTypeLoad, NeedsAHeadTableOfFiftyFourBytes) {
    auto tables = BasicTables();
    EXPECT_EQ(Open(Sfnt(Replaced(tables, {"head", Head(1000, 0, 53)}))), nullptr);
    EXPECT_NE(Open(Sfnt(Replaced(tables, {"head", Head(1000, 0, 54)}))), nullptr);
    EXPECT_EQ(Open(Sfnt(Without(tables, "head"))), nullptr);
}

TEST(OpenTypeLoad, IsUsableWithACmapOrWithGlyphs) {
    // cmap without maxp: the cmap's glyph comes back unchanged.
    auto noMaxp = Open(Sfnt(Replaced(Without(BasicTables(), "maxp"),
                                     {"cmap", Cmap({{3, 1, CmapFormat4({{'A', 4000}})}})})));
    ASSERT_NE(noMaxp, nullptr);
    EXPECT_EQ(noMaxp->numGlyphs, 0);
    EXPECT_EQ(noMaxp->GetGlyphIndex('A'), 4000);

    // Glyphs without cmap: every code maps to 0.
    auto noCmap = Open(Sfnt(Without(BasicTables(), "cmap")));
    ASSERT_NE(noCmap, nullptr);
    EXPECT_EQ(noCmap->GetGlyphIndex('A'), 0);

    // Neither: unusable.
    EXPECT_EQ(Open(Sfnt(Without(Without(BasicTables(), "cmap"), "maxp"))), nullptr);
}

TEST(OpenTypeLoad, RaisesUnitsPerEmToSixteenAndHalvesItWithoutHmtx) {
    for (uint32_t upem : {0u, 10u}) {
        auto font = Open(Sfnt(Without(BasicTables(upem), "hmtx")));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->unitsPerEm, 16);
        EXPECT_EQ(font->GetAdvanceWidth(1), 8);
    }
}

TEST(OpenTypeLoad, ALaterDirectoryRecordOfTheSameTagWins) {
    auto tables = BasicTables();
    tables.push_back({"maxp", Maxp(7)});
    auto font = Open(Sfnt(tables));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->numGlyphs, 7);
}

TEST(OpenTypeLoad, SkipsTablesThatRunPastTheBlock) {
    Bytes bytes = Sfnt(BasicTables());
    // The maxp record (second) claims more bytes than the block has.
    Writer w{bytes};
    w.PutU32(12 + 16 * 1 + 12, uint32_t(bytes.size()));
    auto font = Open(w.bytes);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FindTable(SwfOpenTypeFont::Tag("maxp")), nullptr);
    EXPECT_EQ(font->numGlyphs, 0);
}

TEST(OpenTypeMetrics, ReadsHheaOs2AndPost) {
    Os2Fields os2;
    os2.subscriptYSize = 650;
    os2.subscriptYOffset = 140;
    os2.superscriptYSize = 651;
    os2.superscriptYOffset = 477;
    os2.strikeoutSize = 49;
    os2.strikeoutPosition = 258;
    os2.fsSelection = 0x8021;
    os2.typoAscender = 760;
    os2.typoDescender = -240;
    os2.typoLineGap = 200;
    os2.winAscent = 65000;
    os2.winDescent = 300;
    auto tables = BasicTables();
    tables.push_back({"OS/2", Os2(os2)});
    tables.push_back({"post", Post(-123, 45)});
    auto font = Open(Sfnt(tables));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->ascender, 900);
    EXPECT_EQ(font->descender, -300);
    EXPECT_EQ(font->lineGap, 100);
    EXPECT_TRUE(font->hasTypoMetrics);
    EXPECT_EQ(font->typoAscender, 760);
    EXPECT_EQ(font->typoDescender, -240);
    EXPECT_EQ(font->typoLineGap, 200);
    EXPECT_EQ(font->winAscent, 65000u);
    EXPECT_EQ(font->winDescent, 300u);
    EXPECT_EQ(font->fsSelection, 0x8021u);
    EXPECT_EQ(font->subscriptYSize, 650);
    EXPECT_EQ(font->subscriptYOffset, 140);
    EXPECT_EQ(font->superscriptYSize, 651);
    EXPECT_EQ(font->superscriptYOffset, 477);
    EXPECT_EQ(font->strikeoutSize, 49);
    EXPECT_EQ(font->strikeoutPosition, 258);
    EXPECT_EQ(font->underlinePosition, -123);
    EXPECT_EQ(font->underlineThickness, 45);
}

TEST(OpenTypeMetrics, CompletesMissingMetricsFromOneAnother) {
    // No typographic metrics: they take hhea's.
    auto plain = Open(Sfnt(BasicTables()));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->hasTypoMetrics);
    EXPECT_EQ(plain->typoAscender, 900);
    EXPECT_EQ(plain->typoDescender, -300);
    EXPECT_EQ(plain->typoLineGap, 100);

    // hhea ascender and descender 0: they take the typographic ones, line gap stays.
    Os2Fields os2;
    os2.typoAscender = 700;
    os2.typoDescender = -200;
    os2.typoLineGap = 77;
    auto tables = Replaced(BasicTables(), {"hhea", Hhea(0, 0, 12, 2)});
    tables.push_back({"OS/2", Os2(os2)});
    auto fromTypo = Open(Sfnt(tables));
    ASSERT_NE(fromTypo, nullptr);
    EXPECT_EQ(fromTypo->ascender, 700);
    EXPECT_EQ(fromTypo->descender, -200);
    EXPECT_EQ(fromTypo->lineGap, 12);
}

TEST(OpenTypeMetrics, DefaultsUnderlineAndStrikeoutFromUnitsPerEm) {
    struct Case {
        uint32_t upem;
        int32_t thickness, position, strikeoutPosition;
    };
    for (const Case& c : {Case{1000, 50, -100, 220}, Case{2048, 102, -204, 450}}) {
        auto tables = Replaced(BasicTables(), {"head", Head(c.upem)});
        tables.push_back({"post", Post(-77, 0)});
        tables.push_back({"OS/2", Os2({})});
        auto font = Open(Sfnt(tables));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->underlineThickness, c.thickness) << c.upem;
        EXPECT_EQ(font->underlinePosition, c.position) << c.upem;
        EXPECT_EQ(font->strikeoutSize, c.thickness) << c.upem;
        EXPECT_EQ(font->strikeoutPosition, c.strikeoutPosition) << c.upem;
    }
}

TEST(OpenTypeMetrics, AdvancesBeyondTheLongMetricsRepeatTheLastOne) {
    auto font = Open(Sfnt(BasicTables()));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetAdvanceWidth(0), 400);
    EXPECT_EQ(font->GetAdvanceWidth(1), 600);
    EXPECT_EQ(font->GetAdvanceWidth(2), 600);
    EXPECT_EQ(font->GetAdvanceWidth(5000), 600);
}

TEST(OpenTypeCmap, PrefersTheFullUnicodeSubtableOverTheOthers) {
    // Ranked worst to best in table order; the best one answers.
    auto tables = Replaced(BasicTables(1000, 8), {"cmap", Cmap({
                                                        {1, 0, CmapFormat6('A', {1})},
                                                        {3, 0, CmapFormat6('A', {2})},
                                                        {0, 3, CmapFormat6('A', {3})},
                                                        {3, 1, CmapFormat6('A', {4})},
                                                        {0, 4, CmapFormat12({{'A', 'A', 5}})},
                                                        {3, 10, CmapFormat12({{'A', 'A', 6}})},
                                                        {3, 10, CmapFormat12({{'A', 'A', 7}})},
                                                    })});
    auto font = Open(Sfnt(tables));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cmapFormat, 12u);
    EXPECT_EQ(font->GetGlyphIndex('A'), 6);  // the first of equal rank
}

TEST(OpenTypeCmap, SkipsRecordsOfUnrankedFormats) {
    // (3, 1) with format 12 ranks, (3, 1) with format 2 does not.
    Bytes format2 = {0, 2, 0, 6, 0, 0};
    auto font = Open(Sfnt(Replaced(BasicTables(), {"cmap", Cmap({{3, 1, format2}, {1, 0, CmapFormat6('A', {2})}})})));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cmapFormat, 6u);
    EXPECT_EQ(font->GetGlyphIndex('A'), 2);
}

TEST(OpenTypeCmap, MapsEachSubtableFormat) {
    struct Case {
        const char* name;
        Bytes subtable;
        std::vector<std::pair<uint32_t, int32_t>> expected;
    };
    const std::vector<Case> cases = {
        {"format 0", CmapFormat0({{'A', 7}, {255, 9}}), {{'A', 7}, {255, 9}, {'B', 0}, {256, 0}}},
        {"format 4 with deltas", CmapFormat4({{'A', 7}, {0x20AC, 9}}), {{'A', 7}, {0x20AC, 9}, {'C', 0}, {0x1F600, 0}}},
        {"format 4 through the glyph array",
         CmapFormat4Array('a', {5, 0, 6}, 2),
         {{'a', 7}, {'b', 0}, {'c', 8}, {'d', 0}}},
        {"format 6", CmapFormat6(0x100, {3, 4}), {{0x100, 3}, {0x101, 4}, {0x102, 0}, {0xFF, 0}}},
        {"format 12",
         CmapFormat12({{0x41, 0x43, 2}, {0x1F600, 0x1F601, 9}}),
         {{0x41, 2}, {0x43, 4}, {0x44, 0}, {0x1F601, 10}, {0x1F602, 0}}},
    };
    for (const Case& c : cases) {
        auto tables = Replaced(BasicTables(1000, 20), {"cmap", Cmap({{3, 1, c.subtable}})});
        if (c.subtable[1] == 12) tables = Replaced(tables, {"cmap", Cmap({{3, 10, c.subtable}})});
        auto font = Open(Sfnt(tables));
        ASSERT_NE(font, nullptr) << c.name;
        for (auto [code, glyph] : c.expected) EXPECT_EQ(font->GetGlyphIndex(code), glyph) << c.name << " " << code;
    }
}

TEST(OpenTypeCmap, ReturnsZeroForGlyphsAtOrBeyondTheGlyphCount) {
    auto font = Open(Sfnt(Replaced(BasicTables(1000, 3), {"cmap", Cmap({{3, 1, CmapFormat4({{'A', 2}, {'B', 3}})}})})));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphIndex('A'), 2);
    EXPECT_EQ(font->GetGlyphIndex('B'), 0);
    EXPECT_EQ(font->MapCodePoint('B'), 3);
}

TEST(OpenTypeCmap, RetriesSymbolCodesInThePrivateUseArea) {
    auto font = Open(Sfnt(
        Replaced(BasicTables(), {"cmap", Cmap({{3, 0, CmapFormat4({{0xF041, 2}, {0xF141, 1}, {0x42, 1}})}})})));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->cmapIsSymbol);
    EXPECT_EQ(font->GetGlyphIndex(0x41), 2);
    EXPECT_EQ(font->GetGlyphIndex(0x42), 1);
    EXPECT_EQ(font->GetGlyphIndex(0x141), 0);  // not below 256: not retried
}

TEST(OpenTypeCmap, ATruncatedFormatZeroSubtableRaises) {
    // The subtable (last in the block) holds entries for codes below 40 only.
    Bytes bytes = Sfnt(Replaced(Without(BasicTables(), "cmap"), {"cmap", Cmap({{3, 1, CmapFormat0({{'#', 2}}, 40)}})}));
    auto font = Open(bytes);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphIndex('#'), 2);
    EXPECT_THROW(font->GetGlyphIndex('z'), IndexOutOfRangeException);
}

TEST(OpenTypeCmap, CachesAnswersZeroIncluded) {
    auto font = Open(Sfnt(BasicTables()));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphIndex('A'), 1);
    EXPECT_EQ(font->GetGlyphIndex('Z'), 0);
    // Answers now come from the cache even if the subtable changed its mind.
    font->cmapSubtable = -1;
    EXPECT_EQ(font->GetGlyphIndex('A'), 1);
    EXPECT_EQ(font->GetGlyphIndex('Z'), 0);
    EXPECT_EQ(font->glyphIndexCache.Count(), 2);
}

TEST(OpenTypeNames, PrefersUnicodeAndWindowsRecordsOfTheFamilyName) {
    const Bytes mac1 = {'M', 'a', 'c', 0xE9};
    const Bytes mac2 = {'L', 'a', 's', 't'};
    struct Case {
        const char* name;
        std::vector<NameRecord> records;
        std::optional<std::u16string> expected;
    };
    const std::vector<Case> cases = {
        {"windows after mac", {{1, 0, 0, 1, mac1}, {3, 1, 0x409, 1, Utf16Be(u"Win")}}, u"Win"},
        {"unicode platform", {{0, 3, 0, 1, Utf16Be(u"Uni")}, {3, 1, 0x409, 1, Utf16Be(u"Win")}}, u"Uni"},
        {"last mac record", {{1, 0, 0, 1, mac1}, {1, 0, 0, 1, mac2}}, u"Last"},
        {"mac high bytes", {{1, 0, 0, 1, mac1}}, u"Mac?"},
        {"other name ids", {{3, 1, 0x409, 2, Utf16Be(u"Bold")}, {3, 1, 0x409, 4, Utf16Be(u"Full")}}, std::nullopt},
        {"other mac encodings", {{1, 1, 0, 1, mac2}}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto tables = BasicTables();
        tables.push_back({"name", Name(c.records)});
        auto font = Open(Sfnt(tables));
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->familyName, c.expected) << c.name;
    }
}

TEST(OpenTypeNames, SkipsRecordsWhoseTextRunsPastTheBlock) {
    auto tables = BasicTables();
    Bytes name = Name({{3, 1, 0x409, 1, Utf16Be(u"Gone")}, {1, 0, 0, 1, Bytes{'K', 'e', 'p', 't'}}});
    tables.push_back({"name", name});
    Bytes bytes = Sfnt(tables);
    // The first record claims 4000 bytes.
    const size_t nameAt = bytes.size() - ((name.size() + 3) & ~size_t(3));
    Writer w{bytes};
    w.PutU16(nameAt + 6 + 8, 4000);
    auto font = Open(w.bytes);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->familyName, std::u16string(u"Kept"));
}

TEST(OpenTypeNames, DecodesNameText) {
    const Bytes ascii = {'A', 0x7F, 0x80, 0xFF};
    EXPECT_EQ(Rendering::FontNameFromAscii(ascii.data(), ascii.size()), std::u16string(u"A\u007F??"));
    struct Case {
        Bytes bytes;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {{0, 'A', 0, 'B', 0}, u"AB\uFFFD"},  // 5 bytes: two units and the odd byte
        {{0xD8, 0x3D, 0xDE, 0x00}, u"\U0001F600"},
        {{0xD8, 0x3D, 0, 'x'}, u"\uFFFDx"},
        {{0xDE, 0x00, 0, 'x'}, u"\uFFFDx"},
        {{0, 'x', 0xD8, 0x3D}, u"x\uFFFD"},
        {{}, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rendering::FontNameFromUtf16Be(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

TEST(OpenTypeCollection, OpensTheFirstFaceOrTheFaceAtItsDirectory) {
    auto first = BasicTables();
    first.push_back({"name", Name({{3, 1, 0x409, 1, Utf16Be(u"First")}})});
    auto second = Replaced(BasicTables(2048), {"name", Name({{3, 1, 0x409, 1, Utf16Be(u"Second")}})});
    std::vector<uint32_t> directories;
    const Bytes collection = Collection({Sfnt(first), Sfnt(second)}, &directories);
    ASSERT_EQ(directories.size(), 2u);

    auto atZero = Open(collection, 0);
    ASSERT_NE(atZero, nullptr);
    EXPECT_EQ(atZero->familyName, std::u16string(u"First"));
    auto secondFace = Open(collection, directories[1]);
    ASSERT_NE(secondFace, nullptr);
    EXPECT_EQ(secondFace->familyName, std::u16string(u"Second"));
    EXPECT_EQ(secondFace->unitsPerEm, 2048);
    // Only the low 32 bits of the offset count.
    auto wide = Open(collection, (int64_t(1) << 32) + directories[1]);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->familyName, std::u16string(u"Second"));
}

TEST(OpenTypeCollection, AShortCollectionHeaderReadsTheDirectoryAtZero) {
    Bytes bytes = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Open(bytes), nullptr);
}

TEST(OpenTypeFile, LoadsAFileByMappingAndRefusesMissingOrBrokenOnes) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vorbelin-opentype-file-test";
    std::filesystem::create_directories(folder);
    const std::string good = (folder / "good.ttf").string();
    const std::string broken = (folder / "broken.ttf").string();
    const std::string empty = (folder / "empty.ttf").string();
    const Bytes bytes = Sfnt(BasicTables());
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(broken, std::ios::binary).write("garbage and more garbage", 24);
    std::ofstream(empty, std::ios::binary).flush();

    auto font = SwfOpenTypeFont::LoadFile(good, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphIndex('B'), 2);
    EXPECT_EQ(SwfOpenTypeFont::LoadFile(broken, 0), nullptr);
    EXPECT_EQ(SwfOpenTypeFont::LoadFile(empty, 0), nullptr);
    EXPECT_EQ(SwfOpenTypeFont::LoadFile((folder / "missing.ttf").string(), 0), nullptr);
    std::vector<uint8_t> read;
    EXPECT_TRUE(SwfOpenTypeFont::ReadFileBytes(empty, read));
    EXPECT_TRUE(read.empty());
    std::filesystem::remove_all(folder);
}

TEST(OpenTypeSystemFont, MatchesFreeTypeOnDejaVu) {
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif-BoldItalic.ttf", "DejaVuSansMono.ttf"}) {
        const std::string path = DejaVuPath(file);
        const Bytes bytes = ReadBytes(path);
        if (bytes.empty()) GTEST_SKIP() << "system font missing: " << path << " (Debian package fonts-dejavu-core)";
        auto font = SwfOpenTypeFont::LoadFile(path, 0);
        ASSERT_NE(font, nullptr) << file;
        FreeTypeFace reference(bytes);
        ASSERT_TRUE(reference) << file;
        FT_Face face = reference.Face();
        EXPECT_EQ(font->unitsPerEm, face->units_per_EM) << file;
        EXPECT_EQ(font->numGlyphs, face->num_glyphs) << file;
        EXPECT_EQ(font->ascender, face->ascender) << file;
        EXPECT_EQ(font->descender, face->descender) << file;
        EXPECT_EQ(font->familyName, Utf8ToUtf16FromString(face->family_name)) << file;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        ASSERT_NE(os2, nullptr);
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(font->typoAscender, os2->sTypoAscender) << file;
        EXPECT_EQ(font->typoDescender, os2->sTypoDescender) << file;
        EXPECT_EQ(font->winAscent, os2->usWinAscent) << file;
        EXPECT_EQ(font->strikeoutSize, os2->yStrikeoutSize) << file;
        EXPECT_EQ(font->fsSelection, os2->fsSelection) << file;
        EXPECT_EQ(font->underlinePosition, post->underlinePosition) << file;
        EXPECT_EQ(font->underlineThickness, post->underlineThickness) << file;

        int mismatches = 0;
        for (uint32_t code = 0; code < 0x30000 && mismatches < 5; ++code) {
            const int32_t ours = font->GetGlyphIndex(code);
            const int32_t theirs = int32_t(FT_Get_Char_Index(face, code));
            if (ours != theirs) {
                ADD_FAILURE() << file << " U+" << std::hex << code << ": " << std::dec << ours << " vs " << theirs;
                ++mismatches;
            }
        }
        for (int32_t g = 0; g < font->numGlyphs && mismatches < 5; ++g) {
            FT_Fixed advance = 0;
            ASSERT_EQ(FT_Get_Advance(face, FT_UInt(g), FT_LOAD_NO_SCALE, &advance), 0);
            if (font->GetAdvanceWidth(g) != advance) {
                ADD_FAILURE() << file << " glyph " << g << ": " << font->GetAdvanceWidth(g) << " vs " << advance;
                ++mismatches;
            }
        }
    }
}

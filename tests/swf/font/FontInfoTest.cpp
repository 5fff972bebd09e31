// DefineFont4, DefineFontInfo / DefineFontInfo2, DefineFontName and the movie's
// font-name index.

#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "swf/font/SwfFontCharacter.h"
#include "tests/support/swfwriter/FontWriter.h"

namespace {

using namespace FontTest;
using TestSwf::Font2;
using TestSwf::FontInfo;
namespace Code = TestSwf::FontTagCode;

Tag Font1Tag(uint16_t id, int glyphs = 2) {
    std::vector<std::vector<uint8_t>> outlines;
    for (int k = 0; k < glyphs; ++k) outlines.push_back(TestSwf::GlyphSquare(0, 0, 100 + k));
    return {Code::DefineFont, TestSwf::DefineFontBody({.id = id, .glyphs = outlines})};
}

Tag Font2Tag(uint16_t id, std::string name, bool bold, bool italic) {
    Font2 font;
    font.id = id;
    font.name = std::move(name);
    font.bold = bold;
    font.italic = italic;
    return {Code::DefineFont2, TestSwf::DefineFont2Body(font)};
}

Tag InfoTag(const FontInfo& info) {
    return {info.languageCode ? Code::DefineFontInfo2 : Code::DefineFontInfo, TestSwf::DefineFontInfoBody(info)};
}

std::optional<uint16_t> Lookup(const Parsed& p, std::u16string name, bool bold, bool italic) {
    const uint16_t* id = p.movie->fontNameIndex.FindValue(SwfFontNameKey{std::move(name), bold, italic});
    return id ? std::optional<uint16_t>(*id) : std::nullopt;
}

std::vector<std::pair<int32_t, int32_t>> InfoCodes(const SwfFontCharacter& font) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& [code, glyph] : font.codeToGlyph) out.emplace_back(code, glyph);
    return out;
}

// ---- DefineFont4 ----

TEST(DefineFont4, KeepsTheCffDataAndWarnsOncePerTag) {
    const std::vector<uint8_t> cff = {0x01, 0x00, 0x04, 0x02, 0xFF, 0x00};
    const Parsed p = ParseTags({
        {Code::DefineFont4, TestSwf::DefineFont4Body({.id = 5, .italic = true, .name = "Myriad", .fontData = cff})},
        {Code::DefineFont4, TestSwf::DefineFont4Body({.id = 6, .bold = true, .name = "Myriad"})},
        {Code::DefineFont4, TestSwf::DefineFont4Body({.id = 6, .bold = true, .name = "Myriad"})},
    });
    EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
    EXPECT_EQ(p.Issues(SwfDiagnostics::Category::Rendering),
              (std::vector<std::string>{
                  "DefineFont4 'Myriad' (id 5) supplies CFF outlines; text using it renders with a device font.",
                  "DefineFont4 'Myriad' (id 6) supplies CFF outlines; text using it renders with a device font."}));
    EXPECT_EQ(p.diagnostics->IssueCount(
                  SwfDiagnostics::Category::Rendering,
                  "DefineFont4 'Myriad' (id 6) supplies CFF outlines; text using it renders with a device font."),
              2);

    const auto withData = p.Get<SwfFontCharacter>(5);
    ASSERT_TRUE(withData);
    EXPECT_TRUE(withData->isCffFont);
    EXPECT_TRUE(withData->italic);
    EXPECT_FALSE(withData->bold);
    EXPECT_EQ(withData->fontName, U16("Myriad"));
    EXPECT_EQ(withData->lookupName, U16("Myriad"));
    ASSERT_TRUE(withData->fontData);
    EXPECT_EQ(*withData->fontData, cff);
    EXPECT_TRUE(withData->glyphs.empty());
    EXPECT_EQ(withData->unitsPerEm, 1024.0f);

    const auto withoutData = p.Get<SwfFontCharacter>(6);
    ASSERT_TRUE(withoutData);
    EXPECT_TRUE(withoutData->bold);
    EXPECT_FALSE(withoutData->fontData);
    // CFF fonts are not found by name.
    EXPECT_EQ(p.movie->fontNameIndex.Count(), 0);
}

TEST(DefineFont4, ANonAsciiNameReachesTheWarningAsUtf8) {
    const Parsed p = ParseTags({{Code::DefineFont4, TestSwf::DefineFont4Body({.id = 2, .name = "M\xC3\xA9tro"})}});
    EXPECT_EQ(
        p.Issues(SwfDiagnostics::Category::Rendering),
        std::vector<std::string>{
            "DefineFont4 'M\xC3\xA9tro' (id 2) supplies CFF outlines; text using it renders with a device font."});
    EXPECT_EQ(p.Get<SwfFontCharacter>(2)->fontName, u"M\u00E9tro");
}

// ---- DefineFontInfo ----

TEST(DefineFontInfo, CompletesADefineFontWithNameStyleAndCodes) {
    for (bool info2 : {false, true}) {
        for (bool wideCodes : {false, true}) {
            SCOPED_TRACE(std::string(info2 ? "DefineFontInfo2" : "DefineFontInfo") + (wideCodes ? " wide" : " narrow"));
            FontInfo info;
            info.fontId = 3;
            info.name = std::string("Courier\0", 8);
            info.smallText = true;
            info.bold = true;
            info.shiftJis = info.ansi = true;  // not kept
            info.wideCodes = wideCodes;
            if (info2) info.languageCode = 0x41;  // would read as a code if not skipped
            info.codes = wideCodes ? std::vector<uint16_t>{0x3042, 0x41} : std::vector<uint16_t>{0x61, 0x41};
            const Parsed p = ParseTags({Font1Tag(3), InfoTag(info)});
            EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
            const auto font = p.Get<SwfFontCharacter>(3);
            ASSERT_TRUE(font);
            EXPECT_EQ(font->fontName, U16("Courier"));
            EXPECT_EQ(font->aliasNames, std::vector<std::u16string>{U16("Courier")});
            EXPECT_TRUE(font->smallText);
            EXPECT_TRUE(font->bold);
            EXPECT_FALSE(font->italic);
            EXPECT_TRUE(font->lookupBold);
            EXPECT_FALSE(font->lookupItalic);
            EXPECT_EQ(font->lookupName, std::u16string());  // as DefineFont left it
            const int32_t first = info.codes[0];
            EXPECT_EQ(InfoCodes(*font), (std::vector<std::pair<int32_t, int32_t>>{{first, 0}, {0x41, 1}}));
            EXPECT_EQ(Lookup(p, u"courier", true, false), std::optional<uint16_t>(3));
            EXPECT_EQ(p.movie->fontNameIndex.Count(), 1);
        }
    }
}

TEST(DefineFontInfo, OnADefineFont2KeepsTheLookupStyleButUpdatesTheRest) {
    FontInfo info;
    info.fontId = 4;
    info.name = "Other";
    info.italic = true;
    const Parsed p = ParseTags({Font2Tag(4, "Arial", true, false), InfoTag(info)});
    const auto font = p.Get<SwfFontCharacter>(4);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->lookupBold);
    EXPECT_FALSE(font->lookupItalic);
    EXPECT_FALSE(font->bold);
    EXPECT_TRUE(font->italic);
    EXPECT_EQ(font->fontName, U16("Other"));
    EXPECT_EQ(font->lookupName, U16("Arial"));
    // Both names lead to the font under DefineFont2's style.
    EXPECT_EQ(Lookup(p, u"arial", true, false), std::optional<uint16_t>(4));
    EXPECT_EQ(Lookup(p, u"other", true, false), std::optional<uint16_t>(4));
    EXPECT_EQ(Lookup(p, u"other", false, true), std::nullopt);
}

TEST(DefineFontInfo, AliasesAreKeptWithoutCaseInsensitiveDuplicates) {
    // Version 10 names are UTF-8: U+00E9 and U+00C9 are one name apart from case.
    const std::vector<std::string> names = {"Caf\xC3\xA9", "CAF\xC3\x89", "caf\xC3\xA9", "Cafe",
                                            std::string("cafe\0x", 6)};
    std::vector<Tag> tags = {Font1Tag(3)};
    for (const std::string& name : names) tags.push_back(InfoTag({.fontId = 3, .name = name}));
    const Parsed p = ParseTags(tags);
    const auto font = p.Get<SwfFontCharacter>(3);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->aliasNames, (std::vector<std::u16string>{u"Caf\u00E9", U16("Cafe")}));
    EXPECT_EQ(font->fontName, std::u16string(u"cafe\0x", 6));  // the last name, trailing NULs only removed
    EXPECT_EQ(Lookup(p, u"caf\u00E9", false, false), std::optional<uint16_t>(3));
    EXPECT_EQ(Lookup(p, u"cafe", false, false), std::optional<uint16_t>(3));
    EXPECT_EQ(p.movie->fontNameIndex.Count(), 2);
}

TEST(DefineFontInfo, UnknownOrNonFontTargetsChangeNothing) {
    TestSwf::SwfBuilder builder;
    builder.Tags().DefineBinaryData(9, std::vector<uint8_t>{1});
    builder.Tags().Add(Code::DefineFontInfo, TestSwf::DefineFontInfoBody({.fontId = 9, .name = "A", .codes = {1, 2}}));
    builder.Tags().Add(Code::DefineFontInfo, TestSwf::DefineFontInfoBody({.fontId = 10, .name = "B", .codes = {1}}));
    builder.Tags().Add(Code::DefineFontName, TestSwf::DefineFontNameBody(10, "C", "(c)"));
    builder.Tags().ShowFrame().End();
    const Parsed p = ParseBuilder(builder);
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    EXPECT_EQ(p.movie->fontNameIndex.Count(), 0);
    EXPECT_EQ(p.movie->characters.Count(), 1);
}

TEST(DefineFontInfo, AWideCodeCutInHalfFailsButEarlierChangesStay) {
    FontInfo info;
    info.fontId = 3;
    info.name = "Wide";
    info.italic = true;
    info.wideCodes = true;
    info.codes = {0x100};
    std::vector<Tag> tags = {Font1Tag(3), InfoTag(info)};
    tags[1].body.push_back(0x20);
    const Parsed p = ParseTags(tags);
    const int32_t at = BodyOffset(tags, 1);
    const auto size = static_cast<int32_t>(tags[1].body.size());
    EXPECT_EQ(p.ParserIssues(),
              std::vector<std::string>{Malformed("DefineFontInfo", at, ByteOverrun(2, at + size - 1, at + size))});
    const auto font = p.Get<SwfFontCharacter>(3);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontName, U16("Wide"));
    EXPECT_TRUE(font->italic);
    EXPECT_EQ(InfoCodes(*font), (std::vector<std::pair<int32_t, int32_t>>{{0x100, 0}}));
    EXPECT_EQ(Lookup(p, u"wide", false, true), std::optional<uint16_t>(3));
}

TEST(DefineFontInfo, TruncatedHeaderFailsWithTheByteReadMessage) {
    std::vector<Tag> tags = {Font1Tag(3), InfoTag({.fontId = 3, .name = "Abc"})};
    const int32_t at = BodyOffset(tags, 1);
    struct Case {
        size_t size;
        std::string message;
    };
    const std::vector<Case> cases = {
        {1, ByteOverrun(2, at, at + 1)},
        {2, ByteOverrun(1, at + 2, at + 2)},
        {4, ByteOverrun(3, at + 3, at + 4)},
        {6, ByteOverrun(1, at + 6, at + 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<Tag> cut = tags;
        cut[1].body = Cut(cut[1].body, c.size);
        const Parsed p = ParseTags(cut);
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Malformed("DefineFontInfo", at, c.message)});
        EXPECT_TRUE(p.Get<SwfFontCharacter>(3)->aliasNames.empty());
    }
}

// ---- DefineFontName ----

TEST(DefineFontName, NamesOnlyAFontWithoutAName) {
    const Parsed p = ParseTags({
        Font1Tag(1),
        {Code::DefineFontName, TestSwf::DefineFontNameBody(1, "", "(c) nobody")},  // empty: ignored
        {Code::DefineFontName, TestSwf::DefineFontNameBody(1, "Futura", "(c) someone")},
        {Code::DefineFontName, TestSwf::DefineFontNameBody(1, "Second", "")},
        Font2Tag(2, "Named", false, false),
        {Code::DefineFontName, TestSwf::DefineFontNameBody(2, "Other", "")},
    });
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    EXPECT_EQ(p.Get<SwfFontCharacter>(1)->fontName, U16("Futura"));
    EXPECT_EQ(p.Get<SwfFontCharacter>(1)->lookupName, std::u16string());
    EXPECT_EQ(p.Get<SwfFontCharacter>(2)->fontName, U16("Named"));
    // A name given this way does not register the font.
    EXPECT_EQ(Lookup(p, u"futura", false, false), std::nullopt);
}

// ---- The font-name index ----

TEST(FontNameIndex, TheFirstFontUnderAKeyKeepsItAndStylesAreSeparateKeys) {
    const Parsed p = ParseTags({
        Font2Tag(1, "Arial", false, false),
        Font2Tag(2, "ARIAL", false, false),
        Font2Tag(3, "Arial", true, false),
        Font2Tag(4, "Arial", false, true),
        Font2Tag(5, "Arial", true, true),
        Font2Tag(6, "arial", true, true),
    });
    EXPECT_EQ(p.movie->fontNameIndex.Count(), 4);
    EXPECT_EQ(Lookup(p, u"arial", false, false), std::optional<uint16_t>(1));
    EXPECT_EQ(Lookup(p, u"arial", true, false), std::optional<uint16_t>(3));
    EXPECT_EQ(Lookup(p, u"arial", false, true), std::optional<uint16_t>(4));
    EXPECT_EQ(Lookup(p, u"arial", true, true), std::optional<uint16_t>(5));
    // The key builder folds and cuts the way registration does.
    EXPECT_EQ(SwfFontNameKey::Make(std::u16string(u"\u00C9COLE\0x", 7), true, false),
              (SwfFontNameKey{u"\u00E9cole", true, false}));
}

TEST(FontNameIndex, AFontUnderIdZeroRegistersNoName) {
    // Id 0 is never a character; its name must not hide a real font's.
    const Parsed p = ParseTags({Font2Tag(0, "Arial", false, false), Font2Tag(7, "Arial", false, false)});
    EXPECT_FALSE(p.movie->GetCharacter(0));
    EXPECT_EQ(Lookup(p, u"arial", false, false), std::optional<uint16_t>(7));
}

}  // namespace

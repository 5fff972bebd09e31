// DefineFont, DefineFont2 and DefineFont3: glyphs, codes, layout and kerning.

#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "swf/font/SwfFontCharacter.h"
#include "tests/support/swfwriter/FontWriter.h"

namespace {

using namespace FontTest;
using TestSwf::Font1;
using TestSwf::Font2;
using TestSwf::FontLayout;
using TestSwf::KerningPair;
namespace Code = TestSwf::FontTagCode;

// Squares of growing size at growing positions: glyph k covers (10k, -20k) to
// (10k + 100 + 50k, -20k + 100 + 50k).
std::vector<uint8_t> Square(int k) {
    return TestSwf::GlyphSquare(10 * k, -20 * k, 100 + 50 * k);
}
SwfRect SquareBounds(int k) {
    return {10 * k, 10 * k + 100 + 50 * k, -20 * k, -20 * k + 100 + 50 * k};
}

std::vector<std::vector<uint8_t>> Squares(int count) {
    std::vector<std::vector<uint8_t>> glyphs;
    for (int k = 0; k < count; ++k) glyphs.push_back(Square(k));
    return glyphs;
}

// The glyph outline as the square fixture drew it: four edges, filled on the right with
// the white fill.
void ExpectSquareGlyph(const SwfGlyph& glyph, int k, bool nonZero) {
    SCOPED_TRACE("glyph " + std::to_string(k));
    ASSERT_TRUE(glyph.shape);
    EXPECT_EQ(glyph.shape->bounds, SquareBounds(k));
    EXPECT_EQ(glyph.shape->edgeBounds, SquareBounds(k));
    ASSERT_EQ(glyph.shape->edges.size(), 4u);
    EXPECT_EQ(glyph.shape->edges[0].startX, static_cast<float>(10 * k));
    EXPECT_EQ(glyph.shape->edges[0].fillStyle1, 0);
    ASSERT_EQ(glyph.shape->fillStyles.size(), 1u);
    EXPECT_EQ(glyph.shape->fillStyles[0]->color, 0xFFFFFFFFu);
    EXPECT_EQ(glyph.shape->usesNonZeroWinding, nonZero);
}

std::vector<std::pair<int32_t, int32_t>> Codes(const SwfFontCharacter& font) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& [code, glyph] : font.codeToGlyph) out.emplace_back(code, glyph);
    return out;
}

std::vector<std::pair<uint64_t, int32_t>> Kerning(const SwfFontCharacter& font) {
    std::vector<std::pair<uint64_t, int32_t>> out;
    for (const auto& [key, adjustment] : font.kerning) out.emplace_back(key, adjustment);
    return out;
}

// ---- DefineFont ----

TEST(DefineFont, GlyphOutlinesReadFromTheOffsetTable) {
    for (int count : {1, 2, 4}) {
        SCOPED_TRACE(count);
        const Parsed p = ParseTags({{Code::DefineFont, TestSwf::DefineFontBody({.id = 3, .glyphs = Squares(count)})}});
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto font = p.Get<SwfFontCharacter>(3);
        ASSERT_TRUE(font);
        ASSERT_EQ(font->glyphs.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            ExpectSquareGlyph(*font->glyphs[k], k, false);
            EXPECT_EQ(font->glyphs[k]->bounds, SquareBounds(k));
            EXPECT_EQ(font->glyphs[k]->advance, 0);
        }
        EXPECT_EQ(font->fontName, std::u16string());
        EXPECT_EQ(font->lookupName, std::u16string());
        EXPECT_EQ(font->unitsPerEm, 1024.0f);
        EXPECT_FALSE(font->hasStyleFlags);
        EXPECT_FALSE(font->hasLayout);
        EXPECT_TRUE(font->codeToGlyph.IsEmpty());
        EXPECT_EQ(p.movie->fontNameIndex.Count(), 0);
    }
}

TEST(DefineFont, TheFirstOffsetGivesTheGlyphCount) {
    struct Case {
        std::vector<uint16_t> offsets;
        size_t glyphs;
    };
    // One outline of 2 + ... bytes sits after whatever the offsets claim the table holds.
    const std::vector<uint8_t> outline = Square(0);
    const std::vector<Case> cases = {
        {{0}, 0},
        {{1}, 0},
        {{8, 8, 8, 8}, 4},  // four glyphs sharing one outline
        {{2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsets.front());
        const Parsed p = ParseTags(
            {{Code::DefineFont, TestSwf::DefineFontBody({.id = 3, .glyphs = {outline}, .offsets = c.offsets})}});
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto font = p.Get<SwfFontCharacter>(3);
        ASSERT_TRUE(font);
        ASSERT_EQ(font->glyphs.size(), c.glyphs);
        for (const auto& glyph : font->glyphs) ExpectSquareGlyph(*glyph, 0, false);
    }
}

TEST(DefineFont, AGlyphStartingOutsideTheTagIsEmpty) {
    // Glyph 1's offset points one byte past the tag.
    const std::vector<uint8_t> a = Square(0);
    const std::vector<uint8_t> b = Square(1);
    const auto end = static_cast<uint16_t>(6 + a.size() + b.size());
    const Parsed p = ParseTags(
        {{Code::DefineFont,
          TestSwf::DefineFontBody({.id = 3,
                                   .glyphs = {a, b},
                                   .offsets = std::vector<uint16_t>{6, end, static_cast<uint16_t>(6 + a.size())}})}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto font = p.Get<SwfFontCharacter>(3);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyphs.size(), 3u);
    ExpectSquareGlyph(*font->glyphs[0], 0, false);
    ASSERT_TRUE(font->glyphs[1]->shape);
    EXPECT_TRUE(font->glyphs[1]->shape->edges.empty());
    EXPECT_TRUE(font->glyphs[1]->shape->fillStyles.empty());
    EXPECT_EQ(font->glyphs[1]->bounds, SwfRect{});
    ExpectSquareGlyph(*font->glyphs[2], 1, false);
}

TEST(DefineFont, TruncatedTablesAndOutlinesDropTheTag) {
    const std::vector<uint8_t> full = TestSwf::DefineFontBody({.id = 3, .glyphs = Squares(2)});
    const int32_t at = BodyOffset({{Code::DefineFont, {}}}, 0);
    struct Case {
        size_t size;
        std::string message;
    };
    const std::vector<Case> cases = {
        {1, ByteOverrun(2, at, at + 1)},
        {3, ByteOverrun(2, at + 2, at + 3)},
        {5, ByteOverrun(2, at + 4, at + 5)},
        // The second outline loses its last byte: its end record is gone.
        {full.size() - 1, BitOverrun(at + static_cast<int32_t>(full.size()) - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Parsed p = ParseTags({{Code::DefineFont, Cut(full, c.size)}});
        EXPECT_FALSE(p.movie->GetCharacter(3));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Malformed("DefineFont", at, c.message)});
    }
}

// ---- DefineFont2 / DefineFont3 ----

struct Form {
    bool font3;
    bool wideOffsets;
    bool wideCodes;
};

std::string Describe(const Form& f) {
    return std::string(f.font3 ? "DefineFont3" : "DefineFont2") +
           (f.wideOffsets ? " wide offsets" : " narrow offsets") + (f.wideCodes ? " wide codes" : " narrow codes");
}

std::vector<Form> EveryForm() {
    std::vector<Form> forms;
    for (bool font3 : {false, true}) {
        for (bool wideOffsets : {false, true}) {
            for (bool wideCodes : {false, true}) forms.push_back({font3, wideOffsets, wideCodes});
        }
    }
    return forms;
}

Font2 FullFont(const Form& form) {
    Font2 font;
    font.id = 21;
    font.wideOffsets = form.wideOffsets;
    font.wideCodes = form.wideCodes;
    font.smallText = true;
    font.italic = true;
    font.languageCode = 2;
    font.name = "Verdana";
    font.glyphs = {Square(0), TestSwf::GlyphCurve(200, -300, 400, 0), Square(2)};
    font.codes = form.wideCodes ? std::vector<uint16_t>{0x41, 0x4E2D, 0xFFFF} : std::vector<uint16_t>{0x41, 0x62, 0xFF};
    FontLayout layout;
    layout.ascent = 900;
    layout.descent = -210;  // written as given; signed
    layout.leading = 40;
    layout.advances = {500, -1, 32767};
    layout.bounds = {{0, 100, -800, 0}, {-5, 5, -5, 5}, {1, 2, 3, 4}};
    if (form.wideCodes) {
        layout.kerning = {{0x41, 0x4E2D, -120}, {0xFFFF, 0x41, 33}};
    } else {
        layout.kerning = {{0x41, 0x62, -120}, {0xFF, 0x41, 33}};
    }
    font.layout = layout;
    return font;
}

TEST(DefineFont2, EveryFormReadsBackGlyphsCodesLayoutAndKerning) {
    for (const Form& form : EveryForm()) {
        SCOPED_TRACE(Describe(form));
        const Font2 written = FullFont(form);
        const Parsed p =
            ParseTags({{form.font3 ? Code::DefineFont3 : Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto font = p.Get<SwfFontCharacter>(21);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->unitsPerEm, form.font3 ? 20480.0f : 1024.0f);
        EXPECT_EQ(font->fontName, U16("Verdana"));
        EXPECT_EQ(font->lookupName, U16("Verdana"));
        EXPECT_TRUE(font->smallText);
        EXPECT_TRUE(font->italic);
        EXPECT_FALSE(font->bold);
        EXPECT_TRUE(font->hasStyleFlags);
        EXPECT_TRUE(font->lookupItalic);
        EXPECT_FALSE(font->lookupBold);
        EXPECT_EQ(font->languageCode, 2);
        EXPECT_FALSE(font->isCffFont);

        ASSERT_EQ(font->glyphs.size(), 3u);
        ExpectSquareGlyph(*font->glyphs[0], 0, form.font3);
        ExpectSquareGlyph(*font->glyphs[2], 2, form.font3);
        const SwfShapeData& curve = *font->glyphs[1]->shape;
        ASSERT_EQ(curve.edges.size(), 2u);
        EXPECT_TRUE(curve.edges[0].isCurve);
        EXPECT_EQ(curve.edges[0].fillStyle0, 0);
        EXPECT_EQ(curve.bounds, (SwfRect{0, 400, -300, 0}));
        EXPECT_EQ(curve.usesNonZeroWinding, form.font3);

        const std::vector<int32_t> codes(written.codes.begin(), written.codes.end());
        EXPECT_EQ(Codes(*font),
                  (std::vector<std::pair<int32_t, int32_t>>{{codes[0], 0}, {codes[1], 1}, {codes[2], 2}}));

        EXPECT_TRUE(font->hasLayout);
        EXPECT_EQ(font->ascent, 900);
        EXPECT_EQ(font->descent, -210);
        EXPECT_EQ(font->leading, 40);
        const FontLayout& layout = *written.layout;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(font->glyphs[k]->advance, layout.advances[k]);
            const TestSwf::Rect& r = layout.bounds[k];
            EXPECT_EQ(font->glyphs[k]->bounds, (SwfRect{r.xMin, r.xMax, r.yMin, r.yMax}));
        }
        // The outline keeps its own computed bounds.
        EXPECT_EQ(font->glyphs[0]->shape->bounds, SquareBounds(0));
        std::vector<std::pair<uint64_t, int32_t>> kerning;
        for (const KerningPair& pair : layout.kerning) {
            kerning.emplace_back(uint64_t(pair.first) << 32 | pair.second, pair.adjustment);
        }
        EXPECT_EQ(Kerning(*font), kerning);
        EXPECT_EQ(font->kerning.Count(), 2);
    }
}

TEST(DefineFont2, WithoutLayoutTheGlyphsKeepTheirOutlineBoundsAndNoAdvance) {
    for (const Form& form : EveryForm()) {
        SCOPED_TRACE(Describe(form));
        Font2 written = FullFont(form);
        written.layout.reset();
        written.bold = true;
        const Parsed p =
            ParseTags({{form.font3 ? Code::DefineFont3 : Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto font = p.Get<SwfFontCharacter>(21);
        ASSERT_TRUE(font);
        EXPECT_FALSE(font->hasLayout);
        EXPECT_TRUE(font->bold && font->lookupBold);
        EXPECT_EQ(font->ascent, 0);
        EXPECT_TRUE(font->kerning.IsEmpty());
        ASSERT_EQ(font->glyphs.size(), 3u);
        EXPECT_EQ(font->glyphs[0]->bounds, SquareBounds(0));
        EXPECT_EQ(font->glyphs[2]->bounds, SquareBounds(2));
        for (const auto& glyph : font->glyphs) EXPECT_EQ(glyph->advance, 0);
        EXPECT_EQ(font->codeToGlyph.Count(), 3);
    }
}

TEST(DefineFont2, AFontWithoutGlyphsHasNoEmSquareAndTakesTheLayoutFlag) {
    for (bool layoutFlag : {false, true}) {
        Font2 written;
        written.id = 4;
        written.name = "Empty";
        written.layoutFlag = layoutFlag;
        const Parsed p = ParseTags({{Code::DefineFont3, TestSwf::DefineFont2Body(written)}});
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto font = p.Get<SwfFontCharacter>(4);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->unitsPerEm, 0.0f);
        EXPECT_EQ(font->hasLayout, layoutFlag);
        EXPECT_TRUE(font->glyphs.empty());
        const uint16_t* id = p.movie->fontNameIndex.FindValue(SwfFontNameKey{u"empty", false, false});
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, 4);
    }
}

TEST(DefineFont2, NamesLoseTrailingNulsAndRegisterUpToTheFirstNul) {
    struct Case {
        std::string written;
        std::u16string fontName;
        std::u16string lookupName;
        std::u16string key;  // empty: not registered
    };
    const std::vector<Case> cases = {
        {std::string("Arial\0\0", 7), u"Arial", u"Arial", u"arial"},
        {std::string("Arial\0Bold\0", 11), std::u16string(u"Arial\0Bold", 10), u"Arial", u"arial"},
        {"TIMES New", u"TIMES New", u"TIMES New", u"times new"},
        {std::string("\0x", 2), std::u16string(u"\0x", 2), u"", u""},
        {"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Font2 written;
        written.id = 8;
        written.bold = true;
        written.name = c.written;
        const Parsed p = ParseTags({{Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
        const auto font = p.Get<SwfFontCharacter>(8);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName, c.fontName);
        EXPECT_EQ(font->lookupName, c.lookupName);
        if (c.key.empty()) {
            EXPECT_EQ(p.movie->fontNameIndex.Count(), 0);
        } else {
            ASSERT_EQ(p.movie->fontNameIndex.Count(), 1);
            const auto& [key, id] = *p.movie->fontNameIndex.begin();
            EXPECT_EQ(key, (SwfFontNameKey{c.key, true, false}));
            EXPECT_EQ(id, 8);
        }
    }
}

TEST(DefineFont2, RepeatedCodesMapToTheLaterGlyph) {
    Font2 written;
    written.glyphs = Squares(3);
    written.codes = {0x61, 0x62, 0x61};
    const Parsed p = ParseTags({{Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
    const auto font = p.Get<SwfFontCharacter>(1);
    ASSERT_TRUE(font);
    EXPECT_EQ(Codes(*font), (std::vector<std::pair<int32_t, int32_t>>{{0x61, 2}, {0x62, 1}}));
}

TEST(DefineFont2, KerningKeepsThePairsThatFitAndLaterPairsOverwrite) {
    for (bool wideCodes : {false, true}) {
        SCOPED_TRACE(wideCodes);
        Font2 written;
        written.wideCodes = wideCodes;
        written.glyphs = Squares(1);
        written.codes = {0x41};
        FontLayout layout;
        layout.advances = {10};
        layout.bounds = {{}};
        layout.kerning = {{1, 2, 10}, {3, 4, -20}, {1, 2, 30}};
        layout.declaredKerningCount = 10;
        written.layout = layout;
        std::vector<uint8_t> body = TestSwf::DefineFont2Body(written);
        body.insert(body.end(), {0xAA, 0xBB, 0xCC});  // part of a fourth pair
        const Parsed p = ParseTags({{Code::DefineFont2, body}});
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto font = p.Get<SwfFontCharacter>(1);
        ASSERT_TRUE(font);
        EXPECT_EQ(Kerning(*font),
                  (std::vector<std::pair<uint64_t, int32_t>>{{SwfFontCharacter::KerningKey(1, 2), 30},
                                                             {SwfFontCharacter::KerningKey(3, 4), -20}}));
    }
}

TEST(DefineFont2, AMissingCodeTableLeavesTheLayoutAfterTheLastOutline) {
    Font2 written = FullFont({false, false, false});
    written.codes.clear();
    written.codeTableOffset = 0xFFFF;  // far outside the tag
    const Parsed p = ParseTags({{Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto font = p.Get<SwfFontCharacter>(21);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->codeToGlyph.IsEmpty());
    EXPECT_TRUE(font->hasLayout);
    EXPECT_EQ(font->ascent, 900);
    EXPECT_EQ(font->glyphs[2]->advance, 32767);
    EXPECT_EQ(font->kerning.Count(), 2);
}

TEST(DefineFont2, GlyphsOutsideTheTagAreEmptyAndTheLayoutFollowsTheOffsets) {
    // Every glyph offset and the code table point outside; the layout sits right after
    // the offsets.
    Font2 written;
    written.glyphs = {};
    written.declaredGlyphCount = 2;
    written.offsets = std::vector<uint32_t>{0x7000, 0x7001};
    written.codeTableOffset = 0x7002;
    FontLayout layout;
    layout.ascent = 11;
    layout.descent = 22;
    layout.leading = 33;
    layout.advances = {44};  // only one advance fits before the tag ends
    written.layout = layout;
    written.layout->omitKerning = true;
    const Parsed p = ParseTags({{Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto font = p.Get<SwfFontCharacter>(1);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyphs.size(), 2u);
    for (const auto& glyph : font->glyphs) EXPECT_TRUE(glyph->shape && glyph->shape->edges.empty());
    EXPECT_EQ(font->ascent, 11);
    EXPECT_EQ(font->leading, 33);
    EXPECT_EQ(font->glyphs[0]->advance, 44);
    EXPECT_EQ(font->glyphs[1]->advance, 0);
    EXPECT_EQ(font->glyphs[0]->bounds, SwfRect{});
}

TEST(DefineFont2, AOneByteBoundsRecordAtTheTagEndStillReplacesTheBounds) {
    Font2 written;
    written.glyphs = Squares(2);
    written.codes = {0x41, 0x42};
    FontLayout layout;
    layout.advances = {7, 8};
    layout.bounds = {{1, 2, 3, 4}, {}};  // the second takes one byte (Nbits 0)
    layout.omitKerning = true;
    written.layout = layout;
    const Parsed p = ParseTags({{Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto font = p.Get<SwfFontCharacter>(1);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphs[0]->bounds, (SwfRect{1, 2, 3, 4}));
    EXPECT_EQ(font->glyphs[1]->bounds, SwfRect{});
    EXPECT_EQ(font->glyphs[1]->shape->bounds, SquareBounds(1));
    EXPECT_TRUE(font->kerning.IsEmpty());
}

TEST(DefineFont2, ALayoutFlagWithoutLayoutBytesLeavesNoLayout) {
    Font2 written;
    written.glyphs = Squares(1);
    written.codes = {0x41};
    written.layoutFlag = true;
    const Parsed p = ParseTags({{Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto font = p.Get<SwfFontCharacter>(1);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->hasLayout);
}

TEST(DefineFont2, TruncatedFieldsDropTheTag) {
    const int32_t at = BodyOffset({{Code::DefineFont2, {}}}, 0);
    Font2 base;
    base.name = "Ab";
    base.glyphs = Squares(1);
    base.codes = {0x41};
    const std::vector<uint8_t> plain = TestSwf::DefineFont2Body(base);
    // id 2, flags 1, language 1, name 3, count 2, offsets 2 + 2, outline, code 1.
    Font2 wide = base;
    wide.wideCodes = true;
    wide.codes = {};
    Font2 withLayout = base;
    withLayout.layout = FontLayout{};
    struct Case {
        std::string label;
        std::vector<uint8_t> body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"flags", Cut(plain, 2), ByteOverrun(1, at + 2, at + 2)},
        {"language", Cut(plain, 3), ByteOverrun(1, at + 3, at + 3)},
        {"name", Cut(plain, 6), ByteOverrun(2, at + 5, at + 6)},
        {"glyph count", Cut(plain, 8), ByteOverrun(2, at + 7, at + 8)},
        {"code-table offset", Cut(plain, 12), ByteOverrun(2, at + 11, at + 12)},
        {"outline", Cut(plain, 14), BitOverrun(at + 14)},
        {"wide code", Concat(TestSwf::DefineFont2Body(wide), {0x41}),
         ByteOverrun(2, at + static_cast<int32_t>(TestSwf::DefineFont2Body(wide).size()),
                     at + static_cast<int32_t>(TestSwf::DefineFont2Body(wide).size()) + 1)},
        {"layout header", Cut(TestSwf::DefineFont2Body(withLayout), plain.size() + 5),
         ByteOverrun(2, at + static_cast<int32_t>(plain.size()) + 4, at + static_cast<int32_t>(plain.size()) + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Parsed p = ParseTags({{Code::DefineFont2, c.body}});
        EXPECT_FALSE(p.movie->GetCharacter(1));
        EXPECT_EQ(p.movie->fontNameIndex.Count(), 0);
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Malformed("DefineFont2", at, c.message)});
    }
}

TEST(DefineFont2, GlyphsStartingAtTheSameByteShareTheOutlineButNotTheLayout) {
    Font2 written;
    const std::vector<uint8_t> outline = Square(1);
    written.glyphs = {outline};
    written.declaredGlyphCount = 300;
    const uint32_t first = 301 * 2;
    written.offsets = std::vector<uint32_t>(300, first);
    written.codeTableOffset = 0xFFFF;  // outside: the layout follows the (last) outline
    FontLayout layout;
    for (int k = 0; k < 300; ++k) layout.advances.push_back(static_cast<int16_t>(k));
    written.layout = layout;
    written.layout->omitKerning = true;
    const Parsed p = ParseTags({{Code::DefineFont2, TestSwf::DefineFont2Body(written)}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto font = p.Get<SwfFontCharacter>(1);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyphs.size(), 300u);
    for (int k = 0; k < 300; ++k) {
        EXPECT_EQ(font->glyphs[k]->advance, k);
        EXPECT_EQ(font->glyphs[k]->bounds, SquareBounds(1));
        EXPECT_EQ(font->glyphs[k]->shape, font->glyphs[0]->shape);
    }
    EXPECT_NE(font->glyphs[0], font->glyphs[1]);
    ExpectSquareGlyph(*font->glyphs[299], 1, false);
}

TEST(DefineFont2, OutlinesOverlappingBeyondTheTagFailInsteadOfGrowing) {
    // A run of 0xFF bytes decodes as long edges from any byte it is entered at, and the
    // zero bytes after it end every such outline. One glyph per starting byte would
    // decode the run once per glyph.
    const int run = 2000;
    std::vector<uint8_t> outline(run, 0xFF);
    outline.resize(run + 16, 0x00);
    auto overlapping = [&](int glyphs) {
        Font2 font;
        font.wideOffsets = true;
        font.glyphs = {outline};
        font.declaredGlyphCount = static_cast<uint16_t>(glyphs);
        const uint32_t first = static_cast<uint32_t>(glyphs + 1) * 4;
        font.offsets.emplace();
        for (int i = 0; i < glyphs; ++i) font.offsets->push_back(first + static_cast<uint32_t>(i));
        font.codeTableOffset = first + static_cast<uint32_t>(outline.size());
        return TestSwf::DefineFont2Body(font);
    };
    const std::vector<uint8_t> body = overlapping(run);
    const Parsed p = ParseTags({{Code::DefineFont2, body}});
    EXPECT_FALSE(p.movie->GetCharacter(1));
    const int64_t budget = 4 * static_cast<int64_t>(body.size()) + 4096;
    EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Malformed(
                                    "DefineFont2", BodyOffset({{Code::DefineFont2, {}}}, 0),
                                    "Glyph outlines of font 1 overlap: more than " + std::to_string(budget) +
                                        " bytes decoded from a tag of " + std::to_string(body.size()) + ".")});

    // The same run behind a handful of glyphs is read.
    const Parsed few = ParseTags({{Code::DefineFont2, overlapping(3)}});
    EXPECT_EQ(few.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto font = few.Get<SwfFontCharacter>(1);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyphs.size(), 3u);
    EXPECT_GT(font->glyphs[0]->shape->edges.size(), 300u);
    EXPECT_GE(font->glyphs[0]->shape->edges.size(), font->glyphs[2]->shape->edges.size());
}

}  // namespace

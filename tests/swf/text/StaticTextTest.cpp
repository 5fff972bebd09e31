// DefineText / DefineText2 records and CSMTextSettings.

#include <gtest/gtest.h>

#include "swf/text/SwfEditTextCharacter.h"
#include "swf/text/SwfTextCharacter.h"
#include "tests/support/swfwriter/TextWriter.h"
#include "tests/swf/font/FontTestSupport.h"

namespace {

using namespace FontTest;
using TestSwf::StaticText;
using TestSwf::TextRecord;
namespace Code = TestSwf::TextTagCode;

constexpr std::array<uint8_t, 4> kOpaqueBlack{0, 0, 0, 255};

std::array<uint8_t, 4> Bytes(TestSwf::Rgba c) {
    return {c.r, c.g, c.b, c.a};
}

// Every record's fields against what was written (alpha 255 for DefineText).
void ExpectRecordsRead(const SwfTextCharacter& text, const StaticText& written) {
    ASSERT_EQ(text.records.size(), written.records.size());
    for (size_t i = 0; i < written.records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const SwfTextRecord& got = *text.records[i];
        const TextRecord& want = written.records[i];
        EXPECT_EQ(got.hasFont, want.fontId.has_value());
        EXPECT_EQ(got.fontId, want.fontId.value_or(0));
        EXPECT_EQ(got.textHeight, want.fontId ? want.height : 240);
        EXPECT_EQ(got.hasColor, want.color.has_value());
        if (want.color) {
            TestSwf::Rgba expected = *want.color;
            if (!written.text2) expected.a = 255;
            EXPECT_EQ(got.color, Bytes(expected));
        } else {
            EXPECT_EQ(got.color, kOpaqueBlack);
        }
        EXPECT_EQ(got.hasXOffset, want.xOffset.has_value());
        EXPECT_EQ(got.xOffset, want.xOffset.value_or(0));
        EXPECT_EQ(got.hasYOffset, want.yOffset.has_value());
        EXPECT_EQ(got.yOffset, want.yOffset.value_or(0));
        ASSERT_EQ(got.glyphs.size(), want.glyphs.size());
        for (size_t g = 0; g < want.glyphs.size(); ++g) {
            EXPECT_EQ(got.glyphs[g].index, static_cast<int32_t>(want.glyphs[g].index));
            EXPECT_EQ(got.glyphs[g].advance, want.glyphs[g].advance);
        }
    }
}

// One record for every combination of the four style flags, each with distinct values.
std::vector<TextRecord> EveryStyleCombination() {
    std::vector<TextRecord> records;
    for (int flags = 0; flags < 16; ++flags) {
        TextRecord r;
        if (flags & 8)
            r.fontId = static_cast<uint16_t>(100 + flags), r.height = static_cast<uint16_t>(200 + flags * 20);
        if (flags & 4)
            r.color = TestSwf::Rgba{static_cast<uint8_t>(flags * 10), 0x80, 0xFE, static_cast<uint8_t>(flags)};
        if (flags & 1) r.xOffset = static_cast<int16_t>(-50 * flags);
        if (flags & 2) r.yOffset = static_cast<int16_t>(300 + flags);
        for (int g = 0; g < flags % 5; ++g) r.glyphs.push_back({static_cast<uint32_t>(g * 37 + flags), g * 13 - 20});
        records.push_back(r);
    }
    return records;
}

TEST(StaticText, EveryStyleFlagCombinationReadsBackInBothVersions) {
    for (bool text2 : {false, true}) {
        SCOPED_TRACE(text2 ? "DefineText2" : "DefineText");
        StaticText written;
        written.id = 7;
        written.text2 = text2;
        written.bounds = {-100, 2000, -40, 360};
        written.matrix = TestSwf::Matrix::Scale(1.5, 0.5, 120, -60);
        written.matrix.hasRotate = true;
        written.matrix.rotateSkew0 = 0x8000;
        written.matrix.rotateSkew1 = -0x4000;
        written.records = EveryStyleCombination();
        const Parsed p = ParseTags({{text2 ? Code::DefineText2 : Code::DefineText, TestSwf::DefineTextBody(written)}});
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto text = p.Get<SwfTextCharacter>(7);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->isText2, text2);
        EXPECT_EQ(text->bounds, (SwfRect{-100, 2000, -40, 360}));
        EXPECT_EQ(text->matrix, (SwfMatrix{1.5f, 0.5f, -0.25f, 0.5f, 120.0f, -60.0f}));
        EXPECT_FALSE(text->useFlashType);
        EXPECT_EQ(text->gridFit, 1);
        EXPECT_EQ(text->thickness, 0.0f);
        EXPECT_EQ(text->sharpness, 0.0f);
        ExpectRecordsRead(*text, written);
    }
}

TEST(StaticText, ColourTakesThreeBytesInDefineTextAndFourInDefineText2) {
    // Identical bytes: one record with colour 10 20 30 40 as four bytes, then the glyph
    // count. DefineText takes 40 as the glyph count; DefineText2 takes it as alpha.
    TestSwf::BitWriter w;
    w.WriteU16(3);
    w.WriteRect({});
    w.WriteMatrix({});
    w.WriteU8(0);  // GlyphBits
    w.WriteU8(0);  // AdvanceBits
    w.WriteU8(0x84);
    w.WriteRgba(10, 20, 30, 2);
    w.WriteU8(0);  // DefineText2: no glyphs
    w.WriteU8(0);  // end
    const std::vector<uint8_t> body = w.Take();
    const Parsed p = ParseTags({{Code::DefineText, body}, {Code::DefineText2, body}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto text2 = p.Get<SwfTextCharacter>(3);
    ASSERT_TRUE(text2 && text2->isText2);  // the later definition replaced the first
    ASSERT_EQ(text2->records.size(), 1u);
    EXPECT_EQ(text2->records[0]->color, (std::array<uint8_t, 4>{10, 20, 30, 2}));
    EXPECT_TRUE(text2->records[0]->glyphs.empty());

    const Parsed first = ParseTags({{Code::DefineText, body}});
    const auto text = first.Get<SwfTextCharacter>(3);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->records.size(), 1u);
    EXPECT_EQ(text->records[0]->color, (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(text->records[0]->glyphs.size(), 2u);  // the fourth colour byte was the count
}

TEST(StaticText, ZeroAdvanceBitsReadOnlyTheGlyphIndexBits) {
    StaticText written;
    written.glyphBits = 5;
    written.advanceBits = 0;
    TextRecord r;
    r.fontId = 2;
    for (uint32_t i : {1u, 31u, 0u, 17u}) r.glyphs.push_back({i, 0});
    written.records = {r};
    const std::vector<uint8_t> body = TestSwf::DefineTextBody(written);
    const Parsed p = ParseTags({{Code::DefineText, body}});
    const auto text = p.Get<SwfTextCharacter>(1);
    ASSERT_TRUE(text);
    ExpectRecordsRead(*text, written);
    // 4 x 5 bits: three bytes of entries before the end byte.
    const std::vector<uint8_t> head = TestSwf::DefineTextBody({.records = {}, .endByte = false});
    EXPECT_EQ(body.size(), head.size() + 1 /*flags*/ + 2 + 2 /*font, height*/ + 1 /*count*/ + 3 + 1 /*end*/);
}

TEST(StaticText, AFlagsByteWithoutTheTypeBitEndsTheList) {
    StaticText written;
    TextRecord a;
    a.glyphs = {{1, 10}};
    TextRecord stop;
    stop.flagsOverride = 0x0F;  // style bits set, type bit clear
    stop.fontId = 9;
    TextRecord after;
    after.glyphs = {{2, 20}};
    written.records = {a, stop, after};
    const Parsed p = ParseTags({{Code::DefineText, TestSwf::DefineTextBody(written)}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto text = p.Get<SwfTextCharacter>(1);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->records.size(), 1u);
    EXPECT_EQ(text->records[0]->glyphs, (std::vector<SwfGlyphEntry>{{1, 10}}));
}

TEST(StaticText, RecordsEndingWithTheTagWithoutAnEndByteAreKept) {
    StaticText written;
    written.endByte = false;
    TextRecord a;
    a.fontId = 4;
    a.glyphs = {{3, -7}, {4, 8}};
    written.records = {a, a};
    const Parsed p = ParseTags({{Code::DefineText2, TestSwf::DefineTextBody(written)}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto text = p.Get<SwfTextCharacter>(1);
    ASSERT_TRUE(text);
    ExpectRecordsRead(*text, written);
}

TEST(StaticText, ARecordCutShortDropsTheWholeTag) {
    StaticText written;
    written.id = 5;
    TextRecord r;
    r.fontId = 1;
    r.color = TestSwf::Rgba{1, 2, 3, 4};
    r.xOffset = 5;
    r.yOffset = 6;
    r.glyphs = {{1, 1}, {2, 2}};
    written.records = {r};
    const std::vector<uint8_t> full = TestSwf::DefineTextBody(written);
    const size_t head = TestSwf::DefineTextBody({.id = 5, .endByte = false}).size() + 1;  // + flags byte
    // Cut inside each field of the record: font id, colour, offsets, height, count, entries.
    struct Case {
        size_t size;
        std::string message;
    };
    const int32_t at = BodyOffset({{Code::DefineText, {}}}, 0);
    const std::vector<Case> cases = {
        {head + 1, ByteOverrun(2, at + head, at + head + 1)},
        {head + 4, ByteOverrun(1, at + head + 4, at + head + 4)},
        {head + 6, ByteOverrun(2, at + head + 5, at + head + 6)},
        {head + 10, ByteOverrun(2, at + head + 9, at + head + 10)},
        {head + 11, ByteOverrun(1, at + head + 11, at + head + 11)},
        {head + 12, BitOverrun(at + head + 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Parsed p = ParseTags({{Code::DefineText, Cut(full, c.size)}});
        EXPECT_FALSE(p.movie->GetCharacter(5));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Malformed("DefineText", at, c.message)});
    }
}

TEST(StaticText, GlyphEntriesBeyondWhatTheTagCanHoldFailTheTag) {
    // With zero-bit glyph indices and advances, every two-byte record could ask for 255
    // entries. A few such records are read; a tag made of them fails instead of growing.
    StaticText small;
    small.glyphBits = 0;
    small.advanceBits = 0;
    TextRecord r;
    r.glyphs.assign(255, {0, 0});
    small.records = {r};
    const Parsed ok = ParseTags({{Code::DefineText, TestSwf::DefineTextBody(small)}});
    const auto text = ok.Get<SwfTextCharacter>(1);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->records[0]->glyphs.size(), 255u);

    StaticText bomb = small;
    bomb.records.assign(200, r);
    const std::vector<uint8_t> body = TestSwf::DefineTextBody(bomb);
    const Parsed p = ParseTags({{Code::DefineText, body}});
    EXPECT_FALSE(p.movie->GetCharacter(1));
    const int64_t limit = 8 * static_cast<int64_t>(body.size()) + 255;
    EXPECT_EQ(p.ParserIssues(),
              std::vector<std::string>{Malformed("DefineText", BodyOffset({{Code::DefineText, {}}}, 0),
                                                 "DefineText 1 holds more than " + std::to_string(limit) +
                                                     " glyph entries in " + std::to_string(body.size()) + " bytes.")});
}

// ---- CSMTextSettings ----

TEST(CsmTextSettings, FlagsGiveFlashTypeAndGridFitOnStaticAndEditText) {
    struct Case {
        uint8_t flags;
        bool useFlashType;
        uint8_t gridFit;
    };
    const std::vector<Case> cases = {
        {0x00, false, 0}, {0x08, false, 1}, {0x10, false, 2}, {0x40, true, 0},
        {0xC8, true, 1},  {0x87, false, 0}, {0x50, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        const Parsed p = ParseTags({
            {Code::DefineText, TestSwf::DefineTextBody({.id = 1})},
            {Code::DefineEditText, TestSwf::DefineEditTextBody({.id = 2})},
            {Code::CsmTextSettings, TestSwf::CsmTextSettingsBody(1, c.flags, 1.25f, -3.5f)},
            {Code::CsmTextSettings, TestSwf::CsmTextSettingsBody(2, c.flags, -0.5f, 200.0f)},
        });
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
        const auto text = p.Get<SwfTextCharacter>(1);
        const auto field = p.Get<SwfEditTextCharacter>(2);
        ASSERT_TRUE(text && field);
        EXPECT_EQ(text->useFlashType, c.useFlashType);
        EXPECT_EQ(text->gridFit, c.gridFit);
        EXPECT_EQ(text->thickness, 1.25f);
        EXPECT_EQ(text->sharpness, -3.5f);
        EXPECT_EQ(field->useFlashType, c.useFlashType);
        EXPECT_EQ(field->gridFit, c.gridFit);
        EXPECT_EQ(field->thickness, -0.5f);
        EXPECT_EQ(field->sharpness, 200.0f);
    }
}

TEST(CsmTextSettings, GridFitThreeFailsAndLeavesTheTextUnchanged) {
    const std::vector<Tag> tags = {
        {Code::DefineText, TestSwf::DefineTextBody({.id = 12})},
        {Code::CsmTextSettings, TestSwf::CsmTextSettingsBody(12, 0x58, 9.0f, 9.0f)},
    };
    const Parsed p = ParseTags(tags);
    const auto text = p.Get<SwfTextCharacter>(12);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->useFlashType);
    EXPECT_EQ(text->gridFit, 1);
    EXPECT_EQ(text->thickness, 0.0f);
    EXPECT_EQ(p.ParserIssues(),
              std::vector<std::string>{Malformed("CsmTextSettings", BodyOffset(tags, 1),
                                                 "CSMTextSettings for character 12 has invalid grid fit 3.")});
}

TEST(CsmTextSettings, ShortTagFailsWithTheByteReadMessage) {
    std::vector<Tag> tags = {
        {Code::DefineText, TestSwf::DefineTextBody({.id = 1})},
        {Code::CsmTextSettings, Cut(TestSwf::CsmTextSettingsBody(1, 0x48, 1.0f, 1.0f), 11)},
    };
    const Parsed p = ParseTags(tags);
    const int32_t at = BodyOffset(tags, 1);
    EXPECT_EQ(p.ParserIssues(),
              std::vector<std::string>{Malformed("CsmTextSettings", at, ByteOverrun(1, at + 11, at + 11))});
    EXPECT_FALSE(p.Get<SwfTextCharacter>(1)->useFlashType);
}

TEST(CsmTextSettings, NonTextAndUndefinedTargetsWarnAndChangeNothing) {
    TestSwf::SwfBuilder builder;
    builder.Tags().DefineBinaryData(4, std::vector<uint8_t>{1, 2, 3});
    builder.Tags().Add(Code::CsmTextSettings, TestSwf::CsmTextSettingsBody(4, 0x48, 1.0f, 1.0f));
    builder.Tags().Add(Code::CsmTextSettings, TestSwf::CsmTextSettingsBody(77, 0x48, 1.0f, 1.0f));
    builder.Tags().ShowFrame().End();
    const Parsed p = ParseBuilder(builder);
    EXPECT_EQ(p.ParserIssues(), (std::vector<std::string>{"CSMTextSettings references non-text character 4.",
                                                          "CSMTextSettings references undefined character 77."}));
}

}  // namespace

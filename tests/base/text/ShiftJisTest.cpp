#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/text/ShiftJis.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string Decode(const Bytes& b) {
    return ShiftJis::Decode(b.data(), b.size());
}
bool Looks(const Bytes& b) {
    return ShiftJis::LooksLikeShiftJis(b.data(), b.size());
}
Bytes Encode(const std::u16string& text) {
    const std::string s = ShiftJis::Encode(text);
    return Bytes(s.begin(), s.end());
}

bool HasRow(int lead) {
    return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF) || (lead >= 0xFA && lead <= 0xFC);
}

TEST(ShiftJisTable, HoldsTheCodePage932DoubleByteCharactersAndNothingElse) {
    int count = 0;
    for (int lead = 0; lead < 256; ++lead) {
        int inRow = 0;
        for (int trail = 0; trail < 256; ++trail) {
            const char16_t unit = ShiftJis::LookupPair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            if (unit == 0) continue;
            ++inRow;
            EXPECT_TRUE(HasRow(lead)) << std::hex << lead << " " << trail;
            EXPECT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F) << std::hex << lead << " " << trail;
        }
        count += inRow;
        if (lead == 0x85 || lead == 0x86 || lead == 0xEB || lead == 0xEC || lead == 0xEF) {
            EXPECT_EQ(inRow, 0) << "row " << std::hex << lead << " is empty";
        }
        if (lead >= 0xF0 && lead <= 0xF9) {
            EXPECT_EQ(inRow, 0) << "user-defined row " << std::hex << lead;
        }
    }
    EXPECT_EQ(count, 7724);
}

TEST(ShiftJisTable, FollowsMicrosoftsChoicesForKnownCells) {
    struct Cell {
        uint8_t lead, trail;
        char16_t unit;
    };
    const Cell cells[] = {
        {0x81, 0x40, 0x3000},  // ideographic space
        {0x81, 0x5F, 0xFF3C},  // full-width reverse solidus, not U+005C
        {0x81, 0x60, 0xFF5E},  // full-width tilde, not the wave dash
        {0x81, 0x61, 0x2225},  // parallel to
        {0x81, 0x7C, 0xFF0D},  // full-width hyphen-minus
        {0x81, 0xCA, 0xFFE2},  // full-width not sign
        {0x82, 0x4F, 0xFF10},  // full-width digit zero
        {0x82, 0xA0, 0x3042},  // hiragana a
        {0x83, 0x41, 0x30A2},  // katakana a
        {0x87, 0x40, 0x2460},  // NEC row: circled digit one
        {0x88, 0x9F, 0x4E9C},  // first kanji of level 1
        {0x98, 0x9F, 0x5F0C},  // first kanji of level 2
        {0xED, 0x40, 0x7E8A},  // NEC-selected IBM extension
        {0xFA, 0x40, 0x2170},  // IBM extension: small roman numeral one
        {0xFC, 0x4B, 0x9ED1},  // last character of the table
        {0xFC, 0x4C, 0x0000}, {0x82, 0x7F, 0x0000}, {0x80, 0x40, 0x0000}, {0xA0, 0x40, 0x0000},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(ShiftJis::LookupPair(c.lead, c.trail), c.unit) << std::hex << int(c.lead) << int(c.trail);
    }
}

struct DecodeCase {
    Bytes input;
    std::u16string expected;
};

TEST(ShiftJisDecode, MapsSingleBytesPairsAndInvalidLeadBytes) {
    const std::vector<DecodeCase> cases = {
        {{}, u""},
        {{0x82, 0xA0}, u"\u3042"},
        {{0x82, 0xA0, 0x41}, u"\u3042A"},
        {{0xB1}, u"\uFF71"},
        {{0xA1, 0xDF}, u"\uFF61\uFF9F"},
        {{0x5C, 0x7E}, u"\\~"},  // no yen or overline substitution
        {{0x00, 0x7F}, std::u16string(u"\0\x7F", 2)},
        {{0x82}, u"\uFFFD"},
        {{0x82, 0x20}, u"\uFFFD "},
        {{0x82, 0x7F}, u"\uFFFD\x7F"},
        {{0x80}, u"\uFFFD"},
        {{0xA0}, u"\uFFFD"},
        {{0xFD}, u"\uFFFD"},
        {{0xFF, 0x41}, u"\uFFFDA"},
        {{0xF0, 0x40}, u"\uFFFD@"},             // user-defined area
        {{0x85, 0x40}, u"\uFFFD@"},             // empty row
        {{0x85, 0x82, 0xA0}, u"\uFFFD\u3042"},  // 85 82 is empty, so 82 starts a character again
        {{0x88, 0x9F, 0xB1, 0x81, 0x5F}, u"\u4E9C\uFF71\uFF3C"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c.input), c.expected) << testing::PrintToString(c.input);
}

TEST(ShiftJisEncode, UsesTheFirstCodeInByteOrderAndQuestionMarksForTheRest) {
    struct EncodeCase {
        std::u16string input;
        Bytes expected;
    };
    const std::vector<EncodeCase> cases = {
        {u"", {}},
        {u"A\\~", {'A', '\\', '~'}},
        {u"\u3042", {0x82, 0xA0}},
        {u"\uFF71", {0xB1}},
        {u"\uFF61\uFF9F", {0xA1, 0xDF}},
        {u"\u00A5", {'?'}},
        {u"\u2252", {0x81, 0xE0}},  // also at 87 90
        {u"\u2235", {0x81, 0xE6}},  // also at 87 9A and FA 5B
        {u"\uFFE2", {0x81, 0xCA}},  // also in rows EE and FA
        {u"\u2170", {0xEE, 0xEF}},  // also at FA 40
        {u"\u7E8A", {0xED, 0x40}},  // also at FA 5C
        {u"\u4E9C", {0x88, 0x9F}},
        {u"\xD83D\xDE00", {'?', '?'}},
        {u"\uFFFD", {'?'}},
        {u"\u0080", {'?'}},
    };
    for (const EncodeCase& c : cases) EXPECT_EQ(Encode(c.input), c.expected) << testing::PrintToString(c.input);
}

TEST(ShiftJisRoundTrip, DecodingThenEncodingReproducesAsciiKatakanaAndFirstOccurringCodes) {
    Bytes all;
    for (int b = 0; b < 0x80; ++b) all.push_back(static_cast<uint8_t>(b));
    for (int b = 0xA1; b <= 0xDF; ++b) all.push_back(static_cast<uint8_t>(b));
    std::set<char16_t> seen;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char16_t unit = ShiftJis::LookupPair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            if (unit != 0 && seen.insert(unit).second) {
                all.push_back(static_cast<uint8_t>(lead));
                all.push_back(static_cast<uint8_t>(trail));
            }
        }
    }
    const std::u16string text = Decode(all);
    EXPECT_EQ(text.find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(Encode(text), all);
}

TEST(LooksLikeShiftJis, NeedsValidPairsAndAtLeastOneFromTheKanaAndSymbolRows) {
    struct Case {
        Bytes input;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{'H', 'i', '!'}, false},
        {{0xB1, 0xB2}, false},  // half-width katakana alone
        {{0x88, 0x9F}, false},  // a kanji alone
        {{0x84, 0x40}, false},  // Cyrillic row, not below 0x84
        {{0x82, 0xA0}, true},
        {{0x88, 0x9F, 0x82, 0xA0}, true},
        {{'a', 0x81, 0x40, 'b', 0xB1}, true},
        {{0x82, 0xA0, 0x82}, false},        // lead byte cut off at the end
        {{0x82, 0xA0, 0x80}, false},        // 80 has no row
        {{0x82, 0xA0, 0x82, 0x7F}, false},  // 7F has no column
        {{0x82, 0xA0, 0xF0, 0x40}, false},  // user-defined area
        {{0x93, 0x94}, false},              // Windows-1252 quotes, which also read as one kanji
    };
    for (const Case& c : cases) EXPECT_EQ(Looks(c.input), c.expected) << testing::PrintToString(c.input);
}

}  // namespace

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text/Utf.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct UtfDecodeCase {
    const char* name;
    Bytes input;
    std::u16string expected;
};

std::ostream& operator<<(std::ostream& os, const UtfDecodeCase& c) {
    return os << c.name;
}

std::u16string Strict(const Bytes& b) {
    return Utf8ToUtf16(b.data(), b.size());
}
std::u16string Lenient(const Bytes& b) {
    return Utf8ToUtf16Lenient(b.data(), b.size());
}

std::string Narrow(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Well-formed UTF-8 as the Unicode Standard tabulates it (RFC 3629), written out range by
// range so that it does not share the decoder's structure.
bool IsWellFormed(const Bytes& s) {
    struct Row {
        uint8_t lead0, lead1;
        uint8_t second0, second1;
        int continuations;
    };
    static const Row rows[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 1}, {0xE0, 0xE0, 0xA0, 0xBF, 2}, {0xE1, 0xEC, 0x80, 0xBF, 2},
        {0xED, 0xED, 0x80, 0x9F, 2}, {0xEE, 0xEF, 0x80, 0xBF, 2}, {0xF0, 0xF0, 0x90, 0xBF, 3},
        {0xF1, 0xF3, 0x80, 0xBF, 3}, {0xF4, 0xF4, 0x80, 0x8F, 3},
    };
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const Row* match = nullptr;
        for (const Row& r : rows) {
            if (s[i] >= r.lead0 && s[i] <= r.lead1) match = &r;
        }
        if (!match) return false;
        if (s.size() - i - 1 < static_cast<size_t>(match->continuations)) return false;  // cut off
        if (s[i + 1] < match->second0 || s[i + 1] > match->second1) return false;
        for (int k = 2; k <= match->continuations; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        i += match->continuations + 1;
    }
    return true;
}

class StrictDecoding : public testing::TestWithParam<UtfDecodeCase> {};

TEST_P(StrictDecoding, ReplacesEachMaximalIllFormedSubpartWithOneReplacementCharacter) {
    EXPECT_EQ(Strict(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictDecoding,
    testing::Values(UtfDecodeCase{"empty", {}, u""}, UtfDecodeCase{"ascii", {'A', 'b', '1'}, u"Ab1"},
                    UtfDecodeCase{"embedded nul", {'a', 0, 'b'}, std::u16string(u"a\0b", 3)},
                    UtfDecodeCase{"two byte", {0xC3, 0xA9}, u"\u00E9"},
                    UtfDecodeCase{"three byte", {0xE2, 0x82, 0xAC}, u"\u20AC"},
                    UtfDecodeCase{"last below surrogates", {0xED, 0x9F, 0xBF}, u"\uD7FF"},
                    UtfDecodeCase{"first above surrogates", {0xEE, 0x80, 0x80}, u"\uE000"},
                    UtfDecodeCase{"byte order mark kept", {0xEF, 0xBB, 0xBF}, u"\uFEFF"},
                    UtfDecodeCase{"four byte to surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, u"\xD83D\xDE00"},
                    UtfDecodeCase{"highest code point", {0xF4, 0x8F, 0xBF, 0xBF}, u"\xDBFF\xDFFF"},
                    UtfDecodeCase{"overlong nul", {0xC0, 0x80}, u"\uFFFD\uFFFD"},
                    UtfDecodeCase{"overlong three byte", {0xE0, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
                    UtfDecodeCase{"overlong four byte", {0xF0, 0x8F, 0xBF, 0xBF}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    UtfDecodeCase{"encoded surrogate", {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
                    UtfDecodeCase{"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    UtfDecodeCase{"lead F5", {0xF5}, u"\uFFFD"}, UtfDecodeCase{"lead FF FE", {0xFF, 0xFE}, u"\uFFFD\uFFFD"},
                    UtfDecodeCase{"lone continuation", {0x80}, u"\uFFFD"},
                    UtfDecodeCase{"stray continuations between letters", {'A', 0x80, 0xBF, 'B'}, u"A\uFFFD\uFFFDB"},
                    UtfDecodeCase{"truncated two byte at end", {'x', 0xC2}, u"x\uFFFD"},
                    UtfDecodeCase{"truncated three byte at end", {0xE0, 0xA0}, u"\uFFFD"},
                    UtfDecodeCase{"truncated four byte at end", {0xF0, 0x9F, 0x98}, u"\uFFFD"},
                    UtfDecodeCase{"broken sequence rereads the breaking byte", {0xE2, 0x82, 0x41}, u"\uFFFDA"},
                    UtfDecodeCase{"broken sequence followed by a valid one", {0xE2, 0xC3, 0xA9}, u"\uFFFD\u00E9"}),
    [](const testing::TestParamInfo<UtfDecodeCase>& info) { return "case" + std::to_string(info.index); });

class LenientDecoding : public testing::TestWithParam<UtfDecodeCase> {};

TEST_P(LenientDecoding, KeepsEveryByteOfAnIllFormedSequenceAsItsOwnCodeUnit) {
    EXPECT_EQ(Lenient(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LenientDecoding,
    testing::Values(UtfDecodeCase{"empty", {}, u""}, UtfDecodeCase{"embedded nul", {0, 'a'}, std::u16string(u"\0a", 2)},
                    UtfDecodeCase{"two byte", {0xC3, 0xA9}, u"\u00E9"},
                    UtfDecodeCase{"three byte", {0xE2, 0x82, 0xAC}, u"\u20AC"},
                    UtfDecodeCase{"four byte to surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, u"\xD83D\xDE00"},
                    UtfDecodeCase{"latin-1 bytes", {'A', 0xE9, 'B'}, u"A\u00E9B"},
                    UtfDecodeCase{"overlong nul", {0xC0, 0x80}, u"\u00C0\u0080"},
                    UtfDecodeCase{"overlong three byte", {0xE0, 0x80, 0x80}, u"\u00E0\u0080\u0080"},
                    UtfDecodeCase{"overlong four byte", {0xF0, 0x8F, 0xBF, 0xBF}, u"\u00F0\u008F\u00BF\u00BF"},
                    UtfDecodeCase{"encoded surrogate passes as one unit", {0xED, 0xA0, 0x80}, u"\xD800"},
                    UtfDecodeCase{"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, u"\u00F4\u0090\u0080\u0080"},
                    UtfDecodeCase{"truncated at end", {0xE2, 0x82}, u"\u00E2\u0082"},
                    UtfDecodeCase{"truncated four byte at end", {0xF0, 0x9F, 0x98}, u"\u00F0\u009F\u0098"},
                    UtfDecodeCase{"non-continuation rereads", {0xC2, 0x41}, u"\u00C2A"},
                    UtfDecodeCase{"lead byte then a valid sequence", {0xE2, 0xC3, 0xA9}, u"\u00E2\u00E9"},
                    UtfDecodeCase{"lone continuation", {0x80}, u"\u0080"},
                    UtfDecodeCase{"lead F5", {0xF5, 0x80}, u"\u00F5\u0080"}),
    [](const testing::TestParamInfo<UtfDecodeCase>& info) { return "case" + std::to_string(info.index); });

struct EncodeCase {
    std::u16string input;
    Bytes expected;
};

TEST(Utf16ToUtf8, EncodesPairsAsOneSequenceAndUnpairedSurrogatesAsReplacement) {
    const std::vector<EncodeCase> cases = {
        {u"", {}},
        {std::u16string(u"\0", 1), {0x00}},
        {u"\u007F", {0x7F}},
        {u"\u0080", {0xC2, 0x80}},
        {u"\u07FF", {0xDF, 0xBF}},
        {u"\u0800", {0xE0, 0xA0, 0x80}},
        {u"\uFFFF", {0xEF, 0xBF, 0xBF}},
        {u"\xD83D\xDE00", {0xF0, 0x9F, 0x98, 0x80}},
        {u"\xDBFF\xDFFF", {0xF4, 0x8F, 0xBF, 0xBF}},
        {u"\xD800", {0xEF, 0xBF, 0xBD}},
        {u"\xDC00", {0xEF, 0xBF, 0xBD}},
        {u"\xD800\xD800", {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
        {u"\xDC00\xD800", {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
        {u"\xD800"
         u"A",
         {0xEF, 0xBF, 0xBD, 'A'}},
        {u"\xD800\xD83D\xDE00", {0xEF, 0xBF, 0xBD, 0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const EncodeCase& c : cases) {
        const std::string expected = Narrow(c.expected);
        EXPECT_EQ(Utf16ToUtf8(c.input.data(), c.input.size()), expected) << testing::PrintToString(c.expected);
        EXPECT_EQ(Utf16ToUtf8(std::u16string_view(c.input)), expected);
        EXPECT_EQ(Utf16ToUtf8FromString(c.input), expected);
    }
}

TEST(Utf8ToUtf16, OverloadsAgreeWithThePointerForm) {
    const Bytes bytes = {'h', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0xC0};
    const std::u16string expected = u"h\u00E9\xD83D\xDE00\uFFFD";
    EXPECT_EQ(Strict(bytes), expected);
    EXPECT_EQ(Utf8ToUtf16(std::span<const uint8_t>(bytes)), expected);
    EXPECT_EQ(Utf8ToUtf16FromString(Narrow(bytes)), expected);
}

TEST(Utf8RoundTrip, EveryCodePointSurvivesEncodingAndBothDecoders) {
    std::u16string all;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        AppendCodePointUtf16(all, cp);
    }
    const std::string utf8 = Utf16ToUtf8(all);
    const Bytes bytes(utf8.begin(), utf8.end());
    EXPECT_TRUE(IsWellFormed(bytes));
    EXPECT_EQ(Strict(bytes), all);
    EXPECT_EQ(Lenient(bytes), all);
}

// Strict decoding then encoding reproduces the input exactly when it is well-formed; any
// ill-formed input instead yields at least one replacement character that was not in it.
TEST(Utf8ToUtf16, RoundTripsExactlyTheWellFormedInputs) {
    auto check = [](const Bytes& input) {
        const std::u16string decoded = Strict(input);
        const std::string again = Utf16ToUtf8(decoded);
        const bool wellFormed = IsWellFormed(input);
        EXPECT_EQ(again == Narrow(input), wellFormed) << testing::PrintToString(input);
        if (!wellFormed) {
            EXPECT_NE(decoded.find(u'\uFFFD'), std::u16string::npos) << testing::PrintToString(input);
        }
    };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) check({static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
    }
    // Longer inputs drawn mostly from the bytes that matter to multi-byte sequences.
    std::mt19937 rng(12345);
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                   0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    for (int n = 0; n < 200000; ++n) {
        Bytes input(1 + rng() % 6);
        for (uint8_t& byte : input) byte = interesting[rng() % std::size(interesting)];
        check(input);
    }
}

TEST(Utf8ToUtf16Lenient, DecodesWellFormedInputLikeTheStrictDecoderAndNeverLosesBytes) {
    std::mt19937 rng(777);
    for (int n = 0; n < 100000; ++n) {
        Bytes input(1 + rng() % 6);
        for (uint8_t& byte : input) byte = static_cast<uint8_t>(0x80 + rng() % 0x80);
        const std::u16string lenient = Lenient(input);
        if (IsWellFormed(input)) {
            EXPECT_EQ(lenient, Strict(input)) << testing::PrintToString(input);
        }
        EXPECT_EQ(lenient.find(u'\uFFFD'), std::u16string::npos);
        EXPECT_LE(lenient.size(), input.size());
    }
}

TEST(AppendCodePoint, ReplacesSurrogatesAndValuesBeyondUnicode) {
    const uint32_t invalid[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, 0xFFFFFFFF};
    for (uint32_t cp : invalid) {
        std::u16string u16;
        AppendCodePointUtf16(u16, cp);
        EXPECT_EQ(u16, u"\uFFFD") << cp;
        std::string u8;
        AppendCodePointUtf8(u8, cp);
        EXPECT_EQ(u8, "\xEF\xBF\xBD") << cp;
    }
    std::u16string pair;
    AppendCodePointUtf16(pair, 0x10000);
    EXPECT_EQ(pair, u"\xD800\xDC00");
}

}  // namespace

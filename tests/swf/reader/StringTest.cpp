#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/SwfBitReader.h"
#include "swf/SwfLegacyText.h"
#include "tests/swf/reader/ReaderTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct StringCase {
    Bytes bytes;
    int version;
    std::u16string expected;
};

TEST(SwfBitReaderStrings, DecodeByVersionUtf8FromSixAndLegacyTextBelow) {
    const std::vector<StringCase> cases = {
        {{'a', 'b', 'c', 0}, 6, u"abc"},
        {{'a', 'b', 'c', 0}, 5, u"abc"},
        {{0xC3, 0xA9, 0}, 6, u"\u00E9"},
        {{0xC3, 0xA9, 0}, 5, u"\u00C3\u00A9"},  // Windows-1252, byte by byte
        {{0x93, 0x94, 0}, 5, u"\u201C\u201D"},  // curly quotes, not the kanji 93 94
        {{0x93, 0x94, 0}, 6, u"\uFFFD\uFFFD"},
        {{0x82, 0xA0, 0x82, 0xA2, 0}, 5, u"\u3042\u3044"},  // Shift-JIS hiragana
        {{0x82, 0xA0, 0}, 4, u"\u3042"},
        {{0x80, 0x81, 0x8D, 0x9F, 0xA0, 0xFF, 0}, 5, u"\u20AC\u0081\u008D\u0178\u00A0\u00FF"},
        {{0xC0, 0x80, 0}, 6, u"\uFFFD\uFFFD"},
        {{0xF0, 0x9F, 0x98, 0x80, 0}, 10, u"\xD83D\xDE00"},
        {{0}, 6, u""},
    };
    for (const StringCase& c : cases) {
        SwfBitReader reader(MakeBuffer(c.bytes));
        EXPECT_EQ(reader.ReadString(c.version), c.expected) << testing::PrintToString(c.bytes) << " v" << c.version;
        EXPECT_EQ(reader.Position(), reader.WindowEnd());
    }
}

TEST(SwfBitReaderStrings, ZeroTerminatedStringsMayRunToTheWindowEnd) {
    // Buffer "xx" "ab\0" "cd\0": window [2, 6) cuts the second string short of its terminator.
    SwfBitReader reader(MakeBuffer({'x', 'x', 'a', 'b', 0, 'c', 'd', 0}), 2, 4);
    EXPECT_EQ(reader.ReadString(6), u"ab");
    EXPECT_EQ(reader.Position(), 5);
    EXPECT_EQ(reader.ReadString(6), u"c");
    EXPECT_EQ(reader.Position(), 6);  // no terminator inside the window, nothing skipped past it
    EXPECT_EQ(reader.ReadString(6), u"");
    EXPECT_EQ(reader.ReadUtf8String(), u"");
    EXPECT_EQ(reader.Position(), 6);
}

TEST(SwfBitReaderStrings, StringReadsAlignFirst) {
    SwfBitReader reader(MakeBuffer({0xFF, 'h', 'i', 0, 0x02, 'o', 'k', 'z', 0}));
    reader.ReadUB(2);
    EXPECT_EQ(reader.ReadString(7), u"hi");
    reader.ReadUB(1);
    reader.Align();
    reader.Seek(4);
    reader.ReadUB(7);
    EXPECT_EQ(reader.ReadUtf8String(),
              u"ok"
              u"z");
}

TEST(SwfBitReaderStrings, ShortStringsTakeALengthByteThenThatManyBytes) {
    SwfBitReader reader(MakeBuffer({3, 'a', 0, 'c', 2, 0x93, 0x94, 0, 2, 0x82, 0xA0}));
    EXPECT_EQ(reader.ReadShortString(6), std::u16string(u"a\0c", 3));  // zeros inside are kept
    EXPECT_EQ(reader.ReadShortString(5), u"\u201C\u201D");
    EXPECT_EQ(reader.ReadShortString(6), u"");
    EXPECT_EQ(reader.ReadShortString(5), u"\u3042");
    EXPECT_EQ(reader.Remaining(), 0);

    SwfBitReader cut(MakeBuffer({9, 9, 5, 'a', 'b', 'x'}), 2, 3);
    try {
        cut.ReadShortString(6);
        ADD_FAILURE() << "expected a read error";
    } catch (const SwfReadException& e) {
        EXPECT_STREQ(e.what(), "Read of 5 byte(s) at 3 exceeds window end 5.");
    }
    SwfBitReader none(MakeBuffer({1}), 1, 0);
    EXPECT_THROW(none.ReadShortString(6), SwfReadException);
}

TEST(SwfBitReaderStrings, Utf8StringsAreLenientWhateverTheVersion) {
    SwfBitReader reader(MakeBuffer({0xC3, 0xA9, 0xE9, 'A', 0, 0xC0, 0x80, 0, 0xED, 0xA0, 0x80, 0}));
    EXPECT_EQ(reader.ReadUtf8String(), u"\u00E9\u00E9A");
    EXPECT_EQ(reader.ReadUtf8String(), u"\u00C0\u0080");
    EXPECT_EQ(reader.ReadUtf8String(), u"\xD800");
    EXPECT_EQ(reader.Remaining(), 0);
}

TEST(SwfLegacyText, DecodesTheGivenRangeOnly) {
    const Bytes bytes = {0x82, 0xA0, 0x82, 0xA2, 0x80, 0x41};
    EXPECT_EQ(SwfLegacyText::Decode(bytes.data(), 0, 4), u"\u3042\u3044");
    EXPECT_EQ(SwfLegacyText::Decode(bytes.data(), 2, 4),
              u"\u201A\u00A2\u20AC"
              u"A");  // 80 breaks Shift-JIS
    EXPECT_EQ(SwfLegacyText::Decode(bytes.data(), 1, 0), u"");
    EXPECT_EQ(SwfLegacyText::DecodeWindows1252(bytes.data(), 0, 2), u"\u201A\u00A0");
    EXPECT_EQ(SwfLegacyText::Redecode(u"\u3042x"), u"\u3042x");
}

TEST(SwfLegacyText, Windows1252MapsItsHighControlRangeAndLeavesTheRestLatin1) {
    const char16_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    const std::u16string text = SwfLegacyText::DecodeWindows1252(all.data(), 0, all.size());
    ASSERT_EQ(text.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const char16_t want = (i >= 0x80 && i <= 0x9F) ? expected[i - 0x80] : static_cast<char16_t>(i);
        EXPECT_EQ(text[i], want) << "byte " << i;
    }
}

}  // namespace

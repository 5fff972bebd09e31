// The all-or-nothing decoder, the byte-order and Latin-1 decoders and the type-name
// clean-up.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text/Utf.h"

namespace {

using Bytes = std::vector<uint8_t>;

namespace sample {
struct Outer {
    template <class T>
    struct Inner {};
};
}  // namespace sample
struct Plain {};

TEST(TryUtf8ToUtf16, FailsOnEveryIllFormedInputAndLeavesTheOutputAsItWas) {
    const std::vector<Bytes> illFormed = {
        {0xC0, 0x80}, {0xE0, 0x80, 0x80}, {0xED, 0xA0, 0x80}, {0xF4, 0x90, 0x80, 0x80}, {0xF5},
        {0x80},       {0xF0, 0x9F, 0x98}, {0xE2, 0x82, 0x41}, {'o', 'k', 0xC2},
    };
    for (const Bytes& input : illFormed) {
        std::u16string out = u"previous";
        EXPECT_FALSE(TryUtf8ToUtf16(input.data(), input.size(), out)) << testing::PrintToString(input);
        EXPECT_EQ(out, u"previous");
    }
}

TEST(TryUtf8ToUtf16, ReplacesTheOutputWithWellFormedText) {
    const Bytes input = {'a', 0, 0xC3, 0xA9, 0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80};
    std::u16string out = u"previous";
    ASSERT_TRUE(TryUtf8ToUtf16(input.data(), input.size(), out));
    EXPECT_EQ(out, std::u16string(u"a\0\u00E9\uFEFF\xD83D\xDE00", 6));

    std::u16string empty = u"previous";
    EXPECT_TRUE(TryUtf8ToUtf16(nullptr, 0, empty));
    EXPECT_EQ(empty, u"");
}

TEST(Latin1ToUtf16, MapsEveryByteToTheSameCodeUnit) {
    Bytes all;
    std::u16string expected;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<uint8_t>(b));
        expected.push_back(static_cast<char16_t>(b));
    }
    EXPECT_EQ(Latin1ToUtf16(all.data(), all.size()), expected);
    EXPECT_EQ(Latin1ToUtf16(nullptr, 0), u"");
}

TEST(Utf16BytesToString, DecodesBothByteOrdersAndReplacesBrokenUnits) {
    struct Case {
        Bytes input;
        bool bigEndian;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {{0x41, 0x00}, false, u"A"},
        {{0x00, 0x41}, true, u"A"},
        {{0x41, 0x00, 0x42}, false, u"A\uFFFD"},
        {{0x00, 0xD8, 0x41, 0x00}, false, u"\uFFFDA"},
        {{0x3D, 0xD8, 0x00, 0xDE}, false, u"\xD83D\xDE00"},
        {{0xD8, 0x3D, 0xDE, 0x00}, true, u"\xD83D\xDE00"},
        {{0x00, 0xDC}, false, u"\uFFFD"},
        {{0x00, 0xD8}, false, u"\uFFFD"},
        // A high surrogate after a broken one still pairs with what follows it.
        {{0x00, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, false, u"\uFFFD\xD83D\xDE00"},
        {{0x00, 0x00, 0x41, 0x00}, false, std::u16string(u"\0A", 2)},
        {{0x41}, false, u"\uFFFD"},
        {{}, false, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16BytesToString(c.input.data(), c.input.size(), c.bigEndian), c.expected)
            << testing::PrintToString(c.input) << (c.bigEndian ? " big-endian" : " little-endian");
}

TEST(CleanTypeName, RemovesTheTypeKeywordsAndKeepsTemplateArguments) {
    const std::map<std::string, std::string> cases = {
        {"class A::B<struct C::D>", "A::B<C::D>"},
        {"struct Point", "Point"},
        {"union U", "U"},
        {"class A<enum E, union U, class B>", "A<E, U, B>"},
        {"class class X", "X"},
        {"Plain", "Plain"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(CleanTypeName(input), expected) << input;
}

TEST(ShortTypeName, DropsTheOuterNamespacesOnly) {
    const std::map<std::string, std::string> cases = {
        {"class A::B<struct C::D>", "B<C::D>"},
        {"A::B::E", "E"},
        {"Plain", "Plain"},
        {"X", "X"},
        {"::", ""},
        {"<A::B>", "<A::B>"},
        {"N::T<M::U<K::V>>", "T<M::U<K::V>>"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(ShortTypeName(input), expected) << input;
}

TEST(TypeNames, ReadTheNamesOfRunTimeTypes) {
    EXPECT_EQ(CleanTypeName(typeid(sample::Outer::Inner<Plain>)),
              "(anonymous namespace)::sample::Outer::Inner<(anonymous namespace)::Plain>");
    EXPECT_EQ(ShortTypeName(typeid(sample::Outer::Inner<Plain>)), "Inner<(anonymous namespace)::Plain>");
    EXPECT_EQ(ShortTypeName(typeid(int)), "int");
}

}  // namespace

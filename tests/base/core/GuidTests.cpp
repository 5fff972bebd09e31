// Guid: the version and variant bits, the two text forms, and fresh values per call
// and per thread.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>

#include "base/core/Guid.h"

namespace {

void ExpectCompactForm(const std::string& text)
{
    ASSERT_EQ(text.size(), 32u) << text;
    for (char c : text) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << text;
    EXPECT_EQ(text[12], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[16]), std::string::npos) << text;
}

TEST(GuidText, DrawsBecomeDigitsWithTheVersionAndVariantForced)
{
    struct Case {
        uint64_t a, b;
        const char* compact;
    };
    const Case cases[] = {
        {0, 0, "00000000000040008000000000000000"},
        {~uint64_t(0), ~uint64_t(0), "ffffffffffff4fffbfffffffffffffff"},
        {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, "0123456789ab4defbedcba9876543210"},
        {0x000000000000B000ull, 0x4000000000000000ull, "00000000000040008000000000000000"},  // bits 15, 62 cleared
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Guid::FromDraws(c.a, c.b, 'N'), c.compact);
        EXPECT_EQ(Guid::FromDraws(c.a, c.b, 'n'), c.compact);
    }
    EXPECT_EQ(Guid::FromDraws(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 'D'), "01234567-89ab-4def-bedc-ba9876543210");
}

TEST(GuidText, EveryLetterButNGivesTheDashedForm)
{
    for (char format : {'D', 'd', 'B', 'X', '\0', 'm'}) {
        const std::string text = Guid::NewGuidString(format);
        ASSERT_EQ(text.size(), 36u);
        std::string digits;
        for (size_t i = 0; i < text.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                EXPECT_EQ(text[i], '-') << text;
            } else {
                digits.push_back(text[i]);
            }
        }
        ExpectCompactForm(digits);
    }
}

TEST(GuidText, CompactIdentifiersAreWellFormedAndDoNotRepeat)
{
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = Guid::NewGuidString(i % 2 ? 'N' : 'n');
        ExpectCompactForm(text);
        ASSERT_TRUE(seen.insert(text).second) << "repeated " << text;
    }
}

TEST(GuidText, EachThreadSeedsItsOwnGenerator)
{
    const std::string here = Guid::NewGuidString('N');
    std::string first, second;
    std::thread([&] { first = Guid::NewGuidString('N'); }).join();
    std::thread([&] { second = Guid::NewGuidString('N'); }).join();
    ExpectCompactForm(first);
    // Unseeded or shared-seed generators would start alike.
    EXPECT_NE(first, second);
    EXPECT_NE(first, here);
    EXPECT_NE(second, here);
}

}  // namespace

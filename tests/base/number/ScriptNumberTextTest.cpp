// The two script machines' number text, against tables of the values movies see.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/number/Avm1NumberText.h"
#include "base/number/Avm2NumberText.h"
#include "base/number/Double.h"

namespace {

std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

struct TextCase {
    double x;
    const char* text;
};

const double MaxDouble = std::numeric_limits<double>::max();
const double MinSubnormal = std::numeric_limits<double>::denorm_min();

TEST(Avm1NumberTextToString, MatchesTheFirstMachine)
{
    const TextCase cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {123.456, "123.456"},
        {1e15, "1e+15"},
        {1e21, "1e+21"},
        {123456789012345678.0, "1.23456789012346e+17"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {0.0000015, "1.5e-6"},
        {1.5e-7, "1.5e-7"},
        {-0.001, "-0.001"},
        {-0.0, "0"},
        {0.0, "0"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648"},
        {-2147483649.0, "-2147483649"},
        {999999999999999.9, "1000000000000000"},
        {9999999999999998.0, "1e+16"},
        {-9999999999999998.0, "-1e+16"},
        {MaxDouble, "1.79769313486231e+308"},
        {-MaxDouble, "-1.79769313486231e+308"},
        {MinSubnormal, "4.94065645841247e-324"},
        {2.5, "2.5"},
        {-1.25, "-1.25"},
        {1e100, "1e+100"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Ascii(Avm1NumberText::NumberToString(c.x)), c.text) << c.text;
}

TEST(Avm1NumberTextToString, ScalesStepByStep)
{
    EXPECT_EQ(Avm1NumberText::ScaleByPowerOfTen(3, 5), 3.0 * 10 * 10000);
    EXPECT_EQ(Avm1NumberText::ScaleByPowerOfTen(3, -5), 3.0 / 10 / 10000);
    EXPECT_EQ(Avm1NumberText::ScaleByPowerOfTen(3, 0), 3.0);
    EXPECT_EQ(Avm1NumberText::ScaleByPowerOfTen(3, 400), INFINITY);
    EXPECT_EQ(Avm1NumberText::ScaleByPowerOfTen(3, INT32_MIN), 0.0);
    // 10^23 formed as 10 * 100 * 10^4 * 10^16 is not the nearest double to 1e23.
    EXPECT_EQ(Avm1NumberText::ScaleByPowerOfTen(1, 23), 10.0 * 100.0 * 10000.0 * 1e16);
}

TEST(Avm1NumberTextToString, HasAtMostFifteenSignificantDigitsAndStaysNearTheValue)
{
    std::mt19937_64 random(3);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random() % 0x7FF0000000000000ull;
        double x;
        std::memcpy(&x, &bits, sizeof x);
        const std::string text = Ascii(Avm1NumberText::NumberToString(x));
        int digits = 0;
        bool leading = true;
        for (const char c : text.substr(0, text.find('e'))) {
            if (c < '0' || c > '9' || (leading && c == '0')) continue;
            leading = false;
            ++digits;
        }
        ASSERT_LE(digits, 15) << text;
        double back = 0;
        ASSERT_TRUE(Double::TryParse(std::u16string(text.begin(), text.end()), back)) << text;
        if (x >= 1e-300) {
            ASSERT_NEAR(back / x, 1.0, 1e-13) << text;
        }
    }
}

TEST(Avm1NumberTextToString, RadixForms)
{
    EXPECT_EQ(Avm1NumberText::RadixFromArgument(16), 16);
    EXPECT_EQ(Avm1NumberText::RadixFromArgument(16.9), 16);
    EXPECT_EQ(Avm1NumberText::RadixFromArgument(1), 10);
    EXPECT_EQ(Avm1NumberText::RadixFromArgument(37), 10);
    EXPECT_EQ(Avm1NumberText::RadixFromArgument(NAN), 10);
    EXPECT_EQ(Avm1NumberText::RadixFromArgument(4294967298.0), 10);
    const struct {
        double x;
        int radix;
        const char* text;
    } cases[] = {
        {255, 16, "ff"},
        {-255, 2, "-11111111"},
        {5.9, 16, "5"},
        {0.5, 16, "0"},
        {-0.5, 16, "0"},
        {NAN, 16, "-80000000"},
        {INFINITY, 16, "-80000000"},
        {3000000000.0, 16, "-80000000"},
        {NAN, 10, "NaN"},
        {INFINITY, 10, "Infinity"},
        {3000000000.0, 10, "3000000000"},
        {35, 36, "z"},
        {-2147483648.0, 2, "-10000000000000000000000000000000"},
        {0.5, 10, "0.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ascii(Avm1NumberText::NumberToStringInRadix(c.x, c.radix)), c.text) << c.text;
}

TEST(Avm2NumberToString, MatchesTheSecondMachine)
{
    const TextCase cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-1.5, "-1.5"},
        {100, "100"},
        {-0.0, "0"},
        {-1024, "-1024"},
        {-1025, "-1025"},
        {32768, "32768"},
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
        {1e-6, "0.000001"},
        {0.000001234, "0.000001234"},
        {1.2345678901234568e+20, "123456789012345680000"},
        {std::ldexp(1.0, 60), "1152921504606847000"},
        {std::ldexp(1.0, 53), "9007199254740992"},
        {std::ldexp(1.0, 53) + 2, "9007199254740994"},
        {1.2345678901234568e+21, "1.23456789012345e+21"},
        {MaxDouble, "1.79769313486231e+308"},
        {1e100, "1e+100"},
        {std::ldexp(1.0, 1023), "1e+308"},
        {std::ldexp(1.0, 1022), "1e+308"},
        {-std::ldexp(1.0, 1023), "-1e+308"},
        {std::ldexp(1.0, 1021), "2.24711641857789e+307"},  // 2.247116418577895, cut
        {MinSubnormal, "4.9406564584124654e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1e-310, "9.99999999999997e-311"},
        {1.5e-300, "1.5e-300"},
        {123.456, "123.456"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Ascii(Avm2NumberToString(c.x)), c.text) << c.text;
}

TEST(Avm2NumberToString, NormalNumbersInPlainRangeReadBackExactly)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) {
        // Exponent fields of 1e-6 to 1e21: plain notation, no cut.
        const uint64_t bits = ((1003 + random() % 88) << 52) | (random() & ((1ull << 52) - 1));
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (x < 1e-6 || x >= 1e21) continue;
        const std::u16string text = Avm2NumberToString(x);
        double back = 0;
        ASSERT_TRUE(Double::TryParse(text, back)) << Ascii(text);
        ASSERT_EQ(back, x) << Ascii(text);
        ASSERT_EQ(text.find(u'e'), std::u16string::npos) << Ascii(text);
    }
}

TEST(Avm2NumberToString, ShortestDigitsOfSubnormalsAndTrialPrinting)
{
    // A normal number whose 15 digits read back keeps them.
    Avm2NumberText::Candidate c = Avm2NumberText::ShortestDigits(0.3);
    EXPECT_EQ(c.digits, 3u);
    EXPECT_EQ(c.exponent, -1);
    // 16 and 17 digit candidates are refined to the shortest nearest digits.
    c = Avm2NumberText::ShortestDigits(1.0 / 3.0);
    EXPECT_EQ(c.digits, 3333333333333333u);
    EXPECT_EQ(c.exponent, -16);
    c = Avm2NumberText::ShortestDigits(5e-324);
    EXPECT_EQ(c.digits, 49406564584124654u);
    EXPECT_EQ(c.exponent, -340);
}

TEST(Avm2NumberTextRadix, WritesTheIntegerPartInDoubleArithmetic)
{
    const struct {
        double x;
        int radix;
        const char* text;
    } cases[] = {
        {255, 16, "ff"},        {-255, 2, "-11111111"}, {-0.5, 2, "0"},       {5.9, 16, "5"},
        {35, 36, "z"},          {0, 8, "0"},            {NAN, 16, "NaN"},     {INFINITY, 2, "Infinity"},
        {-INFINITY, 2, "-Infinity"}, {4294967296.0, 16, "100000000"}, {-1.5, 3, "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ascii(Avm2NumberText::FormatRadix(c.x, c.radix)), c.text) << c.text;
    EXPECT_EQ(Ascii(Avm2NumberText::FormatRadix(std::ldexp(1.0, 70), 2)), "1" + std::string(70, '0'));
    // The largest double in radix 2: 1024 digits, all within the radix.
    const std::string binary = Ascii(Avm2NumberText::FormatRadix(MaxDouble, 2));
    EXPECT_EQ(binary, std::string(53, '1') + std::string(971, '0'));
    const std::string base36 = Ascii(Avm2NumberText::FormatRadix(MaxDouble, 36));
    EXPECT_EQ(base36.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

}  // namespace

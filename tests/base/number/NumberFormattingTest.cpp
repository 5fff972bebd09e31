// Writing doubles: shortest digits round-trip and match the standard library's shortest
// form; the printf forms match the C library; the HTML writer's forms follow their tables.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/number/Double.h"
#include "base/number/NumberText.h"

namespace {

uint64_t BitPattern(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double FromPattern(uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Doubles from every binade, with significands that sit at the edges of their binade.
class DoubleSource {
public:
    explicit DoubleSource(uint64_t seed) : random_(seed) {}

    double Next()
    {
        uint64_t bits;
        switch (random_() % 4) {
        case 0:  // boundaries of a binade
            bits = ((random_() % 2047) << 52) | ((random_() & 1) != 0 ? random_() % 4 : (1ull << 52) - 1 - random_() % 4);
            break;
        case 1:  // subnormals
            bits = random_() & ((1ull << 52) - 1);
            break;
        default:
            bits = random_() % 0x7FF0000000000000ull;
        }
        if ((random_() & 1) != 0) bits |= 0x8000000000000000ull;
        return FromPattern(bits);
    }

private:
    std::mt19937_64 random_;
};

TEST(NumberTextShortest, EveryDoubleRoundTripsAndMatchesTheStandardShortestDigits)
{
    DoubleSource source(1234);
    char buffer[64];
    int failures = 0;
    for (int i = 0; i < 1000000 && failures < 10; ++i) {
        const double x = source.Next();
        if (x == 0) continue;
        // The digits and the exponent of the standard library's shortest scientific form.
        const NumberText::ShortDigits mine = NumberText::ShortestDigits(x);
        *std::to_chars(buffer, buffer + sizeof buffer - 1, x, std::chars_format::scientific).ptr = 0;
        uint64_t digits = 0;
        int count = 0;
        const char* p = buffer + (buffer[0] == '-' ? 1 : 0);
        for (; *p != 'e'; ++p) {
            if (*p == '.') continue;
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            ++count;
        }
        int exponent = std::atoi(p + 1) - count + 1;
        for (; digits % 10 == 0; digits /= 10) ++exponent;
        if (mine.digits != digits || mine.exponent != exponent) {
            ADD_FAILURE() << buffer << " gave " << mine.digits << "e" << mine.exponent;
            ++failures;
        }
        // A share of them through the text and back.
        if (i % 8 == 0) {
            const std::u16string text = NumberText::FormatShortest(x);
            double back = 0;
            if (!Double::TryParse(text, back) || BitPattern(back) != BitPattern(x)) {
                ADD_FAILURE() << Narrow(text);
                ++failures;
            }
        }
    }
}

TEST(NumberTextShortest, ExtremesAndPowers)
{
    const struct {
        double x;
        uint64_t digits;
        int exponent;
    } cases[] = {
        {5e-324, 5, -324},
        {std::numeric_limits<double>::denorm_min() * 3, 15, -324},
        {2.2250738585072014e-308, 22250738585072014, -324},
        {1.7976931348623157e308, 17976931348623157, 292},
        {9007199254740992.0, 9007199254740992, 0},
        {1e23, 1, 23},
        {0.1, 1, -1},
        {-123.456, 123456, -3},
        {1e21, 1, 21},
        {std::ldexp(1.0, -1022) * 1.5, 3337610787760802, -323},
    };
    for (const auto& c : cases) {
        const NumberText::ShortDigits d = NumberText::ShortestDigits(c.x);
        EXPECT_EQ(d.digits, c.digits) << c.x;
        EXPECT_EQ(d.exponent, c.exponent) << c.x;
    }
    // Every power of two, where the interval below is half as wide as the one above.
    for (int e = -1074; e <= 1023; ++e) {
        const double x = std::ldexp(1.0, e);
        double back = 0;
        ASSERT_TRUE(Double::TryParse(NumberText::FormatShortest(x), back));
        ASSERT_EQ(back, x) << e;
    }
}

TEST(NumberTextFormatShortest, LaysOutThePointOrAnExponent)
{
    const struct {
        double x;
        const char16_t* text;
    } cases[] = {
        {1e15, u"1E+15"},       {0.000015, u"1.5E-05"},   {0.0001, u"0.0001"},     {0.00012, u"0.00012"},
        {123.25, u"123.25"},    {-0.5, u"-0.5"},          {1e14, u"100000000000000"}, {123456789012345680.0, u"1.2345678901234568E+17"},
        {1.5e300, u"1.5E+300"}, {-2.5e-300, u"-2.5E-300"}, {0.0, u"0"},           {-0.0, u"0"},
        {100.0, u"100"},        {1234567890123456.0, u"1234567890123456"},         {1e16, u"1E+16"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText::FormatShortest(c.x), c.text) << c.x;
}

TEST(NumberTextFormatFixed15, WritesFifteenDigitsWithoutAnExponent)
{
    const struct {
        double x;
        std::u16string text;
    } cases[] = {
        {1e20, u"100000000000000000000"},
        {0.00001, u"0.00001"},
        {1.2345678901234567e17, u"123456789012346000"},
        {1.5e-30, u"0"},
        {-1.5e-30, u"-0"},
        {0.1, u"0.1"},
        {-2.5, u"-2.5"},
        {1.0 / 3.0, u"0.333333333333333"},
        {2.0 / 3.0, u"0.666666666666667"},
        // The cut to 29 fraction digits rounds: 15 digits starting at the 26th place.
        {5.55555555555555e-26, u"0.00000000000000000000000005556"},
        {9.99999999999999e-30, u"0.00000000000000000000000000001"},
        {1e300, u"1" + std::u16string(300, u'0')},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText::FormatFixed15(c.x), c.text) << c.x;
}

// The printf forms against the C library, over random doubles and precisions.
TEST(NumberTextPrintfForms, MatchTheCLibrary)
{
    DoubleSource source(77);
    std::mt19937 random(5);
    char expected[1600];
    int failures = 0;
    auto check = [&](double x, int precision, int form) {
        static const char* const formats[] = {"%.*e", "%.*E", "%.*f", "%.*g", "%.*G"};
        std::snprintf(expected, sizeof expected, formats[form], precision, x);
        const std::string mine = form == 0   ? NumberText::FormatExponential(x, precision)
                                 : form == 1 ? NumberText::FormatExponential(x, precision, true)
                                 : form == 2 ? NumberText::FormatFixed(x, precision)
                                             : NumberText::FormatGeneral(x, precision, form == 4);
        if (mine != expected && failures++ < 10) ADD_FAILURE() << formats[form] << " " << precision << ": " << expected << " vs " << mine;
    };
    for (int i = 0; i < 200000; ++i) {
        double x = source.Next();
        const int form = static_cast<int>(random() % 5);
        // Fixed forms of huge numbers are long but not harder; keep them moderate.
        if (form == 2 && std::fabs(x) > 1e30) x = std::ldexp(x, -900);
        check(x, static_cast<int>(random() % 26), form);
    }
    const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN, 0.5, 1.5, 2.5, 0.125, 9.5, 99.5, 1e22, 5e-324};
    for (const double x : specials) {
        for (int precision : {-1, 0, 1, 2, 3, 17, 40}) {
            for (int form = 0; form < 5; ++form) check(x, precision, form);
        }
    }
    // Long exact expansions: every digit of a subnormal and of the largest double.
    check(5e-324, 1100, 2);
    check(5e-324, 800, 0);
    check(1.7976931348623157e308, 30, 2);
    check(0.1, 60, 2);
}

TEST(NumberTextPrintfForms, UsesOfThePlayer)
{
    // "%.14G" of the first machine's float text, "%.9g" of settings, "%.*f" of headers.
    EXPECT_EQ(NumberText::FormatGeneral(0.1 + 0.2, 14, true), "0.3");
    EXPECT_EQ(NumberText::FormatGeneral(1.0 / 3.0, 14, true), "0.33333333333333");
    EXPECT_EQ(NumberText::FormatGeneral(1e13, 14, true), "10000000000000");
    EXPECT_EQ(NumberText::FormatGeneral(1e14, 14, true), "1E+14");
    EXPECT_EQ(NumberText::FormatGeneral(0.00001, 14, true), "1E-05");
    EXPECT_EQ(NumberText::FormatGeneral(-0.0, 14, true), "-0");
    EXPECT_EQ(NumberText::FormatGeneral(static_cast<double>(0.1f), 9), "0.100000001");
    EXPECT_EQ(NumberText::FormatFixed(29.97, 2), "29.97");
    EXPECT_EQ(NumberText::FormatFixed(12.25, 1), "12.2");  // ties to even on the exact value
    EXPECT_EQ(NumberText::FormatFixed(2.5, 0), "2");
    EXPECT_EQ(NumberText::FormatFixed(-0.001, 2), "-0.00");
}

}  // namespace

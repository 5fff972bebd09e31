// The script machines' decimal readers, big-integer magnitudes to double, and the
// second machine's ToNumber, radix digits and parseFloat.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/number/Avm2NumberText.h"
#include "base/number/ExactInteger.h"
#include "base/number/NumberText.h"

namespace {

uint64_t BitsOfValue(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

std::u16string Widened(std::string_view text) { return std::u16string(text.begin(), text.end()); }

using namespace std::literals;

constexpr uint64_t ScriptNaN = 0xFFF8000000000000ull;

// 10^n formed by squaring in double, as the second machine's reader forms it.
double SquaredPowerOfTen(int n)
{
    double result = 1;
    double factor = 10;
    for (; n != 0; n >>= 1) {
        if ((n & 1) != 0) result *= factor;
        factor *= factor;
    }
    return result;
}

TEST(NumberTextScanDecimal, ReadsTheFirstMachinesNumbers)
{
    const struct {
        const char* text;
        bool strict;
        double value;
    } cases[] = {
        {"12", true, 12},        {"  -3.5", true, -3.5},  {".", true, 0},          {"1e", true, 1},
        {"1e+", true, 1},        {"1e3x", false, 1000},   {"2E-2", true, 0.02},    {"\t\n7", true, 7},
        {"-.5", true, -0.5},     {"5.", true, 5},         {"1.5abc", false, 1.5},  {"0012", true, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText::ScanDecimal(Widened(c.text), c.strict), c.value) << c.text;
    }
    for (const std::u16string_view text : {u""sv, u"+"sv, u"-"sv, u"x1"sv, u"e5"sv, u"1e3x"sv, u"12 "sv, u" 1 2"sv,
                                           u"\u00a01"sv, u"1\0"sv}) {
        EXPECT_EQ(BitsOfValue(NumberText::ScanDecimal(text, true)), ScriptNaN) << text.size();
    }
    EXPECT_EQ(BitsOfValue(NumberText::ScanDecimal(u"-0", true)), BitsOfValue(-0.0));
    EXPECT_EQ(BitsOfValue(NumberText::ScanDecimal(u"-.", true)), BitsOfValue(-0.0));
}

TEST(NumberTextScanDecimal, SumsTheDigitsInDoubleArithmetic)
{
    // Each digit scaled on its own and added up, most significant first: these are the
    // values movies saw, not the nearest doubles.
    EXPECT_EQ(NumberText::ScanDecimal(u"0.1", true), 1.0 / 10.0);
    EXPECT_EQ(NumberText::ScanDecimal(u"0.3", true), 3.0 / 10.0);
    EXPECT_EQ(NumberText::ScanDecimal(u"1.23", true), 1.0 + 2.0 / 10.0 + 3.0 / 100.0);
    EXPECT_EQ(NumberText::ScanDecimal(u"0.15", true), 0.0 + 1.0 / 10.0 + 5.0 / 100.0);
    EXPECT_NE(NumberText::ScanDecimal(u"0.15", true), 0.15);  // not the nearest double
    EXPECT_EQ(NumberText::ScanDecimal(u"4.35", true), 4.0 + 3.0 / 10.0 + 5.0 / 100.0);
    // 10^-5 as the product of the divisions by 10 and by 10^4.
    EXPECT_EQ(NumberText::ScanDecimal(u"7e-5", true), 7.0 / 10.0 / 10000.0);
    EXPECT_EQ(NumberText::ScanDecimal(u"3e7", true), 3.0 * 10.0 * 100.0 * 10000.0);
    // Leniently every point is skipped while digits follow.
    EXPECT_EQ(NumberText::ScanDecimal(u"1.2.3", false), 1.0 + 2.0 / 10.0 + 3.0 / 100.0);
}

TEST(NumberTextScanDecimal, ExponentsWrapInThirtyTwoBits)
{
    // 4294967297 wraps to 1.
    EXPECT_EQ(NumberText::ScanDecimal(u"3e4294967297", true), 30);
    EXPECT_EQ(NumberText::ScanDecimal(u"1e400", true), INFINITY);
    EXPECT_EQ(NumberText::ScanDecimal(u"1e-400", true), 0);
    // A long text is read in one pass.
    const std::u16string digits(200000, u'7');
    EXPECT_EQ(NumberText::ScanDecimal(digits, true), INFINITY);
    EXPECT_EQ(NumberText::ScanDecimal(u"0." + digits, true), NumberText::ScanDecimal(u"0.7777777777777777777777", true));
}

TEST(NumberTextParseDouble, ReadsTheSecondMachinesNumbers)
{
    const struct {
        std::u16string_view text;
        int version;
        bool strict;
        bool ok;
        double value;
    } cases[] = {
        {u" 42 ", 10, true, true, 42},
        {u" 42 ", 10, false, true, 42},
        {u"1e+", 10, true, true, 1},
        {u"1e", 10, true, true, 1},
        {u"1e5x", 10, false, true, 100000},
        {u"-Infinity", 10, true, true, -INFINITY},
        {u"+Infinity", 10, true, true, INFINITY},
        {u"Infinity x", 10, true, true, INFINITY},
        {u"Infinity\t", 10, false, true, INFINITY},
        {u"1.2.3", 10, false, true, 12.3},
        {u"1.2.3", 11, false, true, 1.2},
        {u"12345678901234567890", 10, true, true, 12345678901234567168.0},
        {u"1e400", 10, true, true, INFINITY},
        {u"1e-400", 10, true, true, 0},
        {u".5", 10, true, true, 0.5},
        {u"5.", 10, true, true, 5},
        {u"-0", 10, true, true, -0.0},
        {u"3\u2003", 10, true, true, 3},
        {u"3\u00a0", 10, true, false, 0},  // no-break space is not in this reader's set
        {u"7\0garbage"sv, 10, true, true, 7},
        {u"0e400", 10, true, true, 0},
        {u"1e-5", 10, true, true, 1.0 / 100000.0},
        {u"12345678901234567e-320", 10, true, true, 12345678901234567.0 / SquaredPowerOfTen(13) / SquaredPowerOfTen(307)},
        {u"25e-330", 10, true, true, 25.0 / SquaredPowerOfTen(23) / SquaredPowerOfTen(307)},
    };
    for (const auto& c : cases) {
        double value = 99;
        EXPECT_EQ(NumberText::ParseDouble(c.text, c.version, c.strict, value), c.ok) << c.text.size();
        if (c.ok) {
            EXPECT_EQ(BitsOfValue(value), BitsOfValue(c.value)) << c.text.size();
        } else {
            EXPECT_EQ(BitsOfValue(value), ScriptNaN) << c.text.size();
        }
    }
}

TEST(NumberTextParseDouble, FailuresLeaveNaNAndBlankTextIsZeroOnlyStrictly)
{
    for (const char* text : {"1e-", "1e5x", "Infinityx", "infinity", "12abc", ".", "+", "1,5", "- 1", ".Infinity", "1Infinity"}) {
        double value = 0;
        EXPECT_FALSE(NumberText::ParseDouble(Widened(text), 10, true, value)) << text;
        EXPECT_EQ(BitsOfValue(value), ScriptNaN) << text;
    }
    double value = 99;
    EXPECT_TRUE(NumberText::ParseDouble(u"", 10, true, value));
    EXPECT_EQ(BitsOfValue(value), 0u);
    EXPECT_TRUE(NumberText::ParseDouble(u"   ", 10, true, value));
    EXPECT_FALSE(NumberText::ParseDouble(u"", 10, false, value));
    EXPECT_EQ(BitsOfValue(value), 0u);
    EXPECT_FALSE(NumberText::ParseDouble(u" \u3000 ", 10, false, value));
    EXPECT_EQ(BitsOfValue(value), 0u);
}

TEST(NumberTextParseDouble, FewDigitsGoThroughDoubleArithmeticManyAreRoundedExactly)
{
    double value = 0;
    // 15 digits: the mantissa times a power of ten formed by squaring.
    ASSERT_TRUE(NumberText::ParseDouble(u"123456789012345e10", 10, true, value));
    EXPECT_EQ(value, 123456789012345.0 * (100.0 * 1e8));
    // 16 digits: exact, the correctly rounded product.
    ASSERT_TRUE(NumberText::ParseDouble(u"1234567890123456e10", 10, true, value));
    EXPECT_EQ(value, 1.234567890123456e25);
    ASSERT_TRUE(NumberText::ParseDouble(u"9007199254740993", 10, true, value));
    EXPECT_EQ(value, 9007199254740992.0);  // the tie goes to the even neighbour
    // A decimal exponent of 309 or more is infinite unless the digits are all zeros.
    ASSERT_TRUE(NumberText::ParseDouble(u"0000000000000001e309", 10, true, value));
    EXPECT_EQ(value, INFINITY);
    ASSERT_TRUE(NumberText::ParseDouble(u"0000000000000000e309", 10, true, value));
    EXPECT_EQ(value, 0);
    // Exponents beyond 32 bits saturate instead of wrapping.
    ASSERT_TRUE(NumberText::ParseDouble(u"1e4294967297", 10, true, value));
    EXPECT_EQ(value, INFINITY);
    ASSERT_TRUE(NumberText::ParseDouble(u"1e-4294967297", 10, true, value));
    EXPECT_EQ(value, 0);
    // A long mantissa is rounded exactly before the division in double arithmetic.
    const std::u16string digits = u"1" + std::u16string(298, u'0') + u"1e-299";
    ASSERT_TRUE(NumberText::ParseDouble(digits, 11, true, value));
    EXPECT_EQ(value, 1e299 / SquaredPowerOfTen(299));
    // Half a million leading zeros are read in one pass; the value underflows to zero.
    const std::u16string tiny = u"0." + std::u16string(500000, u'0') + u"12345678901234567";
    ASSERT_TRUE(NumberText::ParseDouble(tiny, 11, true, value));
    EXPECT_EQ(BitsOfValue(value), 0u);
}

TEST(NumberTextMagnitudeToDouble, RoundsToNearestTiesToEven)
{
    auto fromHex = [](uint64_t high, uint64_t low) {
        return NumberText::MagnitudeToDouble(std::vector<uint32_t>{static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
                                                                   static_cast<uint32_t>(high), static_cast<uint32_t>(high >> 32)});
    };
    EXPECT_EQ(NumberText::MagnitudeToDouble({}), 0);
    EXPECT_EQ(NumberText::MagnitudeToDouble(std::vector<uint32_t>{0, 0}), 0);
    EXPECT_EQ(fromHex(0, (1ull << 53) + 1), 9007199254740992.0);
    EXPECT_EQ(fromHex(0, (1ull << 53) + 3), 9007199254740996.0);
    EXPECT_EQ(fromHex(0, ~0ull), 18446744073709551616.0);
    // Above 2^64 the doubles are 4096 apart.
    EXPECT_EQ(fromHex(1, 0x7FF), 18446744073709551616.0);
    EXPECT_EQ(fromHex(1, 0x800), 18446744073709551616.0);           // a tie, to the even one below
    EXPECT_EQ(fromHex(1, 0x801), 18446744073709551616.0 + 4096.0);  // just above the tie
    EXPECT_EQ(fromHex(1, 0x1800), 18446744073709551616.0 + 8192.0);  // a tie, to the even one above

    std::vector<uint32_t> allOnes(32, 0xFFFFFFFFu);  // 2^1024 - 1
    EXPECT_EQ(NumberText::MagnitudeToDouble(allOnes), INFINITY);
    allOnes.back() = 0x7FFFFFFFu;  // 2^1023 - 1 rounds up to 2^1023
    EXPECT_EQ(NumberText::MagnitudeToDouble(allOnes), std::ldexp(1.0, 1023));
    std::vector<uint32_t> wide(100, 0);
    wide.push_back(1);
    EXPECT_EQ(NumberText::MagnitudeToDouble(wide), INFINITY);
}

TEST(NumberTextMagnitudeToDouble, AgreesWithTheDecimalReaderOnRandomMagnitudes)
{
    std::mt19937_64 random(99);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint32_t> words(1 + random() % 36);
        NumberDetail::ExactInteger value;
        for (size_t w = words.size(); w-- > 0;) {
            // Long runs of zeros or ones below the top make ties and near ties.
            const int kind = static_cast<int>(random() % 4);
            words[w] = kind == 0 ? 0 : kind == 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
            value.ShiftLeft(32);
            value.AddSmall(words[w]);
        }
        const std::string decimal = value.ToDecimal();
        ASSERT_EQ(BitsOfValue(NumberText::MagnitudeToDouble(words)), BitsOfValue(std::strtod(decimal.c_str(), nullptr)))
            << decimal;
    }
}

TEST(Avm2NumberTextReading, StringToNumber)
{
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"  12  ", 12},    {u"", 0},        {u"   ", 0},      {u"0x1F", 31},       {u"-0x10", -16},
        {u".5", 0.5},       {u"5.", 5},      {u"1e", 1},       {u"+Infinity", INFINITY}, {u"-0", -0.0},
        {u"-0x0", -0.0},    {u"0X1f", 31},   {u"\u00a07\u3000", 7}, {u"1e+", 1},      {u"0x", NAN},
        {u"0x1G", NAN},     {u".", NAN},     {u"1e-", NAN},    {u"infinity", NAN},  {u"12abc", NAN},
        {u"1,5", NAN},      {u"0x 1", NAN},  {u"+-1", NAN},
    };
    for (const auto& c : cases) {
        const double value = Avm2NumberText::StringToNumber(c.text);
        if (std::isnan(c.value)) {
            EXPECT_EQ(BitsOfValue(value), ScriptNaN) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        } else {
            EXPECT_EQ(BitsOfValue(value), BitsOfValue(c.value));
        }
    }
}

TEST(Avm2NumberTextReading, RadixDigitsAreRoundedExactly)
{
    size_t end = 0;
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(u"zz", 0, 36, end), 1295);
    EXPECT_EQ(end, 2u);
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(u"9007199254740993", 0, 10, end), 9007199254740992.0);
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(u"12px", 0, 10, end), 12);
    EXPECT_EQ(end, 2u);
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(u"0x", 2, 16, end), 0);
    EXPECT_EQ(end, 2u);
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(u"20000000000001", 0, 16, end), 9007199254740992.0);
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(u"20000000000003", 0, 16, end), 9007199254740996.0);
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(u"1011", 0, 2, end), 11);
    // 1024 binary ones round up to 2^1024; a thousand more digits are consumed all the same.
    std::u16string ones(1024, u'1');
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(ones, 0, 2, end), INFINITY);
    ones.pop_back();
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(ones, 0, 2, end), std::ldexp(1.0, 1023));
    const std::u16string many(100000, u'f');
    EXPECT_EQ(Avm2NumberText::ParseRadixDigits(many + u"!", 0, 16, end), INFINITY);
    EXPECT_EQ(end, many.size());
}

TEST(Avm2NumberTextReading, ParseFloatPrefixIgnoresTrailingText)
{
    EXPECT_EQ(Avm2NumberText::ParseFloatPrefix(u"  3.25px", 10), 3.25);
    EXPECT_EQ(Avm2NumberText::ParseFloatPrefix(u"1.2.3", 10), 12.3);
    EXPECT_EQ(Avm2NumberText::ParseFloatPrefix(u"1.2.3", 11), 1.2);
    EXPECT_EQ(Avm2NumberText::ParseFloatPrefix(u"-Infinity and more", 10), -INFINITY);
    EXPECT_EQ(BitsOfValue(Avm2NumberText::ParseFloatPrefix(u"", 10)), ScriptNaN);
    EXPECT_EQ(BitsOfValue(Avm2NumberText::ParseFloatPrefix(u"px", 10)), ScriptNaN);
}

}  // namespace

// Double::TryParse: the grammar, the special words, and correct rounding checked against
// the C library's strtod on random and adversarial texts.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/number/Double.h"
#include "base/number/NumberText.h"

namespace {

uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

struct ParseCase {
    const char* text;
    bool ok;
    double value;
};

// strtod on the same text is the oracle; it must accept it too.
void ExpectSameAsStrtod(const std::string& text)
{
    double mine = -1;
    ASSERT_TRUE(Double::TryParse(Wide(text), mine)) << text;
    const double reference = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(Bits(mine), Bits(reference)) << text;
}

// The exact decimal text of the midpoint between a positive double and the next one:
// x86 long double holds it exactly, and the C library prints long doubles exactly.
std::string ExactMidpoint(double x)
{
    const long double mid = (static_cast<long double>(x) + static_cast<long double>(std::nextafter(x, INFINITY))) / 2;
    char buffer[900];
    std::snprintf(buffer, sizeof buffer, "%.780Le", mid);
    std::string text = buffer;
    // Drop the zeros that pad the mantissa.
    const size_t e = text.find('e');
    size_t last = e;
    while (text[last - 1] == '0') --last;
    if (text[last - 1] == '.') --last;
    return text.substr(0, last) + text.substr(e);
}

// A small generator that stays cheap in unoptimised test builds.
struct SplitMix {
    uint64_t state;
    uint64_t operator()()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

TEST(DoubleTryParse, ReadsTheGrammarAndRejectsEverythingElse)
{
    const ParseCase cases[] = {
        {"12", true, 12},       {"  12  ", true, 12},    {"\t12\n", true, 12},   {"1.", true, 1},
        {".5", true, 0.5},      {"+.5e1", true, 5},      {"-2.5E-1", true, -0.25}, {"007", true, 7},
        {"1.2500", true, 1.25}, {"0.1", true, 0.1},      {"1e23", true, 1e23},   {"1e400", true, INFINITY},
        {"1e-400", true, 0},    {"1E+2", true, 100},     {"", false, 0},         {"   ", false, 0},
        {"+", false, 0},        {"-", false, 0},         {".", false, 0},        {"1e", false, 0},
        {"1e+", false, 0},      {"1.2.3", false, 0},     {"1 2", false, 0},      {"0x10", false, 0},
        {"1f", false, 0},       {"e5", false, 0},        {"--1", false, 0},      {"1e5.5", false, 0},
    };
    for (const ParseCase& c : cases) {
        double value = -1;
        EXPECT_EQ(Double::TryParse(Wide(c.text), value), c.ok) << c.text;
        EXPECT_EQ(Bits(value), Bits(c.value)) << c.text;
    }
}

TEST(DoubleTryParse, TrimsEveryWhiteSpaceOfTheBaseSet)
{
    const char16_t spaces[] = {9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8197, 8202, 8232, 8233, 8239, 8287, 12288};
    for (const char16_t space : spaces) {
        double value = 0;
        EXPECT_TRUE(Double::TryParse(std::u16string(1, space) + u"4.5" + std::u16string(2, space), value)) << int{space};
        EXPECT_EQ(value, 4.5);
    }
    double value = 0;
    EXPECT_FALSE(Double::TryParse(u"\u200B4.5", value));  // zero width space is not white space here
    EXPECT_FALSE(Double::TryParse(u"4\u00A05", value));    // and none inside the number
}

TEST(DoubleTryParse, SpecialWordsInAnyCaseWithTheirSigns)
{
    const ParseCase cases[] = {
        {"Infinity", true, INFINITY},   {"+infinity", true, INFINITY}, {"-INFINITY", true, -INFINITY},
        {" -Infinity ", true, -INFINITY}, {"Inf", false, 0},            {"Infinityx", false, 0},
        {"NaNa", false, 0},             {"+-NaN", false, 0},           {"In finity", false, 0},
    };
    for (const ParseCase& c : cases) {
        double value = -1;
        EXPECT_EQ(Double::TryParse(Wide(c.text), value), c.ok) << c.text;
        EXPECT_EQ(Bits(value), Bits(c.value)) << c.text;
    }
    for (const char* text : {"NaN", "nan", "+NAN", "-nAn"}) {
        double value = 0;
        EXPECT_TRUE(Double::TryParse(Wide(text), value)) << text;
        EXPECT_EQ(Bits(value), 0xFFF8000000000000ull) << text;
    }
}

TEST(DoubleTryParse, MinusZeroAndTheSignOfTinyValues)
{
    double value = 0;
    ASSERT_TRUE(Double::TryParse(u"-0", value));
    EXPECT_EQ(Bits(value), Bits(-0.0));
    ASSERT_TRUE(Double::TryParse(u"-1e-400", value));
    EXPECT_EQ(Bits(value), Bits(-0.0));
    ASSERT_TRUE(Double::TryParse(u"-0.000e99999", value));
    EXPECT_EQ(Bits(value), Bits(-0.0));
}

TEST(DoubleTryParse, RoundsHardCasesCorrectly)
{
    const double minSubnormal = std::ldexp(1.0, -1074);
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"9007199254740993", 9007199254740992.0},             // 2^53 + 1: a tie, to the even 2^53
        {"9007199254740995", 9007199254740996.0},             // 2^53 + 3: a tie, to the even 2^53 + 4
        {"9007199254740993.000000000000000000001", 9007199254740994.0},  // just above the tie
        {"2.2250738585072009e-308", std::nextafter(std::ldexp(1.0, -1022), 0.0)},  // largest subnormal
        {"4.9406564584124654e-324", minSubnormal},
        {"2.4703282292062328e-324", minSubnormal},  // just above half of it
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1.7976931348623158e308", 1.7976931348623157e308},  // below the midpoint to 2^1024
        {"1.7976931348623159e308", INFINITY},                // above it
        {"179769313486231580793728971405301e276", 1.7976931348623157e308},
        {"0.000000000000000000000000000000000000000000000000000000000000001", 1e-63},
        {"123456789012345678901234567890e-30", 0.12345678901234568},
    };
    for (const auto& c : cases) {
        double value = -1;
        ASSERT_TRUE(Double::TryParse(Wide(c.text), value)) << c.text;
        EXPECT_EQ(Bits(value), Bits(c.value)) << c.text;
        ExpectSameAsStrtod(c.text);
    }
    // Exactly half of the smallest subnormal, all 751 digits: a tie, to the even zero.
    const std::string half = ExactMidpoint(0.0);
    double value = -1;
    ASSERT_TRUE(Double::TryParse(Wide(half), value));
    EXPECT_EQ(Bits(value), 0u) << half;
}

TEST(DoubleTryParse, ClampsHugeExponentsAndIgnoresZerosAroundTheDigits)
{
    double value = 0;
    ASSERT_TRUE(Double::TryParse(u"1e99999999999", value));
    EXPECT_EQ(value, INFINITY);
    ASSERT_TRUE(Double::TryParse(u"1e-99999999999", value));
    EXPECT_EQ(Bits(value), 0u);
    ASSERT_TRUE(Double::TryParse(u"0e99999999999", value));
    EXPECT_EQ(Bits(value), 0u);

    // Leading zeros of the integer part and trailing zeros of the fraction, however many,
    // change nothing; nor do zeros balanced by the exponent.
    const std::string zeros(300000, '0');
    for (const std::string& text : {zeros + "1.5", "1.5" + zeros, "0." + zeros + "15e300001", "15" + zeros + "e-300001"}) {
        ASSERT_TRUE(Double::TryParse(Wide(text), value)) << text.size();
        EXPECT_EQ(value, 1.5) << text.substr(0, 20);
    }
}

TEST(DoubleTryParse, LongDigitStringsAreReadInLinearTime)
{
    // A million digits sitting exactly on a halfway point, then a non-zero digit far
    // away: the exact comparison runs, on the digits that can matter only.
    std::string text = ExactMidpoint(1.0);
    const size_t e = text.find('e');
    std::string digits = text.substr(0, e) + std::string(1000000, '0') + "1" + text.substr(e);
    double value = 0;
    ASSERT_TRUE(Double::TryParse(Wide(digits), value));
    EXPECT_EQ(value, std::nextafter(1.0, 2.0));
    ExpectSameAsStrtod(digits);
    // The same without the last digit is the tie itself, which goes to the even 1.
    digits = text.substr(0, e) + std::string(1000000, '0') + text.substr(e);
    ASSERT_TRUE(Double::TryParse(Wide(digits), value));
    EXPECT_EQ(value, 1.0);
}

// A few million texts: random digit strings over the whole exponent range, the shortest
// text of random doubles, and texts sitting on, just below and just above the halfway
// points between neighbouring doubles.
TEST(DoubleTryParse, AgreesWithStrtodOnRandomAndAdversarialTexts)
{
    SplitMix random{20240611};
    char buffer[64];
    auto randomDouble = [&random]() {
        uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFull;
        if ((random() & 7) == 0) bits &= 0x000FFFFFFFFFFFFFull;  // subnormals too
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    };
    // Widened into a buffer of its own: allocating per text would cost more than reading.
    std::u16string wide(2048, u' ');
    auto parsesLikeStrtod = [&wide](const char* text) {
        const size_t length = std::strlen(text);
        if (length > wide.size()) wide.resize(length);
        std::copy(text, text + length, wide.begin());
        double mine = -1;
        return Double::TryParse(std::u16string_view(wide.data(), length), mine) &&
               Bits(mine) == Bits(std::strtod(text, nullptr));
    };
    int failures = 0;
    for (int i = 0; i < 1500000 && failures < 10; ++i) {
        // Random digits: 1 to 25 of them, a point somewhere, an exponent across the range.
        const int count = 1 + static_cast<int>(random() % 25);
        int at = 0;
        const int point = static_cast<int>(random() % (count + 2));
        for (int d = 0; d < count; ++d) {
            if (d == point) buffer[at++] = '.';
            buffer[at++] = static_cast<char>('0' + random() % 10);
        }
        std::snprintf(buffer + at, sizeof buffer - at, "e%d", static_cast<int>(random() % 700) - 360);
        if (!parsesLikeStrtod(buffer)) {
            ADD_FAILURE() << buffer;
            ++failures;
        }
    }
    for (int i = 0; i < 1000000 && failures < 10; ++i) {
        const double x = randomDouble();
        *std::to_chars(buffer, buffer + sizeof buffer - 1, x).ptr = 0;
        if (!parsesLikeStrtod(buffer)) {
            ADD_FAILURE() << buffer;
            ++failures;
        }
    }
    // Near halfway points: the midpoint to 25 digits, so within a hair of the tie on
    // either side; these take the exact comparison.
    for (int i = 0; i < 300000 && failures < 10; ++i) {
        const double x = randomDouble();
        const long double mid = (static_cast<long double>(x) + static_cast<long double>(std::nextafter(x, INFINITY))) / 2;
        std::snprintf(buffer, sizeof buffer, "%.*Le", 17 + static_cast<int>(random() % 9), mid);
        if (!parsesLikeStrtod(buffer)) {
            ADD_FAILURE() << buffer;
            ++failures;
        }
    }
    // Exact halfway points, and one unit of the last digit below and above them.
    for (int i = 0; i < 3000 && failures < 10; ++i) {
        const std::string mid = ExactMidpoint(randomDouble());
        const size_t e = mid.find('e');
        std::string below = mid;
        --below[e - 1];  // the last digit of the midpoint is not zero
        const std::string above = mid.substr(0, e) + "1" + mid.substr(e);
        for (const std::string& text : {mid, below, above}) {
            if (!parsesLikeStrtod(text.c_str())) {
                ADD_FAILURE() << text;
                ++failures;
            }
        }
    }
}

TEST(DoubleTryParse, IsTheReaderBehindTryParseDouble)
{
    double a = 0;
    double b = 0;
    for (const char* text : {"  1.25e3 ", "-Infinity", "x", "1e-320"}) {
        EXPECT_EQ(Double::TryParse(Wide(text), a), NumberText::TryParseDouble(Wide(text), b)) << text;
        EXPECT_EQ(Bits(a), Bits(b)) << text;
    }
}

}  // namespace

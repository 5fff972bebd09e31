// The exact arithmetic under the conversions: the integer type, the fixed-point
// logarithms and the table of powers of five, each checked with exact integers.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/number/ExactInteger.h"
#include "base/number/NumberDetail.h"

namespace {

using NumberDetail::ExactInteger;

ExactInteger PowerOf(uint64_t base, int exponent)
{
    ExactInteger value(1);
    for (int i = 0; i < exponent; ++i) value.MultiplySmall(base);
    return value;
}

TEST(NumberExactInteger, ArithmeticAgreesWithDecimalText)
{
    ExactInteger value(1);
    value.ShiftLeft(100);
    EXPECT_EQ(value.ToDecimal(), "1267650600228229401496703205376");
    EXPECT_EQ(value.BitLength(), 101);
    value.MultiplyPow10(20);
    EXPECT_EQ(value.ToDecimal(), "126765060022822940149670320537600000000000000000000");
    EXPECT_EQ(value.DivideSmall(1000), 0u);
    EXPECT_EQ(value.ToDecimal(), "126765060022822940149670320537600000000000000000");
    ExactInteger product(1000000007);
    product.MultiplySmall(1000000009);
    product.AddSmall(5);
    EXPECT_EQ(product.DivideSmall(1000000009), 5u);
    EXPECT_EQ(product.ToDecimal(), "1000000007");
    ExactInteger zero;
    EXPECT_EQ(zero.ToDecimal(), "0");
    EXPECT_EQ(PowerOf(5, 27).ToDecimal(), "7450580596923828125");

    std::mt19937_64 random(8);
    for (int i = 0; i < 2000; ++i) {
        // (a * 5^k) << s, shifted back and divided back, is a again; sticky bits say
        // whether the way back lost anything.
        ExactInteger a(random());
        a.ShiftLeft(static_cast<int>(random() % 300));
        a.AddSmall(random());
        ExactInteger b = a;
        const int k = static_cast<int>(random() % 400);
        const int s = static_cast<int>(random() % 500);
        b.MultiplyPow5(k);
        b.ShiftLeft(s);
        EXPECT_FALSE(b.ShiftRightSticky(s));
        for (int j = 0; j < k; ++j) ASSERT_EQ(b.DivideSmall(5), 0u);
        ASSERT_EQ(ExactInteger::Compare(a, b), 0);
        ExactInteger c = a;
        c.Add(b);
        c.Subtract(a);
        ASSERT_EQ(ExactInteger::Compare(c, b), 0);
        c.AddSmall(1);
        ASSERT_EQ(ExactInteger::Compare(c, b), 1);
        ASSERT_EQ(ExactInteger::Compare(b, c), -1);
        const bool odd = c.IsOdd();
        ASSERT_EQ(c.ShiftRightSticky(1), odd);
    }
}

// Sign of a * 2^e - b * 10^k, both sides brought to integers.
int CompareTwoWithTen(uint64_t a, int e, uint64_t b, int k)
{
    ExactInteger left(a);
    left.ShiftLeft(std::max(e, 0));
    left.MultiplyPow10(std::max(-k, 0));
    ExactInteger right(b);
    right.MultiplyPow10(std::max(k, 0));
    right.ShiftLeft(std::max(-e, 0));
    return ExactInteger::Compare(left, right);
}

TEST(NumberExactInteger, FixedPointLogarithmsAreExactOverTheirRange)
{
    for (int e = -1200; e <= 1200; ++e) {
        // floor(e * log10(2)) is the k with 10^k <= 2^e < 10^(k+1).
        const int k = NumberDetail::FloorLog10Pow2(e);
        ASSERT_GE(CompareTwoWithTen(1, e, 1, k), 0) << e;
        ASSERT_LT(CompareTwoWithTen(1, e, 1, k + 1), 0) << e;
        // floor(log10(3/4 * 2^e)): 4 * 10^k <= 3 * 2^e < 4 * 10^(k+1).
        const int quarters = NumberDetail::FloorLog10ThreeQuartersPow2(e);
        ASSERT_GE(CompareTwoWithTen(3, e, 4, quarters), 0) << e;
        ASSERT_LT(CompareTwoWithTen(3, e, 4, quarters + 1), 0) << e;
    }
}

TEST(NumberExactInteger, PowersOfFiveTableBracketsTheTruePowers)
{
    for (int q = NumberDetail::MinPow5; q <= NumberDetail::MaxPow5; ++q) {
        const NumberDetail::Pow5Entry& p = NumberDetail::Pow5(q);
        ASSERT_NE(p.high >> 63, 0u) << q;
        // P <= 5^q * 2^-exponent < P + 1, as integers: P * 2^exponent <= 5^q < (P+1) * 2^exponent
        // (both sides scaled by 2^-exponent or 5^-q as needed).
        ExactInteger low(p.high);
        low.ShiftLeft(64);
        low.AddSmall(p.low);
        ExactInteger high = low;
        high.AddSmall(1);
        ExactInteger power = PowerOf(5, q >= 0 ? q : 0);
        if (q < 0) {
            low.MultiplyPow5(-q);
            high.MultiplyPow5(-q);
        }
        if (p.exponent >= 0) {
            low.ShiftLeft(p.exponent);
            high.ShiftLeft(p.exponent);
        } else {
            power.ShiftLeft(-p.exponent);
        }
        ASSERT_LE(ExactInteger::Compare(low, power), 0) << q;
        ASSERT_GT(ExactInteger::Compare(high, power), 0) << q;
        if (q >= 0 && q <= NumberDetail::MaxExactPow5) {
            ASSERT_EQ(ExactInteger::Compare(low, power), 0) << q;
        }
    }
}

}  // namespace

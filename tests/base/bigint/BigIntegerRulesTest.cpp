// BigInteger's fixed rules: division signs, shifts of negative values, the byte form,
// conversions at their range edges, text rules and the exact exception texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/bigint/BigInteger.h"
#include "base/core/Exception.h"

namespace {

BigInteger Big(int64_t v) { return BigInteger(v); }
BigInteger PowerOfTwo(int32_t n) { return BigInteger::ShiftLeft(Big(1), n); }

template <typename E, typename F>
std::string ThrownText(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "nothing thrown";
}

TEST(BigIntegerRules, CancellingSumsAreTheCanonicalZero)
{
    const BigInteger x = BigInteger::Parse(u"123456789012345678901234567890");
    for (const BigInteger& zero : {BigInteger::Add(x, -x), BigInteger::Subtract(x, x), BigInteger::Add(-x, x)}) {
        EXPECT_EQ(zero.Sign(), 0);
        EXPECT_TRUE(zero.Magnitude().empty());
        EXPECT_EQ(zero, BigInteger());
    }
}

TEST(BigIntegerRules, DivisionTruncatesAndTheRemainderFollowsTheDividend)
{
    struct Case {
        int64_t a, b, q, r;
    };
    const Case cases[] = {{-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {7, 2, 3, 1}, {3, 5, 0, 3}, {-3, 5, 0, -3}, {0, 5, 0, 0}};
    for (const Case& c : cases) {
        BigInteger r;
        EXPECT_EQ(BigInteger::DivRem(Big(c.a), Big(c.b), r), Big(c.q)) << c.a << " / " << c.b;
        EXPECT_EQ(r, Big(c.r)) << c.a << " % " << c.b;
    }
    // The remainder may be written into one of the operands.
    BigInteger a = Big(-7);
    const BigInteger q = BigInteger::DivRem(a, Big(2), a);
    EXPECT_EQ(q, Big(-3));
    EXPECT_EQ(a, Big(-1));
}

TEST(BigIntegerRules, ZeroDivisorsThrowTheRuntimesDivideByZero)
{
    const BigInteger x = Big(5);
    BigInteger r;
    for (const std::string& text : {
             ThrownText<DotNet::DivideByZeroException>([&] { BigInteger::DivRem(x, BigInteger(), r); }),
             ThrownText<DotNet::DivideByZeroException>([&] { BigInteger::Divide(x, BigInteger()); }),
             ThrownText<DotNet::DivideByZeroException>([&] { BigInteger::Remainder(x, BigInteger()); }),
             ThrownText<DotNet::DivideByZeroException>([&] { BigInteger::ModPow(x, Big(2), BigInteger()); }),
         }) {
        EXPECT_EQ(text, "Attempted to divide by zero.");
    }
}

TEST(BigIntegerRules, ModPowSignsAndSmallModuli)
{
    EXPECT_EQ(BigInteger::ModPow(Big(-2), Big(3), Big(5)), Big(-3));
    EXPECT_EQ(BigInteger::ModPow(Big(-2), Big(2), Big(5)), Big(4));
    EXPECT_EQ(BigInteger::ModPow(Big(2), Big(3), Big(-5)), Big(3));  // the modulus's sign is not used
    EXPECT_EQ(BigInteger::ModPow(Big(-5), Big(3), Big(5)), Big(0));  // no negative zero
    EXPECT_EQ(BigInteger::ModPow(Big(12345), Big(0), Big(1)), Big(0));
    EXPECT_EQ(BigInteger::ModPow(Big(12345), Big(0), Big(7)), Big(1));
    EXPECT_EQ(BigInteger::ModPow(Big(0), Big(0), Big(7)), Big(1));
    // The exponent is looked at before the modulus.
    EXPECT_EQ(ThrownText<ArgumentOutOfRangeException>([] { BigInteger::ModPow(Big(2), Big(-1), BigInteger()); }),
              "The number must be greater than or equal to zero. (Parameter 'exponent')");
}

TEST(BigIntegerRules, PowOfZeroIsOneAndNegativeExponentsThrow)
{
    EXPECT_EQ(BigInteger::Pow(BigInteger(), 0), Big(1));
    EXPECT_EQ(BigInteger::Pow(Big(-3), 3), Big(-27));
    EXPECT_EQ(BigInteger::Pow(Big(10), 20).ToString(), "100000000000000000000");
    EXPECT_EQ(ThrownText<ArgumentOutOfRangeException>([] { BigInteger::Pow(Big(2), -1); }),
              "Non-negative number required. (Parameter 'exponent')");
}

TEST(BigIntegerRules, ShiftsOfNegativeValuesRoundDownAndNegativeCountsTurnAround)
{
    EXPECT_EQ(BigInteger::ShiftRight(Big(-1), 100), Big(-1));
    EXPECT_EQ(BigInteger::ShiftRight(Big(-5), 1), Big(-3));
    EXPECT_EQ(BigInteger::ShiftRight(Big(-4), 1), Big(-2));
    EXPECT_EQ(BigInteger::ShiftRight(Big(5), 1), Big(2));
    const BigInteger twoWords = Big(int64_t(0x123456789ABCDEF0));
    EXPECT_EQ(BigInteger::ShiftRight(twoWords, 64), BigInteger());
    EXPECT_EQ(BigInteger::ShiftLeft(twoWords, -3), BigInteger::ShiftRight(twoWords, 3));
    EXPECT_EQ(BigInteger::ShiftRight(twoWords, -3), BigInteger::ShiftLeft(twoWords, 3));
    EXPECT_EQ(BigInteger::ShiftLeft(twoWords, 0), twoWords);
    EXPECT_EQ(BigInteger::ShiftLeft(BigInteger(), 1000), BigInteger());
    // The most negative count turns into a right shift past every word.
    EXPECT_EQ(BigInteger::ShiftLeft(twoWords, std::numeric_limits<int32_t>::min()), BigInteger());
    EXPECT_EQ(BigInteger::ShiftLeft(-twoWords, std::numeric_limits<int32_t>::min()), Big(-1));
}

TEST(BigIntegerRules, ByteFormExamples)
{
    struct Case {
        int64_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},          {1, {0x01}},          {127, {0x7F}},        {128, {0x80, 0x00}},
        {255, {0xFF, 0x00}},  {256, {0x00, 0x01}},  {-1, {0xFF}},         {-128, {0x80}},
        {-129, {0x7F, 0xFF}}, {-255, {0x01, 0xFF}}, {-256, {0x00, 0xFF}}, {-32768, {0x00, 0x80}},
        {std::numeric_limits<int64_t>::min(), {0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Big(c.value).ToByteArray(), c.bytes) << c.value;
        EXPECT_EQ(BigInteger::FromBytes(c.bytes.data(), c.bytes.size()), Big(c.value)) << c.value;
    }
    EXPECT_EQ(BigInteger::FromBytes(nullptr, 0), BigInteger());
    const uint8_t longMinusOne[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BigInteger::FromBytes(longMinusOne, 5), Big(-1));
}

TEST(BigIntegerRules, ByteFormRoundTripsAtWordEdges)
{
    const BigInteger values[] = {BigInteger(),        Big(-1),
                                 PowerOfTwo(31),      -PowerOfTwo(31),
                                 PowerOfTwo(32),      -PowerOfTwo(32),
                                 -PowerOfTwo(63),     PowerOfTwo(64) - Big(1),
                                 -PowerOfTwo(64),     BigInteger::FromUInt64(std::numeric_limits<uint64_t>::max())};
    for (const BigInteger& v : values) {
        const std::vector<uint8_t> bytes = v.ToByteArray();
        EXPECT_EQ(BigInteger::FromBytes(bytes.data(), bytes.size()), v) << v.ToString();
    }
}

TEST(BigIntegerRules, ConversionsAcceptExactlyTheirRange)
{
    const std::string int32Text = "Value was either too large or too small for an Int32.";
    const std::string int64Text = "Value was either too large or too small for an Int64.";
    const std::string uint64Text = "Value was either too large or too small for a UInt64.";

    EXPECT_EQ(Big(INT32_MIN).ToInt32(), INT32_MIN);
    EXPECT_EQ(Big(INT32_MAX).ToInt32(), INT32_MAX);
    EXPECT_EQ(ThrownText<OverflowException>([] { PowerOfTwo(31).ToInt32(); }), int32Text);
    EXPECT_EQ(ThrownText<OverflowException>([] { (Big(INT32_MIN) - Big(1)).ToInt32(); }), int32Text);
    EXPECT_EQ(ThrownText<OverflowException>([] { PowerOfTwo(32).ToInt32(); }), int32Text);

    EXPECT_EQ(Big(INT64_MIN).ToInt64(), INT64_MIN);
    EXPECT_EQ(Big(INT64_MAX).ToInt64(), INT64_MAX);
    EXPECT_EQ(Big(-5).ToInt64(), -5);
    EXPECT_EQ(ThrownText<OverflowException>([] { PowerOfTwo(63).ToInt64(); }), int64Text);
    EXPECT_EQ(ThrownText<OverflowException>([] { (-PowerOfTwo(63) - Big(1)).ToInt64(); }), int64Text);
    EXPECT_EQ(ThrownText<OverflowException>([] { PowerOfTwo(64).ToInt64(); }), int64Text);

    EXPECT_EQ(BigInteger::FromUInt64(UINT64_MAX).ToUInt64(), UINT64_MAX);
    EXPECT_EQ(BigInteger().ToUInt64(), 0u);
    EXPECT_EQ(ThrownText<OverflowException>([] { Big(-1).ToUInt64(); }), uint64Text);
    EXPECT_EQ(ThrownText<OverflowException>([] { PowerOfTwo(64).ToUInt64(); }), uint64Text);
}

TEST(BigIntegerRules, BitLengthCountsTheMagnitudesBits)
{
    EXPECT_EQ(BigInteger().BitLength(), 0u);
    EXPECT_EQ(Big(1).BitLength(), 1u);
    EXPECT_EQ(Big(-255).BitLength(), 8u);
    EXPECT_EQ(PowerOfTwo(32).BitLength(), 33u);
    EXPECT_EQ((PowerOfTwo(100) - Big(1)).BitLength(), 100u);
}

TEST(BigIntegerRules, DecimalTextRules)
{
    EXPECT_EQ(BigInteger().ToString(), "0");
    EXPECT_EQ(Big(1000000000).ToString(), "1000000000");
    EXPECT_EQ(Big(-1000000001).ToString(), "-1000000001");
    EXPECT_EQ((-PowerOfTwo(64)).ToString(), "-18446744073709551616");
    EXPECT_EQ(Big(INT64_MIN).ToString(), "-9223372036854775808");

    EXPECT_EQ(BigInteger::Parse(u"000"), BigInteger());
    EXPECT_EQ(BigInteger::Parse(u"0000000000000000000018446744073709551616"), PowerOfTwo(64));
    for (const std::u16string& bad : {std::u16string(), std::u16string(u"-1"), std::u16string(u"+1"), std::u16string(u" 1"),
                                      std::u16string(u"1 "), std::u16string(u"1e3"), std::u16string(u"\uFF11")}) {
        EXPECT_EQ(ThrownText<FormatException>([&] { BigInteger::Parse(bad); }), "The value could not be parsed.");
    }
}

TEST(BigIntegerRules, HexTextRules)
{
    EXPECT_EQ(BigInteger::ParseHex(" 7F "), Big(127));
    EXPECT_EQ(BigInteger::ParseHex("\t\r\n7f\v\f"), Big(127));
    EXPECT_EQ(BigInteger::ParseHex("F"), Big(-1));
    EXPECT_EQ(BigInteger::ParseHex("FF"), Big(-1));
    EXPECT_EQ(BigInteger::ParseHex("0F"), Big(15));
    EXPECT_EQ(BigInteger::ParseHex("0FF"), Big(255));
    EXPECT_EQ(BigInteger::ParseHex("80"), Big(-128));
    EXPECT_EQ(BigInteger::ParseHex("8000000000000000"), Big(INT64_MIN));
    EXPECT_EQ(BigInteger::ParseHex("00FFFFFFFFFFFFFFFF"), BigInteger::FromUInt64(UINT64_MAX));
    for (const char* bad : {"", "   ", "0x1F", "1 2", "G", "-1", "+1", "1\xA0"}) {
        EXPECT_EQ(ThrownText<FormatException>([&] { BigInteger::ParseHex(bad); }), "The value could not be parsed.")
            << bad;
    }
}

TEST(BigIntegerRules, TheKeyAgreementPrimeReadsAsPositive)
{
    // The 1024-bit prime of the second Oakley group, led by "00" so that it reads positive.
    const BigInteger p = BigInteger::ParseHex(
        "00FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
        "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF");
    EXPECT_EQ(p.Sign(), 1);
    EXPECT_EQ(p.BitLength(), 1024u);
    // Fermat's little theorem for a few bases: a^(p-1) = 1 mod p.
    for (int64_t a : {2, 3, 65537}) EXPECT_EQ(BigInteger::ModPow(Big(a), p - Big(1), p), Big(1)) << a;
    const std::vector<uint8_t> bytes = p.ToByteArray();
    EXPECT_EQ(bytes.size(), 129u);  // a 00 on top keeps it positive
    EXPECT_EQ(bytes.back(), 0x00);
}

TEST(BigIntegerRules, OperandsAreLeftUnchanged)
{
    const BigInteger a = BigInteger::Parse(u"98765432109876543210987654321");
    const BigInteger b = -BigInteger::Parse(u"1234567890123");
    const BigInteger a0 = a, b0 = b;
    BigInteger r;
    (void)(a + b), (void)(a - b), (void)(a * b), (void)BigInteger::DivRem(a, b, r), (void)(a << 40), (void)(b >> 40);
    (void)BigInteger::ModPow(b, a, a), (void)BigInteger::Abs(b), (void)BigInteger::Pow(b, 3);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
}

}  // namespace

namespace {

TEST(BigIntegerRules, ToDoubleRoundsToTheNearestTiesToEven) {
    const BigInteger two53 = BigInteger::Pow(BigInteger(int64_t{2}), 53);
    EXPECT_EQ(BigInteger::ToDouble(BigInteger()), 0.0);
    EXPECT_EQ(BigInteger::ToDouble(two53 + BigInteger(int64_t{1})), 9007199254740992.0);
    EXPECT_EQ(BigInteger::ToDouble(two53 + BigInteger(int64_t{3})), 9007199254740996.0);
    EXPECT_EQ(BigInteger::ToDouble(BigInteger::Pow(BigInteger(int64_t{2}), 1024) - BigInteger(int64_t{1})),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(BigInteger::ToDouble(BigInteger::Negate(BigInteger::Parse(u"123456789012345678901234567890"))),
              -1.2345678901234568e29);
}

}  // namespace

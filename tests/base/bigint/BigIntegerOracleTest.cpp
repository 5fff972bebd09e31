// BigInteger arithmetic and conversions against GMP over random operands of many sizes,
// including word patterns that drive algorithm D through its correction steps.

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/bigint/BigInteger.h"

namespace {

class Mpz {
public:
    Mpz() { mpz_init(v_); }
    explicit Mpz(const BigInteger& x)
    {
        mpz_init(v_);
        const std::vector<uint32_t>& words = x.Magnitude();
        mpz_import(v_, words.size(), -1, sizeof(uint32_t), 0, 0, words.data());
        if (x.Sign() < 0) mpz_neg(v_, v_);
    }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(v_); }
    mpz_ptr get() { return v_; }
    mpz_srcptr get() const { return v_; }
    std::string Text() const
    {
        std::string text(mpz_sizeinbase(v_, 10) + 2, '\0');
        mpz_get_str(text.data(), 10, v_);
        text.resize(std::char_traits<char>::length(text.c_str()));
        return text;
    }

private:
    mpz_t v_;
};

// Equal to the oracle, and in normal form (no high zero word, sign 0 only for zero).
::testing::AssertionResult Matches(const BigInteger& actual, const Mpz& expected)
{
    const std::vector<uint32_t>& words = actual.Magnitude();
    if (!words.empty() && words.back() == 0) return ::testing::AssertionFailure() << "high zero word";
    if ((actual.Sign() == 0) != words.empty()) return ::testing::AssertionFailure() << "sign " << actual.Sign() << " with " << words.size() << " words";
    if (actual.Sign() < -1 || actual.Sign() > 1) return ::testing::AssertionFailure() << "sign " << actual.Sign();
    const Mpz got(actual);
    if (mpz_cmp(got.get(), expected.get()) != 0)
        return ::testing::AssertionFailure() << "got " << got.Text() << ", expected " << expected.Text();
    return ::testing::AssertionSuccess();
}

class Operands {
public:
    explicit Operands(uint64_t seed) : rng_(seed) {}

    BigInteger Next()
    {
        static constexpr size_t Sizes[] = {0, 1, 1, 2, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 33, 48, 64};
        const size_t size = Sizes[rng_() % std::size(Sizes)];
        std::vector<uint8_t> bytes(size * 4 + 1, 0);
        const unsigned pattern = unsigned(rng_() % 4);
        for (size_t w = 0; w < size; ++w) {
            const uint32_t word = Word(pattern);
            for (int b = 0; b < 4; ++b) bytes[w * 4 + size_t(b)] = uint8_t(word >> (8 * b));
        }
        // Through the byte form and a sign, so values of every shape come out.
        BigInteger magnitude = BigInteger::FromBytes(bytes.data(), bytes.size());
        return (rng_() & 1) ? BigInteger::Negate(magnitude) : magnitude;
    }

    uint64_t Bits() { return rng_(); }

private:
    uint32_t Word(unsigned pattern)
    {
        // Extreme words make qhat over-estimates and the add-back step of algorithm D common.
        static constexpr uint32_t Extremes[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
        switch (pattern) {
        case 0: return uint32_t(rng_());
        case 1: return Extremes[rng_() % std::size(Extremes)];
        case 2: return (rng_() % 4 == 0) ? uint32_t(rng_()) : 0;  // sparse
        default: return uint32_t(rng_()) >> (rng_() % 32);           // small words
        }
    }

    std::mt19937_64 rng_;
};

TEST(BigIntegerOracle, AddSubtractMultiplyAndCompareMatchGmp)
{
    Operands operands(1);
    for (int i = 0; i < 2000; ++i) {
        const BigInteger a = operands.Next();
        const BigInteger b = operands.Next();
        const Mpz ma(a), mb(b);
        Mpz expected;
        mpz_add(expected.get(), ma.get(), mb.get());
        ASSERT_TRUE(Matches(BigInteger::Add(a, b), expected)) << ma.Text() << " + " << mb.Text();
        mpz_sub(expected.get(), ma.get(), mb.get());
        ASSERT_TRUE(Matches(BigInteger::Subtract(a, b), expected)) << ma.Text() << " - " << mb.Text();
        mpz_mul(expected.get(), ma.get(), mb.get());
        ASSERT_TRUE(Matches(BigInteger::Multiply(a, b), expected)) << ma.Text() << " * " << mb.Text();
        const int order = mpz_cmp(ma.get(), mb.get());
        ASSERT_EQ(BigInteger::CompareTo(a, b), (order > 0) - (order < 0)) << ma.Text() << " <=> " << mb.Text();
        mpz_abs(expected.get(), ma.get());
        ASSERT_TRUE(Matches(BigInteger::Abs(a), expected));
        ASSERT_EQ(a.BitLength(), a.IsZero() ? 0 : mpz_sizeinbase(ma.get(), 2));
    }
}

TEST(BigIntegerOracle, DivRemTruncatesLikeGmp)
{
    Operands operands(2);
    for (int i = 0; i < 3000; ++i) {
        BigInteger a = operands.Next();
        const BigInteger b = operands.Next();
        if (b.IsZero()) continue;
        if (i % 3 == 0) a = BigInteger::Add(BigInteger::Multiply(a, b), operands.Next());  // long quotients
        const Mpz ma(a), mb(b);
        Mpz q, r;
        mpz_tdiv_qr(q.get(), r.get(), ma.get(), mb.get());
        BigInteger remainder;
        const BigInteger quotient = BigInteger::DivRem(a, b, remainder);
        ASSERT_TRUE(Matches(quotient, q)) << ma.Text() << " / " << mb.Text();
        ASSERT_TRUE(Matches(remainder, r)) << ma.Text() << " % " << mb.Text();
        ASSERT_EQ(BigInteger::Divide(a, b), quotient);
        ASSERT_EQ(BigInteger::Remainder(a, b), remainder);
    }
}

TEST(BigIntegerOracle, ShiftsMatchGmpWithFloorOnTheRight)
{
    Operands operands(3);
    for (int i = 0; i < 2000; ++i) {
        const BigInteger a = operands.Next();
        const int32_t n = int32_t(operands.Bits() % 301);
        const Mpz ma(a);
        Mpz left, right;
        mpz_mul_2exp(left.get(), ma.get(), mp_bitcnt_t(n));
        mpz_fdiv_q_2exp(right.get(), ma.get(), mp_bitcnt_t(n));
        ASSERT_TRUE(Matches(BigInteger::ShiftLeft(a, n), left)) << ma.Text() << " << " << n;
        ASSERT_TRUE(Matches(BigInteger::ShiftRight(a, n), right)) << ma.Text() << " >> " << n;
        ASSERT_TRUE(Matches(BigInteger::ShiftLeft(a, -n), right)) << ma.Text() << " << -" << n;
        ASSERT_TRUE(Matches(BigInteger::ShiftRight(a, -n), left)) << ma.Text() << " >> -" << n;
    }
}

TEST(BigIntegerOracle, PowAndModPowMatchGmp)
{
    Operands operands(4);
    for (int i = 0; i < 300; ++i) {
        BigInteger base = operands.Next();
        if (base.Magnitude().size() > 4) base = BigInteger::ShiftRight(base, int32_t(32 * (base.Magnitude().size() - 4)));
        const int32_t exponent = int32_t(operands.Bits() % 40);
        const Mpz mbase(base);
        Mpz expected;
        mpz_pow_ui(expected.get(), mbase.get(), unsigned(exponent));
        ASSERT_TRUE(Matches(BigInteger::Pow(base, exponent), expected)) << mbase.Text() << " ^ " << exponent;
    }
    for (int i = 0; i < 400; ++i) {
        const BigInteger value = operands.Next();
        const BigInteger exponent = BigInteger::Abs(operands.Next());
        const BigInteger modulus = operands.Next();
        if (modulus.IsZero() || exponent.Magnitude().size() > 8) continue;
        const Mpz mv(value), me(exponent), mm(modulus);
        Mpz absValue, absModulus, expected;
        mpz_abs(absValue.get(), mv.get());
        mpz_abs(absModulus.get(), mm.get());
        mpz_powm(expected.get(), absValue.get(), me.get(), absModulus.get());
        if (mpz_sgn(mv.get()) < 0 && mpz_odd_p(me.get()) && mpz_sgn(expected.get()) != 0) mpz_neg(expected.get(), expected.get());
        ASSERT_TRUE(Matches(BigInteger::ModPow(value, exponent, modulus), expected))
            << mv.Text() << " ^ " << me.Text() << " mod " << mm.Text();
    }
}

TEST(BigIntegerOracle, DecimalTextRoundTripsThroughGmp)
{
    Operands operands(5);
    for (int i = 0; i < 1000; ++i) {
        const BigInteger a = operands.Next();
        const Mpz ma(a);
        const std::string text = a.ToString();
        ASSERT_EQ(text, ma.Text());
    }
    std::mt19937_64 rng(6);
    for (int i = 0; i < 1000; ++i) {
        std::string digits(1 + rng() % 200, '0');
        const size_t zeros = (rng() % 3 == 0) ? rng() % digits.size() : 0;  // leading zeros count too
        for (size_t k = zeros; k < digits.size(); ++k) digits[k] = char('0' + rng() % 10);
        Mpz expected;
        ASSERT_EQ(mpz_set_str(expected.get(), digits.c_str(), 10), 0);
        ASSERT_TRUE(Matches(BigInteger::Parse(std::u16string(digits.begin(), digits.end())), expected)) << digits;
    }
}

TEST(BigIntegerOracle, HexTextReadsAsTwosComplementLikeGmp)
{
    std::mt19937_64 rng(7);
    static constexpr char Digits[] = "0123456789abcdefABCDEF";
    for (int i = 0; i < 1000; ++i) {
        std::string text(1 + rng() % 90, '0');
        for (char& c : text) c = Digits[rng() % 22];
        Mpz expected;
        ASSERT_EQ(mpz_set_str(expected.get(), text.c_str(), 16), 0);
        if (std::string_view("89abcdefABCDEF").find(text[0]) != std::string_view::npos) {
            Mpz power;
            mpz_ui_pow_ui(power.get(), 2, 4 * text.size());
            mpz_sub(expected.get(), expected.get(), power.get());
        }
        ASSERT_TRUE(Matches(BigInteger::ParseHex(text), expected)) << text;
    }
}

TEST(BigIntegerOracle, ByteFormIsTheShortestTwosComplementAndReadsBack)
{
    Operands operands(8);
    for (int i = 0; i < 2000; ++i) {
        const BigInteger a = operands.Next();
        const std::vector<uint8_t> bytes = a.ToByteArray();
        ASSERT_FALSE(bytes.empty());
        // The oracle's reading of the bytes: unsigned little-endian, less 2^(8n) when the top bit is set.
        Mpz read;
        mpz_import(read.get(), bytes.size(), -1, 1, 0, 0, bytes.data());
        if (bytes.back() & 0x80) {
            Mpz power;
            mpz_ui_pow_ui(power.get(), 2, 8 * bytes.size());
            mpz_sub(read.get(), read.get(), power.get());
        }
        const Mpz ma(a);
        ASSERT_EQ(mpz_cmp(read.get(), ma.get()), 0) << ma.Text();
        if (bytes.size() >= 2) {
            const uint8_t top = bytes.back();
            const bool signBelow = (bytes[bytes.size() - 2] & 0x80) != 0;
            ASSERT_FALSE(top == 0x00 && !signBelow) << "redundant 00 on " << ma.Text();
            ASSERT_FALSE(top == 0xFF && signBelow) << "redundant FF on " << ma.Text();
        }
        ASSERT_TRUE(Matches(BigInteger::FromBytes(bytes.data(), bytes.size()), ma));
    }
}

}  // namespace

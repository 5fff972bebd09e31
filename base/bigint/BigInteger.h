#pragma once
// Arbitrary-precision signed integer with the rules of the managed runtime's
// big-integer type that scripts and protocols expect: truncating division, a
// remainder with the dividend's sign, right shifts that round towards negative
// infinity, a little-endian two's-complement byte form and the same exception texts.
//
// Schoolbook multiplication and Knuth's algorithm D: the largest operands in use are
// 1024-bit key-agreement numbers and exact decimal conversions of doubles.
//
// Values share nothing; every result is a new value and operands are never changed,
// so an exception leaves them intact.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BigInteger {
public:
    BigInteger() noexcept = default;
    explicit BigInteger(int64_t value);
    explicit BigInteger(int32_t value) : BigInteger(static_cast<int64_t>(value)) {}

    static BigInteger FromUInt64(uint64_t value);
    // Little-endian two's complement as ToByteArray writes it; no bytes give 0.
    static BigInteger FromBytes(const uint8_t* bytes, size_t count);
    // Decimal digits only: no sign, no white space, not empty. FormatException
    // "The value could not be parsed." otherwise.
    static BigInteger Parse(std::u16string_view text);
    // Hexadecimal after trimming spaces and characters 9-13, two's complement by the
    // leading digit: "FF" is -1, "0FF" is 255. Same FormatException otherwise.
    static BigInteger ParseHex(std::string_view text);

    // Decimal, "-" before negative values.
    std::string ToString() const;
    // Shortest little-endian two's-complement form; zero is one 00 byte.
    std::vector<uint8_t> ToByteArray() const;
    // OverflowException outside the target's range.
    int32_t ToInt32() const;
    int64_t ToInt64() const;
    uint64_t ToUInt64() const;
    // Significant bits of the magnitude; 0 for zero.
    uint64_t BitLength() const noexcept;

    static BigInteger Add(const BigInteger& a, const BigInteger& b);
    static BigInteger Subtract(const BigInteger& a, const BigInteger& b);
    static BigInteger Multiply(const BigInteger& a, const BigInteger& b);
    // Quotient truncated towards zero; the remainder takes the dividend's sign.
    // DotNet::DivideByZeroException for a zero divisor.
    static BigInteger DivRem(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder);
    static BigInteger Divide(const BigInteger& dividend, const BigInteger& divisor);
    static BigInteger Remainder(const BigInteger& dividend, const BigInteger& divisor);
    // Pow(x, 0) is 1, also for x = 0; a negative exponent is ArgumentOutOfRangeException.
    static BigInteger Pow(const BigInteger& value, int32_t exponent);
    // |value|^exponent mod |modulus|, negated when the value is negative, the exponent
    // odd and the result not 0.
    static BigInteger ModPow(const BigInteger& value, const BigInteger& exponent, const BigInteger& modulus);
    // A negative count shifts the other way. Right shifts round towards negative
    // infinity (-1 >> n is -1).
    static BigInteger ShiftLeft(const BigInteger& value, int32_t count);
    static BigInteger ShiftRight(const BigInteger& value, int32_t count);
    static int32_t CompareTo(const BigInteger& a, const BigInteger& b) noexcept;
    static BigInteger Abs(const BigInteger& value);
    static BigInteger Negate(const BigInteger& value);

    // The nearest double to a non-negative value, ties to even; infinity beyond the
    // double range.
    static double ToDouble(const BigInteger& value);

    // -1, 0 or +1.
    int32_t Sign() const noexcept { return sign_; }
    bool IsZero() const noexcept { return sign_ == 0; }
    // The absolute value, least significant word first; the top word is never 0.
    const std::vector<uint32_t>& Magnitude() const noexcept { return magnitude_; }

    friend BigInteger operator+(const BigInteger& a, const BigInteger& b) { return Add(a, b); }
    friend BigInteger operator-(const BigInteger& a, const BigInteger& b) { return Subtract(a, b); }
    friend BigInteger operator*(const BigInteger& a, const BigInteger& b) { return Multiply(a, b); }
    friend BigInteger operator/(const BigInteger& a, const BigInteger& b) { return Divide(a, b); }
    friend BigInteger operator%(const BigInteger& a, const BigInteger& b) { return Remainder(a, b); }
    friend BigInteger operator<<(const BigInteger& a, int32_t n) { return ShiftLeft(a, n); }
    friend BigInteger operator>>(const BigInteger& a, int32_t n) { return ShiftRight(a, n); }
    BigInteger operator-() const { return Negate(*this); }
    friend bool operator==(const BigInteger& a, const BigInteger& b) noexcept {
        return a.sign_ == b.sign_ && a.magnitude_ == b.magnitude_;
    }
    friend std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) noexcept {
        return CompareTo(a, b) <=> 0;
    }

private:
    BigInteger(int32_t sign, std::vector<uint32_t> magnitude);
    // Drops high zero words; an empty magnitude makes the sign 0.
    static BigInteger Normalized(int32_t sign, std::vector<uint32_t> magnitude);
    static BigInteger ShiftBy(const BigInteger& value, int64_t leftCount);

    int32_t sign_ = 0;
    std::vector<uint32_t> magnitude_;
};

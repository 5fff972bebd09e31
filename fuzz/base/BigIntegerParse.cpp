// BigInteger text parsing on arbitrary bytes: a bad text must end in FormatException
// and nothing else; every value read must print back to itself in decimal, in hex and
// in bytes, and two values read must satisfy the arithmetic identities.
//
// Input: a mode byte, a split byte, then the two texts: the split byte says where the
// first ends, in 256ths of the rest. Mode bit 0 picks hexadecimal over decimal; bit 1
// reads the decimal texts as little-endian UTF-16 pairs instead of widening single bytes;
// bits 2-7 are a shift count for the identities.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/bigint/BigInteger.h"
#include "base/core/Exception.h"

namespace {

// Texts longer than this only make the quadratic decimal conversion slow.
constexpr size_t MaxTextBytes = 2048;

void Check(bool condition)
{
    if (!condition) std::abort();
}

void CheckNormal(const BigInteger& v)
{
    const auto& words = v.Magnitude();
    Check(v.Sign() >= -1 && v.Sign() <= 1);
    Check((v.Sign() == 0) == words.empty());
    Check(words.empty() || words.back() != 0);
}

std::u16string Widen(std::string_view bytes, bool pairs)
{
    std::u16string out;
    if (pairs) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    } else {
        for (char c : bytes) out.push_back(char16_t(uint8_t(c)));
    }
    return out;
}

// Non-negative values only; a leading 0 keeps the text positive for ParseHex.
std::string HexOf(const BigInteger& v)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text = "0";
    const auto& words = v.Magnitude();
    for (size_t i = words.size(); i-- > 0;) {
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(Digits[(words[i] >> shift) & 15]);
    }
    return text;
}

bool TryRead(std::string_view text, uint8_t mode, BigInteger& out)
{
    try {
        out = (mode & 1) ? BigInteger::ParseHex(text) : BigInteger::Parse(Widen(text, (mode & 2) != 0));
        return true;
    } catch (const FormatException& e) {
        Check(std::string_view(e.what()) == "The value could not be parsed.");
        return false;
    }
}

void CheckOne(const BigInteger& a)
{
    CheckNormal(a);
    const BigInteger magnitude = BigInteger::Abs(a);
    const std::string decimal = a.ToString();
    Check((a.Sign() < 0) == (decimal[0] == '-'));
    const std::string digits = magnitude.ToString();
    Check(BigInteger::Parse(std::u16string(digits.begin(), digits.end())) == magnitude);
    Check(BigInteger::ParseHex(HexOf(magnitude)) == magnitude);
    const auto bytes = a.ToByteArray();
    Check(BigInteger::FromBytes(bytes.data(), bytes.size()) == a);
    Check(a.BitLength() <= 8 * bytes.size());
}

void CheckPair(const BigInteger& a, const BigInteger& b, uint8_t mode)
{
    const BigInteger sum = a + b;
    CheckNormal(sum);
    Check(sum - b == a);
    const BigInteger product = a * b;
    CheckNormal(product);
    Check(BigInteger::CompareTo(a, b) == -BigInteger::CompareTo(b, a));
    if (b.IsZero()) return;

    BigInteger r;
    const BigInteger q = BigInteger::DivRem(a, b, r);
    CheckNormal(q);
    CheckNormal(r);
    Check(q * b + r == a);
    Check(BigInteger::CompareTo(BigInteger::Abs(r), BigInteger::Abs(b)) < 0);
    Check(r.IsZero() || r.Sign() == a.Sign());
    Check(product / b == a);

    const int32_t shift = mode >> 2;  // 0-63
    Check(BigInteger::ShiftRight(BigInteger::ShiftLeft(a, shift), shift) == a);
    // Right shifts round towards negative infinity: a = (a >> n) * 2^n + rest, 0 <= rest < 2^n.
    const BigInteger power = BigInteger::ShiftLeft(BigInteger(int64_t(1)), shift);
    const BigInteger rest = a - BigInteger::ShiftRight(a, shift) * power;
    Check(rest.Sign() >= 0 && rest < power);

    const int32_t exponent = shift % 8;
    const BigInteger m = BigInteger::Abs(b);
    BigInteger expected = BigInteger::Remainder(BigInteger(int64_t(1)), m);
    for (int32_t i = 0; i < exponent; ++i) expected = BigInteger::Remainder(expected * BigInteger::Abs(a), m);
    if (a.Sign() < 0 && (exponent & 1)) expected = -expected;
    Check(BigInteger::ModPow(a, BigInteger(exponent), b) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 2 + MaxTextBytes) return 0;
    const uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t split = rest.size() * data[1] / 256;
    const std::string_view first = rest.substr(0, split);
    const std::string_view second = rest.substr(split);

    BigInteger a, b;
    const bool haveA = TryRead(first, mode, a);
    const bool haveB = TryRead(second, mode, b);
    if (haveA) CheckOne(a);
    if (haveB) CheckOne(b);
    if (haveA && haveB) CheckPair(a, b, mode);
    return 0;
}

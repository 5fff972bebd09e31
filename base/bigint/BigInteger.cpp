// Magnitude arithmetic on 32-bit words (least significant first) and the signed rules
// around it. Every public operation ends in Normalized, which keeps the invariants: no
// high zero word, and sign 0 exactly for an empty magnitude.

#include "base/bigint/BigInteger.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/core/Exception.h"
#include "base/number/NumberText.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr uint64_t WordBase = uint64_t(1) << 32;
constexpr const char* ParseFailure = "The value could not be parsed.";

void TrimHighZeros(Words& words)
{
    while (!words.empty() && words.back() == 0) words.pop_back();
}

// Magnitude order: word count first, then words from the top.
int CompareMagnitudes(const Words& a, const Words& b) noexcept
{
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Words AddMagnitudes(const Words& a, const Words& b)
{
    const Words& longer = a.size() >= b.size() ? a : b;
    const Words& shorter = a.size() >= b.size() ? b : a;
    Words sum(longer.size() + 1);
    uint64_t carry = 0;
    for (size_t i = 0; i < longer.size(); ++i) {
        carry += uint64_t(longer[i]) + (i < shorter.size() ? shorter[i] : 0);
        sum[i] = uint32_t(carry);
        carry >>= 32;
    }
    sum[longer.size()] = uint32_t(carry);
    TrimHighZeros(sum);
    return sum;
}

// larger must not be below smaller in magnitude.
Words SubtractMagnitudes(const Words& larger, const Words& smaller)
{
    Words difference(larger.size());
    int64_t borrow = 0;
    for (size_t i = 0; i < larger.size(); ++i) {
        int64_t d = int64_t(larger[i]) - borrow - (i < smaller.size() ? int64_t(smaller[i]) : 0);
        borrow = d < 0 ? 1 : 0;
        difference[i] = uint32_t(d + (borrow ? int64_t(WordBase) : 0));
    }
    TrimHighZeros(difference);
    return difference;
}

Words MultiplyMagnitudes(const Words& a, const Words& b)
{
    if (a.empty() || b.empty()) return {};
    Words product(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == 0) continue;
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            carry += uint64_t(a[i]) * b[j] + product[i + j];
            product[i + j] = uint32_t(carry);
            carry >>= 32;
        }
        for (size_t k = i + b.size(); carry != 0; ++k) {
            carry += product[k];
            product[k] = uint32_t(carry);
            carry >>= 32;
        }
    }
    TrimHighZeros(product);
    return product;
}

// Divides in place by a one-word divisor; returns the remainder.
uint32_t DivideBySmall(Words& words, uint32_t divisor) noexcept
{
    uint64_t r = 0;
    for (size_t i = words.size(); i-- > 0;) {
        r = (r << 32) | words[i];
        words[i] = uint32_t(r / divisor);
        r %= divisor;
    }
    TrimHighZeros(words);
    return uint32_t(r);
}

// Knuth's algorithm D; divisor has at least two words and dividend at least as many.
void DivideLong(const Words& dividend, const Words& divisor, Words& quotient, Words& remainder)
{
    const size_t n = divisor.size();
    const size_t m = dividend.size();
    const int s = std::countl_zero(divisor.back());

    // Normalise so the divisor's top bit is set; the dividend gains a top word. Shifts
    // go through 64 bits so that s = 0 needs no special case.
    Words v(n);
    for (size_t i = n - 1; i > 0; --i)
        v[i] = uint32_t((uint64_t(divisor[i]) << s) | (uint64_t(divisor[i - 1]) >> (32 - s)));
    v[0] = uint32_t(uint64_t(divisor[0]) << s);
    Words u(m + 1);
    u[m] = uint32_t(uint64_t(dividend[m - 1]) >> (32 - s));
    for (size_t i = m - 1; i > 0; --i)
        u[i] = uint32_t((uint64_t(dividend[i]) << s) | (uint64_t(dividend[i - 1]) >> (32 - s)));
    u[0] = uint32_t(uint64_t(dividend[0]) << s);

    quotient.assign(m - n + 1, 0);
    const uint64_t top = v[n - 1];
    const uint64_t second = v[n - 2];
    for (size_t j = m - n + 1; j-- > 0;) {
        const uint64_t head = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
        uint64_t qhat = head / top;
        uint64_t rhat = head % top;
        while (qhat >= WordBase || qhat * second > ((rhat << 32) | u[j + n - 2])) {
            --qhat;
            rhat += top;
            if (rhat >= WordBase) break;
        }

        // Multiply and subtract qhat x divisor from the window u[j .. j + n].
        int64_t borrow = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t p = qhat * v[i];
            const int64_t t = int64_t(u[i + j]) - borrow - int64_t(p & 0xFFFFFFFFu);
            u[i + j] = uint32_t(t);
            borrow = int64_t(p >> 32) - (t >> 32);
        }
        const int64_t t = int64_t(u[j + n]) - borrow;
        u[j + n] = uint32_t(t);

        quotient[j] = uint32_t(qhat);
        if (t < 0) {
            // qhat was one too large: add the divisor back once.
            --quotient[j];
            uint64_t carry = 0;
            for (size_t i = 0; i < n; ++i) {
                carry += uint64_t(u[i + j]) + v[i];
                u[i + j] = uint32_t(carry);
                carry >>= 32;
            }
            u[j + n] = uint32_t(uint64_t(u[j + n]) + carry);
        }
    }

    remainder.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        remainder[i] = uint32_t((uint64_t(u[i]) >> s) | (uint64_t(u[i + 1]) << (32 - s)));
    TrimHighZeros(quotient);
    TrimHighZeros(remainder);
}

void DivideMagnitudes(const Words& dividend, const Words& divisor, Words& quotient, Words& remainder)
{
    if (CompareMagnitudes(dividend, divisor) < 0) {
        quotient.clear();
        remainder = dividend;
    } else if (divisor.size() == 1) {
        quotient = dividend;
        const uint32_t r = DivideBySmall(quotient, divisor[0]);
        remainder.clear();
        if (r != 0) remainder.push_back(r);
    } else {
        DivideLong(dividend, divisor, quotient, remainder);
    }
}

// words = words x factor + addend, in place.
void MultiplyAdd(Words& words, uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    for (uint32_t& w : words) {
        carry += uint64_t(w) * factor;
        w = uint32_t(carry);
        carry >>= 32;
    }
    if (carry != 0) words.push_back(uint32_t(carry));
}

// Two's complement of the bytes in place: invert and add one.
void NegateBytes(std::vector<uint8_t>& bytes) noexcept
{
    unsigned carry = 1;
    for (uint8_t& b : bytes) {
        const unsigned v = unsigned(uint8_t(~b)) + carry;
        b = uint8_t(v);
        carry = v >> 8;
    }
}

int HexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsTrimmed(char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

constexpr char TwoDigits[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes `digits` decimal digits of value (with leading zeros) ending before end.
void WriteDigits(char* end, uint32_t value, int digits) noexcept
{
    while (digits >= 2) {
        const uint32_t pair = value % 100;
        value /= 100;
        *--end = TwoDigits[pair * 2 + 1];
        *--end = TwoDigits[pair * 2];
        digits -= 2;
    }
    if (digits == 1) *--end = char('0' + value % 10);
}

int DecimalDigitCount(uint32_t value) noexcept
{
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

}  // namespace

BigInteger::BigInteger(int32_t sign, std::vector<uint32_t> magnitude) : sign_(sign), magnitude_(std::move(magnitude)) {}

BigInteger BigInteger::Normalized(int32_t sign, std::vector<uint32_t> magnitude)
{
    TrimHighZeros(magnitude);
    if (magnitude.empty()) return BigInteger();
    return BigInteger(sign, std::move(magnitude));
}

BigInteger::BigInteger(int64_t value)
{
    if (value == 0) return;
    sign_ = value < 0 ? -1 : 1;
    // Through unsigned arithmetic so that the most negative value has a magnitude too.
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    magnitude_.push_back(uint32_t(magnitude));
    if ((magnitude >> 32) != 0) magnitude_.push_back(uint32_t(magnitude >> 32));
}

BigInteger BigInteger::FromUInt64(uint64_t value)
{
    return Normalized(1, Words{uint32_t(value), uint32_t(value >> 32)});
}

BigInteger BigInteger::FromBytes(const uint8_t* bytes, size_t count)
{
    if (count == 0) return BigInteger();
    std::vector<uint8_t> raw(bytes, bytes + count);
    // A set top bit means value - 2^(8 x count): the magnitude is the bytes negated.
    const bool negative = (raw.back() & 0x80) != 0;
    if (negative) NegateBytes(raw);
    Words words((count + 3) / 4, 0);
    for (size_t i = 0; i < count; ++i) words[i / 4] |= uint32_t(raw[i]) << (8 * (i % 4));
    return Normalized(negative ? -1 : 1, std::move(words));
}

BigInteger BigInteger::Parse(std::u16string_view text)
{
    if (text.empty()) throw FormatException(ParseFailure);
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') throw FormatException(ParseFailure);
    }
    static constexpr uint32_t Powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    Words words;
    for (size_t at = 0; at < text.size(); at += 9) {
        const size_t k = std::min<size_t>(9, text.size() - at);
        uint32_t chunk = 0;
        for (size_t i = 0; i < k; ++i) chunk = chunk * 10 + uint32_t(text[at + i] - u'0');
        MultiplyAdd(words, Powers[k], chunk);
    }
    return Normalized(1, std::move(words));
}

BigInteger BigInteger::ParseHex(std::string_view text)
{
    while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
    if (text.empty()) throw FormatException(ParseFailure);
    // Eight digits to a word, from the right.
    Words words((text.size() + 7) / 8, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const int digit = HexDigit(text[text.size() - 1 - i]);
        if (digit < 0) throw FormatException(ParseFailure);
        words[i / 8] |= uint32_t(digit) << (4 * (i % 8));
    }
    BigInteger value = Normalized(1, std::move(words));
    if (HexDigit(text.front()) >= 8) {
        // Two's complement by the leading digit: subtract 2^(4 x digit count).
        Words power(text.size() / 8 + 1, 0);
        power.back() = uint32_t(1) << (4 * (text.size() % 8));
        value = Subtract(value, BigInteger(1, std::move(power)));
    }
    return value;
}

std::string BigInteger::ToString() const
{
    if (sign_ == 0) return "0";
    Words rest = magnitude_;
    std::vector<uint32_t> chunks;  // nine digits each, least significant first
    while (!rest.empty()) chunks.push_back(DivideBySmall(rest, 1000000000u));

    const int leading = DecimalDigitCount(chunks.back());
    std::string text(size_t(sign_ < 0) + size_t(leading) + 9 * (chunks.size() - 1), '\0');
    char* out = text.data();
    if (sign_ < 0) *out++ = '-';
    out += leading;
    WriteDigits(out, chunks.back(), leading);
    for (size_t i = chunks.size() - 1; i-- > 0;) {
        out += 9;
        WriteDigits(out, chunks[i], 9);
    }
    return text;
}

std::vector<uint8_t> BigInteger::ToByteArray() const
{
    if (sign_ == 0) return {0};
    std::vector<uint8_t> bytes;
    bytes.reserve(magnitude_.size() * 4 + 1);
    for (uint32_t w : magnitude_) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    }
    while (bytes.size() > 1 && bytes.back() == 0) bytes.pop_back();
    if (sign_ > 0) {
        if (bytes.back() & 0x80) bytes.push_back(0);
        return bytes;
    }
    NegateBytes(bytes);
    if ((bytes.back() & 0x80) == 0) bytes.push_back(0xFF);
    while (bytes.size() >= 2 && bytes.back() == 0xFF && (bytes[bytes.size() - 2] & 0x80) != 0) bytes.pop_back();
    return bytes;
}

int32_t BigInteger::ToInt32() const
{
    static constexpr const char* Message = "Value was either too large or too small for an Int32.";
    if (sign_ == 0) return 0;
    if (magnitude_.size() > 1) throw OverflowException(Message);
    const uint32_t m = magnitude_[0];
    if (sign_ > 0) {
        if (m > uint32_t(INT32_MAX)) throw OverflowException(Message);
        return int32_t(m);
    }
    if (m > uint32_t(INT32_MAX) + 1u) throw OverflowException(Message);
    return int32_t(0u - m);
}

int64_t BigInteger::ToInt64() const
{
    static constexpr const char* Message = "Value was either too large or too small for an Int64.";
    if (sign_ == 0) return 0;
    if (magnitude_.size() > 2) throw OverflowException(Message);
    const uint64_t m = magnitude_[0] | (magnitude_.size() > 1 ? uint64_t(magnitude_[1]) << 32 : 0);
    if (sign_ > 0) {
        if (m > uint64_t(INT64_MAX)) throw OverflowException(Message);
        return int64_t(m);
    }
    if (m > uint64_t(INT64_MAX) + 1u) throw OverflowException(Message);
    return int64_t(0u - m);
}

uint64_t BigInteger::ToUInt64() const
{
    if (sign_ < 0 || magnitude_.size() > 2)
        throw OverflowException("Value was either too large or too small for a UInt64.");
    if (sign_ == 0) return 0;
    return magnitude_[0] | (magnitude_.size() > 1 ? uint64_t(magnitude_[1]) << 32 : 0);
}

uint64_t BigInteger::BitLength() const noexcept
{
    if (magnitude_.empty()) return 0;
    return uint64_t(magnitude_.size() - 1) * 32 + uint64_t(32 - std::countl_zero(magnitude_.back()));
}

BigInteger BigInteger::Add(const BigInteger& a, const BigInteger& b)
{
    if (a.sign_ == 0) return b;
    if (b.sign_ == 0) return a;
    if (a.sign_ == b.sign_) return Normalized(a.sign_, AddMagnitudes(a.magnitude_, b.magnitude_));
    const int order = CompareMagnitudes(a.magnitude_, b.magnitude_);
    if (order == 0) return BigInteger();
    if (order > 0) return Normalized(a.sign_, SubtractMagnitudes(a.magnitude_, b.magnitude_));
    return Normalized(b.sign_, SubtractMagnitudes(b.magnitude_, a.magnitude_));
}

BigInteger BigInteger::Subtract(const BigInteger& a, const BigInteger& b)
{
    if (b.sign_ == 0) return a;
    if (a.sign_ == 0) return Negate(b);
    if (a.sign_ != b.sign_) return Normalized(a.sign_, AddMagnitudes(a.magnitude_, b.magnitude_));
    const int order = CompareMagnitudes(a.magnitude_, b.magnitude_);
    if (order == 0) return BigInteger();
    if (order > 0) return Normalized(a.sign_, SubtractMagnitudes(a.magnitude_, b.magnitude_));
    return Normalized(-a.sign_, SubtractMagnitudes(b.magnitude_, a.magnitude_));
}

BigInteger BigInteger::Multiply(const BigInteger& a, const BigInteger& b)
{
    return Normalized(a.sign_ * b.sign_, MultiplyMagnitudes(a.magnitude_, b.magnitude_));
}

BigInteger BigInteger::DivRem(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder)
{
    if (divisor.sign_ == 0) throw DotNet::DivideByZeroException(ExceptionText::DivideByZero);
    Words quotient;
    Words rest;
    DivideMagnitudes(dividend.magnitude_, divisor.magnitude_, quotient, rest);
    // The out-parameter may alias an operand: assign only after both are used.
    BigInteger q = Normalized(dividend.sign_ * divisor.sign_, std::move(quotient));
    remainder = Normalized(dividend.sign_, std::move(rest));
    return q;
}

BigInteger BigInteger::Divide(const BigInteger& dividend, const BigInteger& divisor)
{
    BigInteger remainder;
    return DivRem(dividend, divisor, remainder);
}

BigInteger BigInteger::Remainder(const BigInteger& dividend, const BigInteger& divisor)
{
    BigInteger remainder;
    DivRem(dividend, divisor, remainder);
    return remainder;
}

BigInteger BigInteger::Pow(const BigInteger& value, int32_t exponent)
{
    if (exponent < 0) throw ArgumentOutOfRangeException("Non-negative number required. (Parameter 'exponent')");
    BigInteger result(int64_t(1));
    BigInteger base = value;
    for (uint32_t bits = uint32_t(exponent); bits != 0;) {
        if (bits & 1) result = Multiply(result, base);
        bits >>= 1;
        if (bits == 0) break;
        base = Multiply(base, base);
    }
    return result;
}

BigInteger BigInteger::ModPow(const BigInteger& value, const BigInteger& exponent, const BigInteger& modulus)
{
    if (exponent.sign_ < 0)
        throw ArgumentOutOfRangeException("The number must be greater than or equal to zero. (Parameter 'exponent')");
    if (modulus.sign_ == 0) throw DotNet::DivideByZeroException(ExceptionText::DivideByZero);
    const BigInteger m = Abs(modulus);
    const BigInteger one(int64_t(1));
    if (m == one) return BigInteger();

    const BigInteger b = Remainder(Abs(value), m);
    BigInteger r = one;
    bool started = false;
    // Bits from the most significant down; leading zeros are skipped.
    const Words& e = exponent.magnitude_;
    for (size_t w = e.size(); w-- > 0;) {
        for (int bit = 31; bit >= 0; --bit) {
            const bool set = ((e[w] >> bit) & 1) != 0;
            if (!started) {
                if (!set) continue;
                started = true;
                r = b;
                continue;
            }
            r = Remainder(Multiply(r, r), m);
            if (set) r = Remainder(Multiply(r, b), m);
        }
    }
    if (!started) r = Remainder(one, m);
    const bool oddExponent = !e.empty() && (e[0] & 1) != 0;
    if (value.sign_ < 0 && oddExponent && r.sign_ != 0) return Negate(r);
    return r;
}

BigInteger BigInteger::ShiftBy(const BigInteger& value, int64_t leftCount)
{
    if (leftCount == 0 || value.sign_ == 0) return value;
    if (leftCount > 0) {
        const size_t wordShift = size_t(leftCount / 32);
        const int bitShift = int(leftCount % 32);
        Words out(value.magnitude_.size() + wordShift + 1, 0);
        for (size_t i = 0; i < value.magnitude_.size(); ++i) {
            const uint64_t wide = uint64_t(value.magnitude_[i]) << bitShift;
            out[i + wordShift] |= uint32_t(wide);
            out[i + wordShift + 1] |= uint32_t(wide >> 32);
        }
        return Normalized(value.sign_, std::move(out));
    }

    const uint64_t n = uint64_t(-leftCount);
    if (value.sign_ < 0) {
        // Towards negative infinity: -(((|x| - 1) >> n) + 1).
        const BigInteger one(int64_t(1));
        const BigInteger shifted = ShiftBy(Subtract(Abs(value), one), leftCount);
        return Negate(Add(shifted, one));
    }
    const Words& in = value.magnitude_;
    const uint64_t wordShift = n / 32;
    const int bitShift = int(n % 32);
    if (in.size() <= wordShift) return BigInteger();
    Words out(in.size() - size_t(wordShift));
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t from = i + size_t(wordShift);
        const uint64_t high = from + 1 < in.size() ? uint64_t(in[from + 1]) << 32 : 0;
        out[i] = uint32_t((high | in[from]) >> bitShift);
    }
    return Normalized(value.sign_, std::move(out));
}

BigInteger BigInteger::ShiftLeft(const BigInteger& value, int32_t count) { return ShiftBy(value, int64_t(count)); }

BigInteger BigInteger::ShiftRight(const BigInteger& value, int32_t count) { return ShiftBy(value, -int64_t(count)); }

int32_t BigInteger::CompareTo(const BigInteger& a, const BigInteger& b) noexcept
{
    if (a.sign_ != b.sign_) return a.sign_ < b.sign_ ? -1 : 1;
    const int order = CompareMagnitudes(a.magnitude_, b.magnitude_);
    return a.sign_ < 0 ? -order : order;
}

BigInteger BigInteger::Abs(const BigInteger& value)
{
    if (value.sign_ >= 0) return value;
    return BigInteger(1, value.magnitude_);
}

BigInteger BigInteger::Negate(const BigInteger& value)
{
    return BigInteger(-value.sign_, value.magnitude_);
}

double BigInteger::ToDouble(const BigInteger& value)
{
    // The rounding lives with the number text, which reads long decimal mantissas the same way.
    const double magnitude = NumberText::MagnitudeToDouble(value.magnitude_);
    return value.sign_ < 0 ? -magnitude : magnitude;
}

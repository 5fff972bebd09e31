#pragma once
// The exact arithmetic behind number text: a non-negative integer of fixed capacity on
// the stack, with only the operations the conversions need (small multipliers and
// divisors, powers of five, shifts, comparison). Every conversion bounds its operands
// first (digit strings are cut to the digits that can matter, exponents are clamped to
// the double range), so the largest value any of them builds is under 5000 bits; the
// capacity leaves room above that and is checked on every growth.

#include <array>
#include <cstdint>
#include <string>

namespace NumberDetail {

class ExactInteger {
public:
    static constexpr int Capacity = 128;  // 64-bit limbs: 8192 bits

    ExactInteger() = default;
    explicit ExactInteger(uint64_t value) { Assign(value); }

    void Assign(uint64_t value)
    {
        limbs_[0] = value;
        size_ = value != 0 ? 1 : 0;
    }

    bool IsZero() const { return size_ == 0; }
    int Size() const { return size_; }
    uint64_t Limb(int i) const { return i < size_ ? limbs_[i] : 0; }
    const uint64_t* Limbs() const { return limbs_.data(); }
    int BitLength() const;
    bool IsOdd() const { return size_ != 0 && (limbs_[0] & 1) != 0; }

    void MultiplySmall(uint64_t factor);
    void AddSmall(uint64_t addend);
    // times 5^exponent, exponent >= 0
    void MultiplyPow5(int exponent);
    // times 10^exponent, exponent >= 0
    void MultiplyPow10(int exponent);
    void ShiftLeft(int bits);
    // Divides in place and answers the remainder; the divisor is not 0.
    uint64_t DivideSmall(uint64_t divisor);
    // Drops the low bits; answers whether any of them was set.
    bool ShiftRightSticky(int bits);
    void Add(const ExactInteger& other);
    // *this -= other; other is not larger.
    void Subtract(const ExactInteger& other);

    // -1, 0 or 1 as a is below, equal to or above b.
    static int Compare(const ExactInteger& a, const ExactInteger& b);

    // Decimal digits, most significant first; "0" for zero.
    std::string ToDecimal() const;

private:
    void Normalize()
    {
        while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
    }
    void Grow(int newSize);

    std::array<uint64_t, Capacity> limbs_;
    int size_ = 0;
};

}  // namespace NumberDetail

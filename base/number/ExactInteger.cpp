#include "base/number/ExactInteger.h"

#include <algorithm>
#include <bit>

#include "base/core/Exception.h"

namespace NumberDetail {

namespace {

using Wide = unsigned __int128;

// 5^27 is the largest power of five below 2^63; 10^19 the largest power of ten below 2^64.
constexpr uint64_t Pow5Step = 7450580596923828125ull;
constexpr int Pow5StepExponent = 27;

uint64_t SmallPow5(int n)
{
    uint64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 5;
    return p;
}

}  // namespace

void ExactInteger::Grow(int newSize)
{
    // Unreachable by construction: every caller bounds its operands well below this.
    if (newSize > Capacity) throw InvalidOperationException("Exact number arithmetic exceeded its capacity.");
    for (int i = size_; i < newSize; ++i) limbs_[i] = 0;
    size_ = newSize;
}

int ExactInteger::BitLength() const
{
    if (size_ == 0) return 0;
    return (size_ - 1) * 64 + (64 - std::countl_zero(limbs_[size_ - 1]));
}

void ExactInteger::MultiplySmall(uint64_t factor)
{
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
        const Wide product = static_cast<Wide>(limbs_[i]) * factor + carry;
        limbs_[i] = static_cast<uint64_t>(product);
        carry = static_cast<uint64_t>(product >> 64);
    }
    if (carry != 0) {
        Grow(size_ + 1);
        limbs_[size_ - 1] = carry;
    }
    if (factor == 0) size_ = 0;
}

void ExactInteger::AddSmall(uint64_t addend)
{
    for (int i = 0; i < size_ && addend != 0; ++i) {
        limbs_[i] += addend;
        addend = limbs_[i] < addend ? 1 : 0;
    }
    if (addend != 0) {
        Grow(size_ + 1);
        limbs_[size_ - 1] = addend;
    }
}

void ExactInteger::MultiplyPow5(int exponent)
{
    while (exponent >= Pow5StepExponent) {
        MultiplySmall(Pow5Step);
        exponent -= Pow5StepExponent;
    }
    if (exponent > 0) MultiplySmall(SmallPow5(exponent));
}

void ExactInteger::MultiplyPow10(int exponent)
{
    MultiplyPow5(exponent);
    ShiftLeft(exponent);
}

void ExactInteger::ShiftLeft(int bits)
{
    if (size_ == 0 || bits <= 0) return;
    const int limbShift = bits / 64;
    const int bitShift = bits % 64;
    const int oldSize = size_;
    Grow(size_ + limbShift + 1);
    for (int i = oldSize - 1; i >= 0; --i) {
        const uint64_t v = limbs_[i];
        limbs_[i + limbShift + 1] |= bitShift != 0 ? v >> (64 - bitShift) : 0;
        limbs_[i + limbShift] = v << bitShift;
    }
    for (int i = 0; i < limbShift; ++i) limbs_[i] = 0;
    Normalize();
}

bool ExactInteger::ShiftRightSticky(int bits)
{
    if (size_ == 0 || bits <= 0) return false;
    const int limbShift = bits / 64;
    const int bitShift = bits % 64;
    if (limbShift >= size_) {
        size_ = 0;
        return true;  // the value was not zero
    }
    bool sticky = false;
    for (int i = 0; i < limbShift; ++i) sticky |= limbs_[i] != 0;
    if (bitShift != 0) sticky |= (limbs_[limbShift] << (64 - bitShift)) != 0;
    const int newSize = size_ - limbShift;
    for (int i = 0; i < newSize; ++i) {
        const uint64_t low = limbs_[i + limbShift];
        const uint64_t high = i + limbShift + 1 < size_ ? limbs_[i + limbShift + 1] : 0;
        limbs_[i] = bitShift != 0 ? (low >> bitShift) | (high << (64 - bitShift)) : low;
    }
    size_ = newSize;
    Normalize();
    return sticky;
}

uint64_t ExactInteger::DivideSmall(uint64_t divisor)
{
    Wide remainder = 0;
    for (int i = size_ - 1; i >= 0; --i) {
        const Wide current = (remainder << 64) | limbs_[i];
        limbs_[i] = static_cast<uint64_t>(current / divisor);
        remainder = current % divisor;
    }
    Normalize();
    return static_cast<uint64_t>(remainder);
}

void ExactInteger::Add(const ExactInteger& other)
{
    const int oldSize = size_;
    const int n = std::max(size_, other.size_);
    Grow(n);
    for (int i = oldSize; i < n; ++i) limbs_[i] = 0;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const Wide sum = static_cast<Wide>(limbs_[i]) + other.Limb(i) + carry;
        limbs_[i] = static_cast<uint64_t>(sum);
        carry = static_cast<uint64_t>(sum >> 64);
    }
    if (carry != 0) {
        Grow(size_ + 1);
        limbs_[size_ - 1] = carry;
    }
}

void ExactInteger::Subtract(const ExactInteger& other)
{
    uint64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
        const uint64_t b = other.Limb(i);
        const uint64_t d = limbs_[i] - b - borrow;
        borrow = (limbs_[i] < b || (limbs_[i] == b && borrow != 0)) ? 1 : 0;
        limbs_[i] = d;
    }
    Normalize();
}

int ExactInteger::Compare(const ExactInteger& a, const ExactInteger& b)
{
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
        if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
}

std::string ExactInteger::ToDecimal() const
{
    if (size_ == 0) return "0";
    constexpr uint64_t Chunk = 10000000000000000000ull;  // 10^19
    ExactInteger rest = *this;
    std::string reversed;
    while (!rest.IsZero()) {
        uint64_t part = rest.DivideSmall(Chunk);
        for (int i = 0; i < 19 && (part != 0 || !rest.IsZero()); ++i) {
            reversed.push_back(static_cast<char>('0' + part % 10));
            part /= 10;
        }
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace NumberDetail

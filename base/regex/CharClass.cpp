#include "base/regex/CharClass.h"

#include "base/regex/RegexUnicode.h"

namespace DotNet {

namespace {

// Built once at start-up; the ECMAScript mode reads them for \d, \s and \w.
const CharClass::Range kEcmaDigits[] = {{u'0', u'9'}};
const CharClass::Range kEcmaSpace[] = {{0x0009, 0x000D}, {0x0020, 0x0020}};
const CharClass::Range kEcmaWord[] = {{u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}, {0x0130, 0x0130}};

}  // namespace

CharClass::~CharClass() {
    std::shared_ptr<CharClass> next = std::move(subtraction_);
    while (next && next.use_count() == 1) {
        std::shared_ptr<CharClass> after = std::move(next->subtraction_);
        next = std::move(after);
    }
}

std::span<const CharClass::Range> CharClass::EcmaDigitRanges() {
    return kEcmaDigits;
}
std::span<const CharClass::Range> CharClass::EcmaSpaceRanges() {
    return kEcmaSpace;
}
std::span<const CharClass::Range> CharClass::EcmaWordRanges() {
    return kEcmaWord;
}

void CharClass::AddComplementOf(std::span<const Range> sortedRanges) {
    uint32_t next = 0;
    for (const Range& range : sortedRanges) {
        if (range.first > next) ranges_.push_back({char16_t(next), char16_t(range.first - 1)});
        next = uint32_t(range.last) + 1;
    }
    if (next <= 0xFFFF) ranges_.push_back({char16_t(next), char16_t(0xFFFF)});
}

void CharClass::AddLowercase() {
    const size_t count = ranges_.size();
    for (size_t i = 0; i < count; ++i) {
        const Range range = ranges_[i];
        for (uint32_t unit = range.first; unit <= range.last; ++unit) {
            const char16_t lower = RegexUnicode::ToLower(char16_t(unit));
            if (lower != unit) ranges_.push_back({lower, lower});
        }
    }
}

bool CharClass::IsWhiteSpace(char16_t unit) {
    if (unit <= 0x20) return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
    switch (unit) {
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return unit >= 0x2000 && unit <= 0x200A;
    }
}

bool CharClass::ContainsAtLevel(char16_t unit) const {
    // Only called for units no range holds.
    const uint8_t category = RegexUnicode::GetCategory(unit);
    bool counted = false;
    for (const CategoryEntry& entry : categories_) {
        const bool match = entry.whiteSpace ? IsWhiteSpace(unit) : ((entry.mask >> category) & 1) != 0;
        if (match != entry.negated) {
            counted = true;
            break;
        }
    }
    return counted != negated_;
}

bool CharClass::ContainsUncached(char16_t unit) const {
    // Each level's answer is its own test and-not the answer of the level it subtracts;
    // `wanted` says whether the outer answer equals this level's answer or its opposite.
    bool wanted = true;
    for (const CharClass* level = this; level; level = level->subtraction_.get()) {
        bool inRange = false;
        for (const Range& range : level->ranges_) {
            if (unit >= range.first && unit <= range.last) {
                inRange = true;
                break;
            }
        }
        bool own;
        if (inRange) {
            if (level->negated_) return !wanted;  // a negated class excludes it whatever it subtracts
            own = true;
        } else {
            own = level->ContainsAtLevel(unit);
        }
        if (!own) return !wanted;
        if (!level->subtraction_) return wanted;
        wanted = !wanted;
    }
    return wanted;
}

void CharClass::Freeze() {
    latin1_ = {};
    for (uint32_t unit = 0; unit < 256; ++unit) {
        if (ContainsUncached(char16_t(unit))) latin1_[unit >> 6] |= uint64_t(1) << (unit & 63);
    }
}

}  // namespace DotNet

#pragma once
// A character class of the regular-expression engine: ranges of UTF-16 units kept in the
// order they were added (never sorted or merged), Unicode category entries, a negation
// flag and an optional subtracted class. Built by the parser, then frozen and shared
// read-only by the parse tree, the compiled program and every match.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace DotNet {

class CharClass {
public:
    struct Range {
        char16_t first;
        char16_t last;
    };
    struct CategoryEntry {
        uint32_t mask;  // bit n = category number n
        bool negated;
        bool whiteSpace;  // tests the white-space set; the mask is then ignored
    };

    CharClass() = default;
    CharClass(const CharClass&) = delete;
    CharClass& operator=(const CharClass&) = delete;
    // Unlinks a chain of subtractions one level at a time: a deeply nested pattern
    // must not recurse once per level.
    ~CharClass();

    void SetNegated(bool negated) { negated_ = negated; }
    bool Negated() const { return negated_; }

    void AddRange(char16_t first, char16_t last) { ranges_.push_back({first, last}); }
    void AddChar(char16_t unit) { ranges_.push_back({unit, unit}); }
    void AddRanges(std::span<const Range> ranges) { ranges_.insert(ranges_.end(), ranges.begin(), ranges.end()); }
    // The gaps between sorted, disjoint ranges, from U+0000 to U+FFFF.
    void AddComplementOf(std::span<const Range> sortedRanges);
    void AddCategory(uint32_t mask, bool negated) { categories_.push_back({mask, negated, false}); }
    void AddWhiteSpace(bool negated) { categories_.push_back({0, negated, true}); }
    // For every unit of every range whose lower-case image differs, that image as a
    // one-unit range (input units are lower-cased before a case-insensitive test).
    void AddLowercase();
    void SetSubtraction(std::shared_ptr<CharClass> subtracted) { subtraction_ = std::move(subtracted); }

    // Caches the answers for Latin-1; the class must not change afterwards.
    void Freeze();

    bool Contains(char16_t unit) const {
        if (unit < 256) return (latin1_[unit >> 6] >> (unit & 63)) & 1;
        return ContainsUncached(unit);
    }
    // The membership rule itself, walking the chain of subtractions without recursion.
    bool ContainsUncached(char16_t unit) const;

    const std::vector<Range>& Ranges() const { return ranges_; }
    const std::vector<CategoryEntry>& Categories() const { return categories_; }
    const CharClass* Subtraction() const { return subtraction_.get(); }

    static bool IsWhiteSpace(char16_t unit);

    // The fixed ranges of the ECMAScript-compatible mode.
    static std::span<const Range> EcmaDigitRanges();
    static std::span<const Range> EcmaSpaceRanges();
    static std::span<const Range> EcmaWordRanges();

private:
    // Whether the unit is in this level alone, the subtraction left out. inRange tells
    // that a range held it (a negated class then excludes it whatever the subtraction).
    bool ContainsAtLevel(char16_t unit) const;

    bool negated_ = false;
    std::vector<Range> ranges_;
    std::vector<CategoryEntry> categories_;
    std::shared_ptr<CharClass> subtraction_;
    std::array<uint64_t, 4> latin1_{};
};

}  // namespace DotNet

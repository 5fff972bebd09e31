#pragma once
// DotNet::Regex: the program's own regular-expression engine, a backtracking matcher
// over UTF-16 text indexed by code unit (no surrogate pairing, no culture). The pattern
// is parsed into a tree (RegexSyntax.h), compiled into a flat program of 32-bit integers
// and run from every start position in turn until a run records group 0.
//
// Two things go beyond the bare engine, neither of which changes a result:
// - Shortcuts past work that provably fails: a search skips start positions where no
//   match can begin (a first-unit test derived from the tree, and patterns anchored at
//   the text or search start), and a greedy loop of one unit gives back several units
//   in one step when the instruction after it would refuse each of them.
//   Regex::SetShortcutsEnabled(false) runs the bare engine, for comparison.
// - Every search runs under RegexLimits: a count of interpreter steps and a cap on the
//   matcher's stacks, so a catastrophic pattern on a long input ends instead of running
//   for hours. A search stopped that way reports no match and RegexMatch::Abandoned().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex/RegexSyntax.h"

namespace DotNet {

struct RegexLimits {
    // Interpreter steps of one search: one per instruction run or undone, plus one per
    // unit that a repeat, string or back reference compares. Some 10^8 steps take well
    // under a second; a pattern that needs more on a real input is exponential.
    int64_t steps = 200'000'000;
    // Entries across the backtrack, mark and capture-log stacks (4 bytes each).
    int64_t stackEntries = 64 * 1024 * 1024;
};

struct RegexGroup {
    bool success = false;
    int32_t index = 0;
    int32_t length = 0;
    std::u16string value;
};

class RegexMatch {
public:
    bool Success() const { return success_; }
    int32_t Index() const { return index_; }
    int32_t Length() const { return length_; }
    const std::u16string& Value() const { return value_; }
    // The number of capturing groups, group 0 included.
    int32_t GroupCount() const { return groupCount_; }
    // The size of the groups list: the highest used group number plus one (0 without a
    // match). Numbers no group uses hold unsuccessful records.
    int32_t GroupListSize() const { return groupListSize_; }
    // The record of that group number; the shared empty unsuccessful record for a
    // number that is negative or not below GroupListSize().
    const RegexGroup& GetGroup(int32_t number) const;
    // The search was stopped by its limits; it reports no match.
    bool Abandoned() const { return abandoned_; }

private:
    friend class Regex;
    friend class RegexRunner;

    bool success_ = false;
    int32_t index_ = 0;
    int32_t length_ = 0;
    std::u16string value_;
    int32_t groupCount_ = 0;
    int32_t groupListSize_ = 0;
    bool abandoned_ = false;
    // Records by slot; numbers_ holds each slot's group number when they are not 0..n-1.
    std::vector<RegexGroup> groups_;
    std::vector<int32_t> numbers_;
};

// The start-position filter of a compiled expression (see Regex.h's opening comment).
struct RegexStartFilter {
    enum class Kind : uint8_t { None, TextStart, SearchStart, Units };
    Kind kind = Kind::None;
    // For Units: which ASCII units may start a match, and the exact test beyond ASCII.
    uint64_t ascii[2] = {0, 0};
    struct Unit {
        char16_t ch;
        bool ignoreCase;
    };
    struct Set {
        const CharClass* set;
        bool ignoreCase;
    };
    std::vector<Unit> units;
    std::vector<Set> sets;
    // The only unit that can start a match, when there is exactly one (case-sensitive).
    bool single = false;
    char16_t singleUnit = 0;

    bool MayStartWith(char16_t unit) const;       // ASCII from the bitmap
    bool MayStartWithExact(char16_t unit) const;  // tests the units and sets themselves
};

class Regex {
public:
    // Throws ArgumentOutOfRangeException "options" for an invalid option word and
    // ArgumentException "parsing \"<pattern>\" - <message>" for a bad pattern.
    Regex(std::u16string_view pattern, uint32_t options);

    // The first match starting at or after start (at or before it, right to left).
    // Throws ArgumentOutOfRangeException "startat" when start is outside 0..length.
    std::shared_ptr<RegexMatch> Match(std::u16string_view input, int32_t start) const;
    std::shared_ptr<RegexMatch> Match(std::u16string_view input, int32_t start, const RegexLimits& limits) const;

    uint32_t Options() const { return options_; }
    bool RightToLeft() const { return rightToLeft_; }
    bool EcmaScript() const { return ecmaScript_; }
    // Capturing groups, group 0 included.
    int32_t SlotCount() const { return int32_t(groupNumbers_.size()); }
    const std::vector<int32_t>& GroupNumbers() const { return groupNumbers_; }

    // The program as text, one instruction a line ("SetLoop 0 2147483647"), for tests
    // and debugging.
    std::string Disassemble() const;
    const RegexStartFilter& StartFilter() const { return filter_; }
    // For tests, fuzzing and benchmarks: without the shortcuts every start position is
    // tried and loops give back one unit at a time, as the bare engine does.
    void SetShortcutsEnabled(bool enabled) { shortcutsEnabled_ = enabled; }

private:
    friend class RegexRunner;
    friend class RegexWriter;

    void FindFollowers();

    uint32_t options_;
    bool rightToLeft_ = false;
    bool ecmaScript_ = false;
    std::vector<int32_t> code_;
    std::vector<std::u16string> strings_;
    std::vector<std::shared_ptr<CharClass>> classes_;
    std::vector<int32_t> groupNumbers_;  // ascending; a group's slot is its index here
    int32_t captureTop_ = 0;             // highest group number plus one
    RegexStartFilter filter_;
    bool shortcutsEnabled_ = true;
    // For each left-to-right greedy loop of one unit: the position of the instruction
    // whose first unit decides whether giving back one more unit can lead anywhere,
    // or -1 (see RegexRunner).
    std::vector<int32_t> followers_;
};

}  // namespace DotNet

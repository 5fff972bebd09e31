#pragma once
// The player's own case mapping of script strings and case-insensitive names.
// It is older and smaller than the Unicode mapping of Char and must stay so:
// content depends on its quirks (U+03C2 upper-cases to U+03A2, U+00B5 has no
// pair). One unit maps to one unit; no culture is involved.

#include <cstdint>
#include <string>
#include <string_view>

class SwfCaseMapping {
public:
    // Table half only: ASCII comes back unchanged, since both tables start
    // above U+007F. Callers fold units below 128 themselves (or use Fold*).
    static char16_t ToLower(char16_t unit) noexcept;
    static char16_t ToUpper(char16_t unit) noexcept;

    // Complete fold of one unit: ASCII arithmetically, the rest by table.
    static char16_t FoldLower(char16_t unit) noexcept {
        if (unit < 128) return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
        return ToLower(unit);
    }
    static char16_t FoldUpper(char16_t unit) noexcept {
        if (unit < 128) return (unit >= u'a' && unit <= u'z') ? char16_t(unit - 32) : unit;
        return ToUpper(unit);
    }

    // Every unit folded once (the image is not folded again).
    static std::u16string ConvertCase(std::u16string_view text, bool upper);

    // Equality and hash for Dictionary keys that ignore case; equal keys under
    // IgnoreCaseEqual always hash alike under IgnoreCaseHash. Neither allocates.
    struct IgnoreCaseEqual {
        static bool Equal(std::u16string_view a, std::u16string_view b) noexcept;
        bool operator()(const std::u16string& a, const std::u16string& b) const noexcept { return Equal(a, b); }
    };
    struct IgnoreCaseHash {
        // 32-bit FNV-1a over the units folded down, one whole unit per step.
        static uint32_t Hash(std::u16string_view text) noexcept;
        uint64_t operator()(const std::u16string& text) const noexcept { return Hash(text); }
    };

    struct CasePair {
        char16_t from;
        char16_t to;
    };
    static constexpr int UpperPairCount = 683;
    static constexpr int LowerPairCount = 713;
    // Sorted by `from`, ascending; exposed for table checks.
    static const CasePair* UpperTable() noexcept;
    static const CasePair* LowerTable() noexcept;
};

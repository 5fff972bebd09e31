#pragma once
// Classification and case mapping of single UTF-16 code units, from the Unicode
// Character Database 16.0 restricted to U+0000..U+FFFF. One unit is looked at alone:
// no surrogate pairing (a lone surrogate is category Surrogate), no culture, and only
// the simple one-to-one case mappings (U+00DF has no upper-case form here).
//
// SwfCaseMapping is the player's older mapping for script strings; this one serves
// regular expressions, cultures, text fields and search.
//
// Pure functions over constant tables: any thread, no allocation.

#include <cstdint>

// General_Category numbers as GetUnicodeCategory returns them.
namespace UnicodeCategory {
inline constexpr uint8_t UppercaseLetter = 0;       // Lu
inline constexpr uint8_t LowercaseLetter = 1;       // Ll
inline constexpr uint8_t TitlecaseLetter = 2;       // Lt
inline constexpr uint8_t ModifierLetter = 3;        // Lm
inline constexpr uint8_t OtherLetter = 4;           // Lo
inline constexpr uint8_t NonSpacingMark = 5;        // Mn
inline constexpr uint8_t SpacingCombiningMark = 6;  // Mc
inline constexpr uint8_t EnclosingMark = 7;         // Me
inline constexpr uint8_t DecimalDigitNumber = 8;    // Nd
inline constexpr uint8_t LetterNumber = 9;          // Nl
inline constexpr uint8_t OtherNumber = 10;          // No
inline constexpr uint8_t SpaceSeparator = 11;       // Zs
inline constexpr uint8_t LineSeparator = 12;        // Zl
inline constexpr uint8_t ParagraphSeparator = 13;   // Zp
inline constexpr uint8_t Control = 14;              // Cc
inline constexpr uint8_t Format = 15;               // Cf
inline constexpr uint8_t Surrogate = 16;            // Cs
inline constexpr uint8_t PrivateUse = 17;           // Co
inline constexpr uint8_t ConnectorPunctuation = 18; // Pc
inline constexpr uint8_t DashPunctuation = 19;      // Pd
inline constexpr uint8_t OpenPunctuation = 20;      // Ps
inline constexpr uint8_t ClosePunctuation = 21;     // Pe
inline constexpr uint8_t InitialQuotePunctuation = 22;  // Pi
inline constexpr uint8_t FinalQuotePunctuation = 23;    // Pf
inline constexpr uint8_t OtherPunctuation = 24;     // Po
inline constexpr uint8_t MathSymbol = 25;           // Sm
inline constexpr uint8_t CurrencySymbol = 26;       // Sc
inline constexpr uint8_t ModifierSymbol = 27;       // Sk
inline constexpr uint8_t OtherSymbol = 28;          // So
inline constexpr uint8_t OtherNotAssigned = 29;     // Cn
inline constexpr int Count = 30;
}  // namespace UnicodeCategory

class Char {
public:
    Char() = delete;

    // 0-29, see UnicodeCategory.
    static uint8_t GetUnicodeCategory(char16_t unit) noexcept;
    // Simple mappings; a unit without one (or a surrogate) comes back unchanged.
    static char16_t ToLower(char16_t unit) noexcept;
    static char16_t ToUpper(char16_t unit) noexcept;
    // Decimal digits (Nd) only: not superscripts, fractions or letter-like numbers.
    static bool IsDigit(char16_t unit) noexcept;
    // Lu, Ll, Lt, Lm, Lo or Nd.
    static bool IsLetterOrDigit(char16_t unit) noexcept;

    // The tables themselves, exposed for checks of their shape.
    struct CasePair {
        char16_t from;
        char16_t to;
    };
    struct CodeRange {
        char16_t first;
        char16_t last;  // inclusive
    };
    static constexpr int CategoryRangeCount = 2899;
    static constexpr int LowerPairCount = 1178;
    static constexpr int UpperPairCount = 1195;
    static constexpr int DigitBlockCount = 37;
    static constexpr int LetterOrDigitRangeCount = 401;
    // Start of every maximal run of one category, ascending from 0, and its category.
    static const uint16_t* CategoryRangeStarts() noexcept;
    static const uint8_t* CategoryRangeValues() noexcept;
    // Sorted by `from`.
    static const CasePair* LowerPairs() noexcept;
    static const CasePair* UpperPairs() noexcept;
    // The zero of every run of ten decimal digits, ascending.
    static const uint16_t* DigitBlocks() noexcept;
    static const CodeRange* LetterOrDigitRanges() noexcept;
};

#pragma once
// The two character facts the regular-expression engine needs of one UTF-16 unit: its
// general category number (0 Lu, 1 Ll, 2 Lt, 3 Lm, 4 Lo, 5 Mn, 6 Mc, 7 Me, 8 Nd, 9 Nl,
// 10 No, 11 Zs, 12 Zl, 13 Zp, 14 Cc, 15 Cf, 16 Cs, 17 Co, 18 Pc, 19 Pd, 20 Ps, 21 Pe,
// 22 Pi, 23 Pf, 24 Po, 25 Sm, 26 Sc, 27 Sk, 28 So, 29 Cn) and its simple lower-case image.
// No culture and no surrogate pairing: every unit is classified on its own. The engine
// reaches the character tables only through these two calls, so the tables behind them
// can be exchanged without touching the parser or the matcher.

#include <cstddef>
#include <cstdint>

namespace DotNet::RegexUnicodeTables {
extern const uint8_t kLatin1Categories[256];
}

namespace DotNet::RegexUnicode {

uint8_t GetCategoryOutsideLatin1(char16_t unit);
char16_t ToLowerOutsideAscii(char16_t unit);

inline uint8_t GetCategory(char16_t unit) {
    return unit < 256 ? RegexUnicodeTables::kLatin1Categories[unit] : GetCategoryOutsideLatin1(unit);
}

inline char16_t ToLower(char16_t unit) {
    if (unit < 128) return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
    return ToLowerOutsideAscii(unit);
}

// Letters (Lu, Ll, Lt, Lm, Lo), non-spacing marks, decimal digits and connector
// punctuation, plus the two zero-width joiners: the engine's word characters for names,
// escapes and word boundaries.
inline bool IsWordChar(char16_t unit) {
    constexpr uint32_t kWordMask = 262463;
    return ((kWordMask >> GetCategory(unit)) & 1) != 0 || unit == 0x200C || unit == 0x200D;
}

}  // namespace DotNet::RegexUnicode

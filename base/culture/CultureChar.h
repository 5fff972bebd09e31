#pragma once
// What the culture code asks of single UTF-16 code units: the general category (in the
// class library's numbering, 8 = decimal digit) and the simple case mappings, served by
// the base library's Unicode tables (`Char`).

#include <cstdint>

namespace CultureChar {

enum Category : uint8_t {
    UppercaseLetter = 0, LowercaseLetter, TitlecaseLetter, ModifierLetter, OtherLetter, NonSpacingMark,
    SpacingCombiningMark, EnclosingMark, DecimalDigitNumber, LetterNumber, OtherNumber, SpaceSeparator,
    LineSeparator, ParagraphSeparator, Control, Format, Surrogate, PrivateUse, ConnectorPunctuation,
    DashPunctuation, OpenPunctuation, ClosePunctuation, InitialQuotePunctuation, FinalQuotePunctuation,
    OtherPunctuation, MathSymbol, CurrencySymbol, ModifierSymbol, OtherSymbol, OtherNotAssigned
};

uint8_t GetUnicodeCategory(char16_t unit) noexcept;
char16_t ToLower(char16_t unit) noexcept;
char16_t ToUpper(char16_t unit) noexcept;

}  // namespace CultureChar

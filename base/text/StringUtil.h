#pragma once
// Small text helpers over UTF-16 shared by names, addresses and font lookups: the white
// space set of script strings, trimming, case-insensitive equality and splitting.

#include <string>
#include <string_view>
#include <vector>

namespace StringUtil {

// U+0009-000D, U+0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
bool IsWhiteSpace(char16_t unit) noexcept;

// The text without leading and trailing white space; an all-white text gives "".
std::u16string Trim(std::u16string_view text);

// Same length and every unit equal after folding up: 'a'-'z' arithmetically, units from
// 128 up through SwfCaseMapping::ToUpper. Other ASCII units compare as they are.
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept;

// The pieces between separators, in order. Empty pieces are kept and the piece after the
// last separator is always there, so a text without the separator gives one piece.
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator);

}  // namespace StringUtil

#pragma once
// Shift-JIS in its Windows code page 932 form: the Japanese text of movies made before
// SWF strings were Unicode, and ByteArray's multi-byte character set kind 7.
// All operations are safe on any number of threads at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ShiftJis {

// The double-byte character of (lead, trail), or 0 when either byte has no row or column
// or the cell is empty. User-defined rows F0-F9 are deliberately absent.
char16_t LookupPair(uint8_t lead, uint8_t trail);

// ASCII passes unchanged (0x5C stays a backslash), A1-DF are half-width katakana; a lead
// byte without a valid pair becomes U+FFFD and only the lead byte is consumed.
std::u16string Decode(const uint8_t* bytes, size_t length);

// Characters without a code become '?'; each half of a surrogate pair is looked up alone.
// Where the table holds a character twice, the first code in byte order is used.
std::string Encode(std::u16string_view text);

// Guess: every non-ASCII, non-katakana byte starts a valid pair, and at least one pair
// comes from rows 81-83 (kana, full-width symbols, digits and letters). Pure ASCII and
// text of kanji rows alone give false.
bool LooksLikeShiftJis(const uint8_t* bytes, size_t length);

}  // namespace ShiftJis

#pragma once
// Text of movies of SWF version 5 and below, whose strings carry no encoding: Shift-JIS
// when the bytes look like Japanese text, else Windows-1252. The AVM1 interpreter uses
// the same rule for the strings of such movies.

#include <cstddef>
#include <cstdint>
#include <string>

namespace SwfLegacyText {

// The caller guarantees that [offset, offset + count) lies inside bytes.
std::u16string Decode(const uint8_t* bytes, size_t offset, size_t count);
std::u16string DecodeWindows1252(const uint8_t* bytes, size_t offset, size_t count);
// Text already decoded by Decode stays as it is.
inline std::u16string Redecode(const std::u16string& text) {
    return text;
}

}  // namespace SwfLegacyText

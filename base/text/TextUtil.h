#pragma once
// Two small text helpers shared across the program.

#include <cstddef>
#include <string>
#include <string_view>

namespace TextUtil {

// The one white-space set of the program (also trimmed by the decimal conversions):
// 9-13, 32, 133, 160, 5760, 8192-8202, 8232, 8233, 8239, 8287 and 12288. Not U+200B
// and not U+FEFF.
constexpr bool IsWhiteSpace(char16_t unit) noexcept
{
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
           (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
           unit == 0x205F || unit == 0x3000;
}

// True when every unit is white space; an empty text is blank. An optional text
// argument that is blank counts as absent.
bool IsBlank(const char16_t* text, size_t length) noexcept;
inline bool IsBlank(std::u16string_view text) noexcept { return IsBlank(text.data(), text.size()); }

// Only the bytes 'A'-'Z' change; bytes of 128 and above (UTF-8 sequences) stay as they
// are. The argument's storage becomes the result.
std::string ToLowerAscii(std::string text);

}  // namespace TextUtil

#include "base/culture/CultureChar.h"

#include "base/text/UnicodeTables.h"

namespace CultureChar {

uint8_t GetUnicodeCategory(char16_t unit) noexcept { return Char::GetUnicodeCategory(unit); }

char16_t ToLower(char16_t unit) noexcept { return Char::ToLower(unit); }

char16_t ToUpper(char16_t unit) noexcept { return Char::ToUpper(unit); }

}  // namespace CultureChar

#include "base/regex/RegexUnicode.h"

#include "base/text/UnicodeTables.h"

namespace DotNet::RegexUnicodeTables {

// Categories of U+0000..U+00FF, the units patterns and texts meet most; a test keeps
// them equal to the character tables.
extern const uint8_t kLatin1Categories[256] = {
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
    11, 24, 24, 24, 26, 24, 24, 24, 20, 21, 24, 25, 24, 19, 24, 24, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 24, 24, 25, 25, 25, 24,
    24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 24, 21, 27, 18,
    27, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 20, 25, 21, 25, 14,
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
    11, 24, 26, 26, 26, 26, 28, 24, 27, 28, 4, 22, 25, 15, 28, 27, 28, 25, 10, 10, 27, 1, 24, 24, 27, 10, 4, 23, 10, 10, 10, 24,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 0, 0, 0, 0, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 25, 1, 1, 1, 1, 1, 1, 1, 1,
};

}  // namespace DotNet::RegexUnicodeTables

namespace DotNet::RegexUnicode {

uint8_t GetCategoryOutsideLatin1(char16_t unit) { return Char::GetUnicodeCategory(unit); }

char16_t ToLowerOutsideAscii(char16_t unit) { return Char::ToLower(unit); }

}  // namespace DotNet::RegexUnicode

#include "base/regex/RegexUnicode.h"

#include <algorithm>

namespace DotNet::RegexUnicodeTables {
extern const uint16_t kCategoryStarts[];
extern const uint8_t kCategoryValues[];
extern const size_t kCategoryCount;
extern const uint16_t kLowerFrom[];
extern const uint16_t kLowerTo[];
extern const size_t kLowerCount;
}  // namespace DotNet::RegexUnicodeTables

namespace DotNet::RegexUnicode {

using namespace RegexUnicodeTables;

uint8_t GetCategoryOutsideLatin1(char16_t unit) {
    // The first run starts at 0, so the run before the first larger start always exists.
    const uint16_t* end = kCategoryStarts + kCategoryCount;
    const uint16_t* next = std::upper_bound(kCategoryStarts, end, uint16_t(unit));
    return kCategoryValues[(next - kCategoryStarts) - 1];
}

char16_t ToLowerOutsideAscii(char16_t unit) {
    const uint16_t* end = kLowerFrom + kLowerCount;
    const uint16_t* found = std::lower_bound(kLowerFrom, end, uint16_t(unit));
    if (found != end && *found == unit) return char16_t(kLowerTo[found - kLowerFrom]);
    return unit;
}

}  // namespace DotNet::RegexUnicode

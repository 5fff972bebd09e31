#pragma once
// The names "\p{...}" accepts: general categories (first) and Unicode blocks.

#include <string_view>

#include "base/regex/CharClass.h"

namespace DotNet::RegexProperties {

// Adds the named property to the class; false when the name is unknown.
bool Add(CharClass& target, std::u16string_view name, bool negated, bool caseInsensitive);

}  // namespace DotNet::RegexProperties

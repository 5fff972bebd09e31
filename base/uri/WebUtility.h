#pragma once
// Decoding of HTML character references, as the HTML text of text fields needs it.

#include <optional>
#include <string>
#include <string_view>

namespace WebUtility {

// Named references of HTML 4.01 (and "apos"), case-sensitive, and numeric ones in
// decimal or hexadecimal. An unknown name stays as written; a numeric reference that
// names no character leaves its "&" as text.
std::u16string HtmlDecode(std::u16string_view text);

}  // namespace WebUtility

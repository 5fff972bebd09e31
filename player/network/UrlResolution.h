#pragma once
// Turning the addresses that movies write into absolute addresses, and the small text
// helpers that address handling shares.

#include <string>
#include <string_view>

class Uri;

namespace Core {

// The private base that normalises relative paths when no base can be used.
inline constexpr std::u16string_view RelativeBaseUrl = u"vorbelin-relative:///";

// The address's absolute text without its fragment; file URIs lose the host "localhost".
std::u16string CanonicalUriText(const Uri& uri);

// Expands "app:" and "app-storage:" addresses with the process's application folder
// addresses; false when the address is neither or its folder address is unset.
bool MapAppUrl(std::u16string_view address, std::u16string& mapped);

// Sets the process-wide application folder and storage addresses (any thread).
void SetApplicationFolders(std::u16string folder, std::u16string storage);

// White space, trimming and case-insensitive equality are StringUtil's.
namespace UrlText {
// ASCII-only case folding comparisons of address parts.
bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) noexcept;
// Cut before the first "?" or "#".
std::u16string_view CutQueryAndFragment(std::u16string_view text) noexcept;
}  // namespace UrlText

}  // namespace Core

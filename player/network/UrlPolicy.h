#pragma once
// Judging answers by their address and first bytes: a web page served where a file was
// asked for (archives and dead hosts answer missing files with an HTML page and status
// 200), and a server script whose source came back instead of its output.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace UrlPolicy {

// The address's extension: the text after the last "." that follows the last "/" or
// "\", cut at the first "?" or "#", with A-Z lowered. Empty when there is none.
std::string ExtensionOf(std::string_view address);

// True only for addresses of file kinds that are never HTML (swf, png, mp3, ...) whose
// body starts with "<" after a byte-order mark and blanks, or that came as text/html
// without a known binary signature.
bool LooksLikeWebPage(std::string_view address, std::span<const uint8_t> body, std::u16string_view contentType);

// True when the path ends in php, php3, php4, php5 or phtml and the body holds "<?="
// or "<?php" (php in any case).
bool IsServerScriptPath(std::string_view address, std::span<const uint8_t> body);

// True when the address's extension is php, php3, php4, php5 or phtml.
bool HasServerScriptExtension(std::u16string_view address);

// True for an http or https address served by an advertising network that no longer
// answers (its host or a parent domain is on the dead list). Asking such a host only
// costs a long time-out.
bool IsDeadAdNetwork(std::u16string_view address);

}  // namespace UrlPolicy

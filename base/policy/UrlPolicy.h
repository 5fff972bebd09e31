#pragma once
// Decisions about movie requests made from the address and the answer's first bytes
// alone: requests to dead advertising networks (answered at once), server scripts that
// the player answers itself, error web pages served where a file was asked for, and
// which dead links the web archive may be asked for, under which address.
//
// Pure functions of their arguments and of one process-wide setting (dead links), which
// any thread may read. Addresses are UTF-16, as the script machines hand them over;
// "lower-cased" always means A-Z only. A body is a pointer and a length; a null pointer
// means there is no body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace UrlPolicy {

// The library setting behind the dead-links flag (integer, on by default).
inline constexpr const char* DeadLinksSettingKey = "Vorbelin.Library.DeadLinks";

struct HostAndPath {
    // Empty unless the address is http(s) and a path, query or fragment follows the host.
    std::u16string host;
    // Where the path (or query or fragment) begins.
    std::optional<size_t> pathStart;
};

// Takes an address lower-cased by the caller; user info and port are dropped (a
// bracketed address keeps its port-like colons).
HostAndPath GetHost(std::u16string_view loweredUrl);
// Lower-case extension of the last path segment, without query and fragment; empty when
// none. An address without a path gives the last label of its host.
std::u16string GetExtension(std::u16string_view url);
bool HasArchivableExtension(std::u16string_view path);
// File names of advertising and portal APIs that no archive should be asked for.
bool IsAdApiFile(std::u16string_view loweredPath);
bool IsDeadAdNetwork(std::u16string_view url);
// The address names a PHP page (php, php3, php4, php5, phtml).
bool IsServerScriptPath(std::u16string_view url);
// A PHP address whose body holds "<?=" or "<?php" (any case): the page's own source,
// not its output.
bool IsServerScriptSource(std::u16string_view url, const uint8_t* body, size_t length);
// An address of a binary file kind whose answer is HTML: markup, or text/html without a
// known file signature.
bool LooksLikeWebPage(std::u16string_view url, const uint8_t* body, size_t length, std::u16string_view contentType);
bool IsMarkupInsteadOfAsset(std::u16string_view url, const uint8_t* body, size_t length);
// The web archive's raw 2012 capture of a GET of a file on an ordinary domain, while the
// dead-links flag is on; UTF-8.
std::optional<std::string> ArchiveFallbackUrl(std::u16string_view url, std::u16string_view method);

// The process-wide dead-links flag: written by the library's settings (at start-up and
// by its switch), read by the request queue. On until set.
void SetDeadLinksEnabled(bool enabled) noexcept;
bool DeadLinksEnabled() noexcept;

}  // namespace UrlPolicy

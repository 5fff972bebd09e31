// Addresses as movies write them: a base and an address separated by a newline (the
// rest after a second newline is a site-path probe). Resolution must never fail, and a
// parsed web address with a proper host name must print a text that parses back to the
// same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text/Utf.h"
#include "base/uri/Uri.h"
#include "player/network/GameFiles.h"
#include "player/network/UrlResolution.h"
#include "player/runtime/SwfRuntime.h"

namespace {

void CheckStable(const std::u16string& text) {
    Uri uri;
    if (!Uri::TryCreate(text, UriKind::Absolute, uri)) return;
    const std::u16string printed = uri.GetAbsoluteUri();
    (void)uri.GetLocalPath();
    (void)Core::CanonicalUriText(uri);
    const std::u16string& scheme = uri.GetScheme();
    // Other schemes may print a host or path that reads differently (a "//" path, say).
    if (scheme != u"http" && scheme != u"https") return;
    const std::u16string& host = uri.GetHost();
    if (Uri::CheckHostName(host) == UriHostNameType::Unknown) return;
    // A host with a bare ":" (an unbracketed IPv6 form) reads back with a port.
    if (!host.starts_with(u'[') && host.find(u':') != std::u16string::npos) return;
    Uri again;
    if (!Uri::TryCreate(printed, UriKind::Absolute, again) || again.GetAbsoluteUri() != printed) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\n');
    const std::string_view base = first == std::string_view::npos ? std::string_view() : input.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? input : input.substr(first + 1);
    const size_t second = rest.find('\n');
    const std::string_view probe = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    if (second != std::string_view::npos) rest = rest.substr(0, second);

    const std::u16string base16 = Utf8ToUtf16Lenient(reinterpret_cast<const uint8_t*>(base.data()), base.size());
    const std::u16string address16 = Utf8ToUtf16Lenient(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    const std::u16string resolved = Core::SwfRuntime::ResolveUrl(base16, address16);
    CheckStable(resolved);
    CheckStable(address16);
    Uri baseUri;
    Uri combined;
    if (Uri::TryCreate(base16, UriKind::Absolute, baseUri) && Uri::TryCreate(baseUri, address16, combined)) {
        CheckStable(combined.GetAbsoluteUri());
    }
    (void)Uri::UnescapeDataString(address16);

    // A site path never climbs or carries a separator inside a segment.
    const std::string site = Core::Storage::UrlToSitePath(std::string(probe.empty() ? rest : probe));
    if (!site.empty()) {
        const std::string wrapped = "/" + site + "/";
        if (wrapped.find("/../") != std::string::npos || wrapped.find("/./") != std::string::npos ||
            wrapped.find('\\') != std::string::npos || wrapped.find('\0') != std::string::npos) {
            abort();
        }
    }
    (void)Core::SiteRelativePath(std::string(base), std::string(rest));
    return 0;
}

// The URI parser, resolution, escaping and HTML references on arbitrary text: a base and
// a reference separated by a newline, read as UTF-8 (or as UTF-16 when the first byte is
// odd, so lone surrogates get in). Nothing may crash or throw except where the contract
// says so, and the canonical text of an ordinary web address must parse back to itself.

#include "base/uri/Uri.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "base/uri/WebUtility.h"

namespace {

bool HasLoneSurrogate(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

bool IsWebScheme(std::u16string_view scheme) {
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"ws" || scheme == u"wss";
}

void Exercise(const Uri& uri) {
    if (!uri.IsAbsoluteUri()) return;
    const std::u16string printed = uri.GetAbsoluteUri();
    (void)uri.GetDnsSafeHost();
    (void)uri.GetAuthority();
    (void)uri.GetAbsolutePath();
    (void)uri.GetLocalPath();
    (void)uri.IsUnc();
    // A mailto address keeps its user and host out of the authority, so only its scheme
    // part is a prefix of the whole text.
    const int lastPart = uri.GetScheme() == u"mailto" ? 0 : 3;
    for (int part = 0; part <= lastPart; ++part) {
        const std::u16string left = uri.GetLeftPart(static_cast<UriPartial>(part));
        if (!std::u16string_view(printed).starts_with(left)) std::abort();
    }
    try {
        (void)UriBuilder(uri).GetUri();
    } catch (const UriFormatException&) {
        // The builder's text need not form an address (a host it cannot write, say).
    }
    // A host with a bare ":" (an unbracketed IPv6 form) reads back with a port.
    const std::u16string& host = uri.GetHost();
    const bool plainHost = Uri::CheckHostName(host) != UriHostNameType::Unknown &&
                           (host.starts_with(u'[') || host.find(u':') == std::u16string::npos);
    if (IsWebScheme(uri.GetScheme()) && plainHost) {
        Uri again;
        if (!Uri::TryCreate(printed, UriKind::Absolute, again) || again.GetAbsoluteUri() != printed) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool wide = (data[0] & 1) != 0;
    std::u16string text;
    if (wide) {
        for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    } else {
        text = Utf8ToUtf16Lenient(data + 1, size - 1);
    }
    const size_t newline = text.find(u'\n');
    const std::u16string_view baseText = std::u16string_view(text).substr(0, newline);
    const std::u16string_view reference =
        newline == std::u16string::npos ? std::u16string_view() : std::u16string_view(text).substr(newline + 1);

    Uri base;
    const bool absolute = Uri::TryCreate(baseText, UriKind::Absolute, base);
    Uri either;
    if (!Uri::TryCreate(baseText, UriKind::RelativeOrAbsolute, either) || either.IsAbsoluteUri() != absolute) {
        std::abort();
    }
    if (absolute) Exercise(base);
    Uri resolved;
    if (Uri::TryCreate(base, reference, resolved)) {
        if (!absolute || !resolved.IsAbsoluteUri()) std::abort();
        Exercise(resolved);
    }

    const std::u16string escaped = Uri::EscapeDataString(text);
    if (!HasLoneSurrogate(text) && Uri::UnescapeDataString(escaped) != text) std::abort();
    if (Uri::UnescapeDataString(text).size() > text.size()) std::abort();
    if (WebUtility::HtmlDecode(text).size() > text.size()) std::abort();
    return 0;
}

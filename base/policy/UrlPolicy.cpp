#include "base/policy/UrlPolicy.h"

#include <array>
#include <atomic>
#include <cstring>

#include "base/policy/HostName.h"
#include "base/text/Utf.h"

namespace UrlPolicy {

namespace {

// ---- configuration ----

constexpr std::array<std::u16string_view, 27> ArchivableExtensions = {
    u"swf", u"xml", u"txt", u"json", u"csv", u"dat", u"bin", u"zip", u"lvl", u"map", u"png", u"jpg", u"jpeg", u"gif",
    u"bmp", u"mp3", u"wav", u"m4a",  u"aac", u"ogg", u"flv", u"f4v", u"mp4", u"m4v", u"ttf", u"otf", u"css",
};

constexpr std::array<std::u16string_view, 19> BinaryAssetExtensions = {
    u"swf", u"spl", u"png", u"jpg", u"jpeg", u"gif", u"bmp", u"mp3", u"wav", u"m4a",
    u"aac", u"ogg", u"flv", u"f4v", u"mp4",  u"m4v", u"zip", u"ttf", u"otf",
};

constexpr std::array<std::u16string_view, 5> ServerPageExtensions = {u"php", u"php3", u"php4", u"php5", u"phtml"};

// The archive's own domain first, then game portals and the interfaces of game services
// and game advertising: their files are either still served or never worth a capture.
constexpr std::array<std::u16string_view, 9> ArchiveExclusions = {
    u"archive.org",        u"kongregate.com", u"newgrounds.com", u"armorgames.com", u"miniclip.com",
    u"addictinggames.com", u"mochimedia.com", u"playtomic.com",  u"heyzap.com",
};

constexpr std::u16string_view DeadAdNetworkDomain = u"mochiads.com";

constexpr std::array<std::u16string_view, 2> DeadAdHosts = {u"server.cpmstar.com", u"api.gamejacket.com"};

struct DeadAdPath {
    std::u16string_view domain;
    std::u16string_view prefix;
};

// Ad paths of portals whose other paths still serve games.
constexpr std::array<DeadAdPath, 3> DeadAdPaths = {{
    {u"armorgames.com", u"/cpm/"},
    {u"flashgamelicense.com", u"/cpm/"},
    {u"flashgamelicense.com", u"/fgads/"},
}};

// The capture closest to 2012, served raw as it was archived.
constexpr const char* ArchiveReplayPrefix = "https://web.archive.org/web/2012id_/";

std::atomic<bool> deadLinksFlag{true};

// ---- helpers ----

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

std::u16string Lowered(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = Lower(c);
    return out;
}

template <size_t N>
bool IsIn(const std::array<std::u16string_view, N>& list, std::u16string_view value) {
    for (std::u16string_view entry : list) {
        if (entry == value) return true;
    }
    return false;
}

bool StartsWithBytes(const uint8_t* body, size_t length, size_t offset, std::string_view prefix) {
    return offset <= length && length - offset >= prefix.size() &&
           std::memcmp(body + offset, prefix.data(), prefix.size()) == 0;
}

bool HasFileSignature(const uint8_t* body, size_t length) {
    static constexpr std::array<std::string_view, 12> prefixes = {
        "FWS", "CWS", "ZWS", "GIF8", "BM", "ID3", "RIFF", "OggS", "FLV", "PK", "OTTO", "true",
    };
    for (std::string_view prefix : prefixes) {
        if (StartsWithBytes(body, length, 0, prefix)) return true;
    }
    if (StartsWithBytes(body, length, 0, std::string_view("\x89PNG", 4))) return true;
    if (StartsWithBytes(body, length, 0, std::string_view("\x00\x01\x00\x00", 4))) return true;  // TrueType
    if (length >= 2 && body[0] == 0xFF && body[1] == 0xD8) return true;                          // JPEG
    if (length >= 2 && body[0] == 0xFF && body[1] >= 0xE0) return true;                          // MPEG audio sync
    return length >= 8 && StartsWithBytes(body, length, 4, "ftyp");
}

}  // namespace

// ---- the dead-links flag ----

void SetDeadLinksEnabled(bool enabled) noexcept {
    deadLinksFlag.store(enabled, std::memory_order_relaxed);
}

bool DeadLinksEnabled() noexcept {
    return deadLinksFlag.load(std::memory_order_relaxed);
}

// ---- address parts ----

HostAndPath GetHost(std::u16string_view loweredUrl) {
    size_t authority = 0;
    if (loweredUrl.starts_with(u"http://")) {
        authority = 7;
    } else if (loweredUrl.starts_with(u"https://")) {
        authority = 8;
    } else {
        return {};
    }
    const size_t pathStart = loweredUrl.find_first_of(u"/?#", authority);
    if (pathStart == std::u16string_view::npos) return {};
    std::u16string_view host = loweredUrl.substr(authority, pathStart - authority);
    const size_t at = host.rfind(u'@');
    if (at != std::u16string_view::npos) host.remove_prefix(at + 1);
    if (!host.starts_with(u'[')) host = host.substr(0, host.find(u':'));
    return {std::u16string(host), pathStart};
}

std::u16string GetExtension(std::u16string_view url) {
    const std::u16string lowered = Lowered(url.substr(0, url.find_first_of(u"?#")));
    const size_t slash = lowered.find_last_of(u"/\\");
    const size_t dot = lowered.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return std::u16string();
    return lowered.substr(dot + 1);
}

bool HasArchivableExtension(std::u16string_view path) {
    const size_t slash = path.rfind(u'/');
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return false;
    return IsIn(ArchivableExtensions, Lowered(path.substr(dot + 1)));
}

bool IsAdApiFile(std::u16string_view loweredPath) {
    const size_t slash = loweredPath.rfind(u'/');
    const std::u16string_view name = slash == std::u16string_view::npos ? loweredPath : loweredPath.substr(slash + 1);
    return name.starts_with(u"api_") || name.find(u"mochiad") != std::u16string_view::npos ||
           name.find(u"preloader_api") != std::u16string_view::npos;
}

// ---- requests answered without the network ----

bool IsDeadAdNetwork(std::u16string_view url) {
    const std::u16string lowered = Lowered(url);
    const HostAndPath parts = GetHost(lowered);
    std::optional<std::u16string> domain;
    if (!parts.host.empty()) domain = HostName::RegistrableDomain(parts.host);
    if (domain == DeadAdNetworkDomain) return true;
    if (IsIn(DeadAdHosts, parts.host)) return true;
    if (!domain || !parts.pathStart || *parts.pathStart >= lowered.size()) return false;
    const std::u16string_view path = std::u16string_view(lowered).substr(*parts.pathStart);
    for (const DeadAdPath& entry : DeadAdPaths) {
        if (*domain == entry.domain && path.starts_with(entry.prefix)) return true;
    }
    return false;
}

bool IsServerScriptPath(std::u16string_view url) {
    return IsIn(ServerPageExtensions, GetExtension(url));
}

bool IsServerScriptSource(std::u16string_view url, const uint8_t* body, size_t length) {
    if (!body || !IsServerScriptPath(url)) return false;
    for (size_t i = 0; i + 2 < length; ++i) {
        if (body[i] != '<' || body[i + 1] != '?') continue;
        if (body[i + 2] == '=') return true;
        if (i + 4 < length && (body[i + 2] | 0x20) == 'p' && (body[i + 3] | 0x20) == 'h' &&
            (body[i + 4] | 0x20) == 'p') {
            return true;
        }
    }
    return false;
}

// ---- answers that are web pages ----

bool IsMarkupInsteadOfAsset(std::u16string_view url, const uint8_t* body, size_t length) {
    if (!body || !IsIn(BinaryAssetExtensions, GetExtension(url))) return false;
    size_t at = 0;
    if (length >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) at = 3;
    while (at < length && (body[at] == 9 || body[at] == 10 || body[at] == 13 || body[at] == 32)) ++at;
    return at < length && body[at] == '<';
}

bool LooksLikeWebPage(std::u16string_view url, const uint8_t* body, size_t length, std::u16string_view contentType) {
    if (IsMarkupInsteadOfAsset(url, body, length)) return true;
    if (!body || length < 4) return false;
    if (!Lowered(contentType).starts_with(u"text/html")) return false;
    if (!IsIn(BinaryAssetExtensions, GetExtension(url))) return false;
    return !HasFileSignature(body, length);
}

// ---- the web archive ----

std::optional<std::string> ArchiveFallbackUrl(std::u16string_view url, std::u16string_view method) {
    if (!DeadLinksEnabled() || Lowered(method) != u"get") return std::nullopt;
    const HostAndPath parts = GetHost(Lowered(url));
    const std::u16string& host = parts.host;
    if (host.empty() || host == u"localhost" || host.find(u'.') == std::u16string::npos) return std::nullopt;
    if (host.size() > 6 && host.ends_with(u".local")) return std::nullopt;
    if (host.find_first_not_of(u"0123456789.") == std::u16string::npos) return std::nullopt;
    if (host.starts_with(u'[')) return std::nullopt;
    const std::optional<std::u16string> domain = HostName::RegistrableDomain(host);
    if (!domain || HostName::IsServiceDomain(*domain) || IsIn(ArchiveExclusions, *domain)) return std::nullopt;

    const size_t pathStart = *parts.pathStart;
    const std::u16string_view cut = url.substr(0, url.find_first_of(u"?#", pathStart));
    const std::u16string_view path = cut.substr(pathStart);
    if (!HasArchivableExtension(path) || IsAdApiFile(Lowered(path))) return std::nullopt;
    return ArchiveReplayPrefix + Utf16ToUtf8(cut);
}

}  // namespace UrlPolicy

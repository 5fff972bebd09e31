#include "player/network/UrlPolicy.h"

#include <array>
#include <cstring>

#include "base/text/Utf.h"
#include "player/network/Uri.h"

namespace UrlPolicy {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(std::span<const uint8_t> body, size_t offset, std::string_view prefix) {
    if (offset > body.size() || body.size() - offset < prefix.size()) return false;
    return std::memcmp(body.data() + offset, prefix.data(), prefix.size()) == 0;
}

bool HasBinarySignature(std::span<const uint8_t> body) {
    static constexpr std::array<std::string_view, 11> prefixes = {
        "FWS", "CWS", "ZWS", "GIF8", "BM", "ID3", "RIFF", "OggS", "FLV", "PK", "OTTO",
    };
    for (std::string_view p : prefixes) {
        if (StartsWith(body, 0, p)) return true;
    }
    if (StartsWith(body, 0, "true")) return true;
    static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G'};
    if (body.size() >= 4 && std::memcmp(body.data(), png, 4) == 0) return true;
    if (body.size() >= 2 && body[0] == 0xFF && body[1] == 0xD8) return true;         // JPEG
    if (body.size() >= 2 && body[0] == 0xFF && (body[1] & 0xE0) == 0xE0) return true;  // MPEG audio frame
    if (StartsWith(body, 4, "ftyp")) return true;
    static constexpr uint8_t trueType[] = {0x00, 0x01, 0x00, 0x00};
    if (body.size() >= 4 && std::memcmp(body.data(), trueType, 4) == 0) return true;
    return false;
}

bool IsFileKind(const std::string& extension) {
    static constexpr std::array<std::string_view, 19> kinds = {
        "swf", "spl", "png", "jpg", "jpeg", "gif", "bmp", "mp3", "wav", "m4a",
        "aac", "ogg", "flv", "f4v", "mp4", "m4v", "zip", "ttf", "otf",
    };
    for (std::string_view k : kinds) {
        if (extension == k) return true;
    }
    return false;
}

bool ContentTypeIsHtml(std::u16string_view contentType) {
    static constexpr std::string_view html = "text/html";
    if (contentType.size() < html.size()) return false;
    for (size_t i = 0; i < html.size(); ++i) {
        char16_t c = contentType[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(html[i])) return false;
    }
    return true;
}

}  // namespace

std::string ExtensionOf(std::string_view address) {
    const size_t cut = address.find_first_of("?#");
    std::string_view path = address.substr(0, cut);
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) c = Lower(c);
    return extension;
}

bool LooksLikeWebPage(std::string_view address, std::span<const uint8_t> body, std::u16string_view contentType) {
    if (!IsFileKind(ExtensionOf(address))) return false;
    size_t at = 0;
    if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) at = 3;
    while (at < body.size() && (body[at] == '\t' || body[at] == '\n' || body[at] == '\r' || body[at] == ' ')) ++at;
    if (at < body.size() && body[at] == '<') return true;
    return body.size() >= 4 && ContentTypeIsHtml(contentType) && !HasBinarySignature(body);
}

bool IsServerScriptPath(std::string_view address, std::span<const uint8_t> body) {
    const std::string extension = ExtensionOf(address);
    if (extension != "php" && extension != "php3" && extension != "php4" && extension != "php5" &&
        extension != "phtml") {
        return false;
    }
    for (size_t i = 0; i + 3 <= body.size(); ++i) {
        if (body[i] != '<' || body[i + 1] != '?') continue;
        if (body[i + 2] == '=') return true;
        if (i + 5 <= body.size() && Lower(static_cast<char>(body[i + 2])) == 'p' &&
            Lower(static_cast<char>(body[i + 3])) == 'h' && Lower(static_cast<char>(body[i + 4])) == 'p') {
            return true;
        }
    }
    return false;
}

bool HasServerScriptExtension(std::u16string_view address) {
    const std::string extension = ExtensionOf(Utf16ToUtf8(address));
    return extension == "php" || extension == "php3" || extension == "php4" || extension == "php5" ||
           extension == "phtml";
}

namespace {

// Shut-down ad and ad-tracking services that Flash games called at start-up.
constexpr std::array<std::u16string_view, 6> DeadAdHosts = {
    u"mochiads.com", u"mochibot.com", u"mochimedia.com", u"mochiland.com", u"gamejacket.com", u"playtomic.com",
};

}  // namespace

bool IsDeadAdNetwork(std::u16string_view address) {
    std::u16string lowered(address);
    for (char16_t& c : lowered) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    Uri uri;
    if (!Uri::TryCreate(lowered, uri)) return false;
    if (uri.GetScheme() != u"http" && uri.GetScheme() != u"https") return false;
    const std::u16string& host = uri.GetHost();
    if (host.empty()) return false;
    for (std::u16string_view dead : DeadAdHosts) {
        if (host == dead) return true;
        if (host.size() > dead.size() && host.compare(host.size() - dead.size(), dead.size(), dead) == 0 &&
            host[host.size() - dead.size() - 1] == u'.') {
            return true;
        }
    }
    return false;
}

}  // namespace UrlPolicy

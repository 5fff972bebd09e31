#include "base/uri/Uri.h"

#include <optional>
#include <vector>

#include "base/core/Exception.h"

namespace {

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsHex(char16_t c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool IsSlash(char16_t c) {
    return c == u'/' || c == u'\\';
}

int HexValue(char16_t c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

std::u16string LowerAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = LowerAscii(c);
    return out;
}

bool IsUriWhiteSpace(char16_t c) {
    return c <= 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string_view Trim(std::u16string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsUriWhiteSpace(text[first])) ++first;
    while (last > first && IsUriWhiteSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool IsUnreservedByte(uint32_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
           b == '_' || b == '~';
}

void AppendEscapedByte(std::u16string& out, uint32_t byte) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    out.push_back(u'%');
    out.push_back(digits[(byte >> 4) & 15]);
    out.push_back(digits[byte & 15]);
}

// The code point at text[i] (a valid pair is one, a lone surrogate U+FFFD); advances i
// past the units it used, less one (the caller's loop adds it).
uint32_t CodePointAt(std::u16string_view text, size_t& i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
        return 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (static_cast<uint32_t>(text[i]) - 0xDC00);
    }
    if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
    return c;
}

void AppendPercentEncoded(std::u16string& out, uint32_t cp) {
    if (cp < 0x80) {
        AppendEscapedByte(out, cp);
    } else if (cp < 0x800) {
        AppendEscapedByte(out, 0xC0 | (cp >> 6));
        AppendEscapedByte(out, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        AppendEscapedByte(out, 0xE0 | (cp >> 12));
        AppendEscapedByte(out, 0x80 | ((cp >> 6) & 0x3F));
        AppendEscapedByte(out, 0x80 | (cp & 0x3F));
    } else {
        AppendEscapedByte(out, 0xF0 | (cp >> 18));
        AppendEscapedByte(out, 0x80 | ((cp >> 12) & 0x3F));
        AppendEscapedByte(out, 0x80 | ((cp >> 6) & 0x3F));
        AppendEscapedByte(out, 0x80 | (cp & 0x3F));
    }
}

bool IsEncodedPrintable(char16_t c) {
    switch (c) {
        case u'"':
        case u'`':
        case u'<':
        case u'>':
        case u'^':
        case u'{':
        case u'|':
        case u'}':
            return true;
        default:
            return false;
    }
}

// Escaping of one component. Existing escapes stay (in their own letter case) unless they
// name an unreserved character, which is decoded; a stray "%" becomes "%25".
std::u16string EscapeComponent(std::u16string_view text, bool backslashIsSlash) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'%') {
            if (i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
                const uint32_t byte = static_cast<uint32_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                if (IsUnreservedByte(byte)) {
                    out.push_back(static_cast<char16_t>(byte));
                } else {
                    out.append(text.substr(i, 3));
                }
                i += 2;
            } else {
                out.append(u"%25");
            }
        } else if (c == u'\\') {
            if (backslashIsSlash) {
                out.push_back(u'/');
            } else {
                out.append(u"%5C");
            }
        } else if (c >= 33 && c <= 126 && !IsEncodedPrintable(c)) {
            out.push_back(c);
        } else {
            AppendPercentEncoded(out, CodePointAt(text, i));
        }
    }
    return out;
}

// RFC 3986, section 5.2.4.
std::u16string RemoveDotSegments(std::u16string_view path) {
    std::u16string input(path);
    std::u16string output;
    size_t at = 0;
    auto rest = [&] { return std::u16string_view(input).substr(at); };
    auto cutLastSegment = [&] {
        const size_t slash = output.rfind(u'/');
        output.erase(slash == std::u16string::npos ? 0 : slash);
    };
    while (at < input.size()) {
        const std::u16string_view r = rest();
        if (r.starts_with(u"../")) {
            at += 3;
        } else if (r.starts_with(u"./")) {
            at += 2;
        } else if (r.starts_with(u"/./")) {
            at += 2;
        } else if (r == u"/.") {
            input.replace(at, 2, u"/");
        } else if (r.starts_with(u"/../")) {
            at += 3;
            cutLastSegment();
        } else if (r == u"/..") {
            input.replace(at, 3, u"/");
            cutLastSegment();
        } else if (r == u"." || r == u"..") {
            at = input.size();
        } else {
            size_t end = input.find(u'/', at + (input[at] == u'/' ? 1 : 0));
            if (end == std::u16string::npos) end = input.size();
            output.append(input, at, end - at);
            at = end;
        }
    }
    return output;
}

bool RequiresAuthority(std::u16string_view scheme) {
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"ws" || scheme == u"wss";
}

bool UsesBackslashRule(std::u16string_view scheme) {
    return scheme == u"file" || RequiresAuthority(scheme);
}

bool RemovesDotSegments(std::u16string_view scheme) {
    return RequiresAuthority(scheme) || scheme == u"file" || scheme == u"gopher" || scheme == u"nntp" ||
           scheme == u"news" || scheme == u"net.tcp" || scheme == u"net.pipe" || scheme == u"ldap";
}

bool IsIPv4(std::u16string_view text) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t digits = 0;
        int value = 0;
        while (i < text.size() && IsDigit(text[i]) && digits < 4) {
            value = value * 10 + (text[i] - u'0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        if (text[i] != u'.' || parts == 4) return false;
        ++i;
    }
}

bool IsIPv6(std::u16string_view text) {
    const size_t n = text.size();
    if (n == 0) return false;
    size_t i = 0;
    int groups = 0;
    bool compressed = false;
    if (text.starts_with(u"::")) {
        compressed = true;
        i = 2;
        if (i == n) return true;
    } else if (text[0] == u':') {
        return false;
    }
    while (i < n) {
        const size_t start = i;
        while (i < n && IsHex(text[i])) ++i;
        if (i < n && text[i] == u'.') {
            // An IPv4 address ends the text and stands for two groups.
            if (!IsIPv4(text.substr(start))) return false;
            groups += 2;
            break;
        }
        const size_t length = i - start;
        if (length == 0 || length > 4) return false;
        ++groups;
        if (i == n) break;
        if (text[i] != u':') return false;
        ++i;
        if (i == n) return false;  // a single trailing ":"
        if (text[i] == u':') {
            if (compressed) return false;
            compressed = true;
            ++i;
        }
    }
    return compressed ? groups < 8 : groups == 8;
}

bool IsForbiddenHostUnit(char16_t c) {
    if (c <= 32) return true;
    switch (c) {
        case u'"':
        case u'`':
        case u'%':
        case u'<':
        case u'>':
        case u'\\':
        case u'^':
        case u'{':
        case u'|':
        case u'}':
            return true;
        default:
            return false;
    }
}

}  // namespace

// The absolute parse and the reference resolution, kept in one place with access to Uri.
class UriParser {
public:
    enum class FilePath { No, Yes, Invalid };

    // A Windows drive or UNC path as a file URI.
    static FilePath ParseFilePath(std::u16string_view p, Uri& u) {
        std::u16string path;
        std::u16string host;
        bool unc = false;
        if (p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == u':' && (p.size() == 2 || IsSlash(p[2]))) {
            path = u"/" + std::u16string(p);
        } else if (p.starts_with(u"\\\\")) {
            const size_t end = p.find_first_of(u"\\/", 2);
            const std::u16string_view name = p.substr(2, end == std::u16string_view::npos ? p.npos : end - 2);
            if (name.empty()) return FilePath::Invalid;
            host = LowerAscii(name);
            path = end == std::u16string_view::npos ? std::u16string(u"/") : std::u16string(p.substr(end));
            unc = true;
        } else {
            return FilePath::No;
        }
        std::u16string escaped;
        for (char16_t c : EscapeComponent(path, true)) {
            if (c == u'#') {
                escaped += u"%23";
            } else if (c == u'?') {
                escaped += u"%3F";
            } else {
                escaped.push_back(c);
            }
        }
        escaped = RemoveDotSegments(escaped);
        if (escaped.empty()) escaped = u"/";
        Uri r;
        r.absolute = true;
        r.scheme = u"file";
        r.hasAuthority = true;
        r.host = std::move(host);
        r.unc = unc;
        r.path = std::move(escaped);
        u = std::move(r);
        return FilePath::Yes;
    }

    static bool ParseAbsolute(std::u16string_view t, Uri& out) {
        Uri u;
        switch (ParseFilePath(t, u)) {
            case FilePath::Yes:
                out = std::move(u);
                return true;
            case FilePath::Invalid:
                return false;
            case FilePath::No:
                break;
        }
        const size_t colon = t.find(u':');
        if (colon == std::u16string_view::npos || colon < 2 || !IsAsciiLetter(t[0])) return false;
        for (size_t i = 1; i < colon; ++i) {
            const char16_t c = t[i];
            if (!IsAsciiLetter(c) && !IsDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
        }
        u.scheme = LowerAscii(t.substr(0, colon));
        std::u16string_view r = t.substr(colon + 1);
        const std::u16string& scheme = u.scheme;

        if (RequiresAuthority(scheme)) {
            size_t slashes = 0;
            while (slashes < r.size() && IsSlash(r[slashes])) ++slashes;
            if (slashes < 2) return false;
            r.remove_prefix(slashes);
            if (!ParseAuthority(r, u) || u.host.empty()) return false;
        } else if (scheme == u"file") {
            if (r.size() >= 2 && IsSlash(r[0]) && IsSlash(r[1])) {
                if (r.size() > 4 && IsSlash(r[2]) && IsSlash(r[3])) {
                    Uri share;
                    if (ParseFilePath(u"\\\\" + std::u16string(r.substr(4)), share) != FilePath::Yes) return false;
                    out = std::move(share);
                    return true;
                }
                r.remove_prefix(2);
                if (!ParseAuthority(r, u)) return false;
            } else if (r.size() >= 2 && IsAsciiLetter(r[0]) && r[1] == u':') {
                Uri drive;
                if (ParseFilePath(r, drive) != FilePath::Yes) return false;
                out = std::move(drive);
                return true;
            } else if (!ParseAuthority(r, u)) {
                return false;
            }
        } else if (scheme == u"mailto") {
            const size_t cut = r.find_first_of(u"?#");
            const std::u16string_view address = r.substr(0, cut);
            const size_t at = address.rfind(u'@');
            if (at != std::u16string_view::npos) u.userInfo = EscapeComponent(address.substr(0, at), false);
            u.host = LowerAscii(at == std::u16string_view::npos ? address : address.substr(at + 1));
            u.mailto = true;
            u.port = 25;
            r = cut == std::u16string_view::npos ? std::u16string_view() : r.substr(cut);
        } else if (r.starts_with(u"//")) {
            r.remove_prefix(2);
            if (!ParseAuthority(r, u)) return false;
        }

        if (!u.explicitPort && !u.mailto) u.port = Uri::DefaultPort(scheme);
        std::u16string_view pathPart = r;
        const size_t hash = r.find(u'#');
        if (hash != std::u16string_view::npos) {
            u.fragment = u"#" + EscapeComponent(r.substr(hash + 1), false);
            pathPart = r.substr(0, hash);
        }
        const size_t question = pathPart.find(u'?');
        if (question != std::u16string_view::npos) {
            u.query = u"?" + EscapeComponent(pathPart.substr(question + 1), false);
            pathPart = pathPart.substr(0, question);
        }
        u.path = EscapeComponent(pathPart, UsesBackslashRule(scheme));
        if (u.hasAuthority || RemovesDotSegments(scheme)) {
            u.path = RemoveDotSegments(u.path);
            if (u.hasAuthority && !u.path.starts_with(u'/')) u.path.insert(u.path.begin(), u'/');
        }
        u.absolute = true;
        out = std::move(u);
        return true;
    }

    // Reads the authority at the start of `r` and leaves `r` at what follows it.
    static bool ParseAuthority(std::u16string_view& r, Uri& u) {
        const bool backslashEnds = UsesBackslashRule(u.scheme);
        size_t end = 0;
        while (end < r.size()) {
            const char16_t c = r[end];
            if (c == u'/' || c == u'?' || c == u'#' || (c == u'\\' && backslashEnds)) break;
            ++end;
        }
        std::u16string_view authority = r.substr(0, end);
        r.remove_prefix(end);
        u.hasAuthority = true;

        const size_t at = authority.rfind(u'@');
        if (at != std::u16string_view::npos) {
            u.userInfo = EscapeComponent(authority.substr(0, at), false);
            authority.remove_prefix(at + 1);
        }
        std::u16string_view hostText = authority;
        std::optional<std::u16string_view> portText;
        if (authority.starts_with(u'[')) {
            const size_t close = authority.find(u']');
            if (close == std::u16string_view::npos || !IsIPv6(authority.substr(1, close - 1))) return false;
            hostText = authority.substr(0, close + 1);
            const std::u16string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != u':') return false;
                portText = after.substr(1);
            }
        } else {
            const size_t portColon = authority.rfind(u':');
            if (portColon != std::u16string_view::npos) {
                hostText = authority.substr(0, portColon);
                portText = authority.substr(portColon + 1);
            }
            for (char16_t c : hostText) {
                if (IsForbiddenHostUnit(c)) return false;
            }
        }
        if (portText && !portText->empty()) {
            int32_t value = 0;
            for (char16_t c : *portText) {
                if (!IsDigit(c)) return false;
                value = value * 10 + (c - u'0');
                if (value > 65535) return false;
            }
            u.port = value;
            u.explicitPort = true;
        }
        u.host = LowerAscii(hostText);
        if (u.scheme == u"file" && !u.host.empty()) u.unc = true;
        return true;
    }

    static bool Resolve(const Uri& base, std::u16string_view given, Uri& out) {
        if (!base.absolute) return false;
        const std::u16string_view trimmed = Trim(given);
        Uri parsed;
        if (ParseAbsolute(trimmed, parsed)) {
            parsed.givenText = std::u16string(given);
            out = std::move(parsed);
            return true;
        }
        const bool backslashRule = UsesBackslashRule(base.scheme);
        std::u16string reference(trimmed);
        if (backslashRule) {
            for (char16_t& c : reference) {
                if (c == u'\\') c = u'/';
            }
        }
        std::u16string_view pathPart = reference;
        std::optional<std::u16string> fragment;
        std::optional<std::u16string> query;
        const size_t hash = pathPart.find(u'#');
        if (hash != std::u16string_view::npos) {
            fragment = u"#" + EscapeComponent(pathPart.substr(hash + 1), false);
            pathPart = pathPart.substr(0, hash);
        }
        const size_t question = pathPart.find(u'?');
        if (question != std::u16string_view::npos) {
            query = u"?" + EscapeComponent(pathPart.substr(question + 1), false);
            pathPart = pathPart.substr(0, question);
        }
        if (pathPart.starts_with(u"//")) {
            Uri network;
            if (!ParseAbsolute(base.scheme + u":" + reference, network)) return false;
            network.givenText = std::u16string(given);
            out = std::move(network);
            return true;
        }

        Uri u = base;
        if (!pathPart.empty()) {
            const std::u16string escaped = EscapeComponent(pathPart, backslashRule);
            if (escaped.starts_with(u'/')) {
                u.path = RemoveDotSegments(escaped);
            } else {
                std::u16string merged;
                if (!base.hasAuthority || !base.path.empty()) {
                    const size_t slash = base.path.rfind(u'/');
                    if (slash != std::u16string::npos) merged = base.path.substr(0, slash + 1);
                    merged += escaped;
                } else {
                    merged = u"/" + escaped;
                }
                u.path = RemoveDotSegments(merged);
            }
            if (u.hasAuthority && !u.path.starts_with(u'/')) u.path.insert(u.path.begin(), u'/');
            u.query = query.value_or(std::u16string());
        } else if (query) {
            u.query = *query;
        }
        u.fragment = fragment.value_or(std::u16string());
        u.givenText = std::u16string(given);
        out = std::move(u);
        return true;
    }
};

// ---- parsing ----

bool Uri::TryCreate(std::u16string_view text, UriKind kind, Uri& out) {
    if (kind != UriKind::Relative) {
        Uri parsed;
        if (UriParser::ParseAbsolute(Trim(text), parsed)) {
            parsed.givenText = std::u16string(text);
            out = std::move(parsed);
            return true;
        }
        if (kind == UriKind::Absolute) return false;
    }
    Uri relative;
    relative.givenText = std::u16string(text);
    out = std::move(relative);
    return true;
}

bool Uri::TryCreate(const Uri& base, std::u16string_view reference, Uri& out) {
    return UriParser::Resolve(base, reference, out);
}

// ---- parts and text forms ----

void Uri::RequireAbsolute() const {
    if (!absolute) throw InvalidOperationException(UriText::RelativeUri);
}

int32_t Uri::DefaultPort(std::u16string_view scheme) noexcept {
    if (scheme == u"http" || scheme == u"ws") return 80;
    if (scheme == u"https" || scheme == u"wss") return 443;
    if (scheme == u"ftp") return 21;
    if (scheme == u"gopher") return 70;
    if (scheme == u"nntp") return 119;
    if (scheme == u"ldap") return 389;
    if (scheme == u"net.tcp") return 808;
    return -1;
}

const std::u16string& Uri::GetScheme() const {
    RequireAbsolute();
    return scheme;
}

const std::u16string& Uri::GetHost() const {
    RequireAbsolute();
    return host;
}

std::u16string Uri::GetDnsSafeHost() const {
    RequireAbsolute();
    if (host.size() >= 2 && host.front() == u'[' && host.back() == u']') return host.substr(1, host.size() - 2);
    return host;
}

int32_t Uri::GetPort() const {
    RequireAbsolute();
    return port;
}

const std::u16string& Uri::GetQuery() const {
    RequireAbsolute();
    return query;
}

bool Uri::IsDefaultPort() const {
    RequireAbsolute();
    return !explicitPort || port == DefaultPort(scheme);
}

bool Uri::IsFile() const {
    RequireAbsolute();
    return scheme == u"file";
}

bool Uri::IsUnc() const {
    return IsFile() && unc;
}

namespace {

std::u16string PortText(int32_t port) {
    std::u16string text;
    for (char c : std::to_string(port)) text.push_back(static_cast<char16_t>(c));
    return text;
}

}  // namespace

std::u16string Uri::GetAuthority() const {
    RequireAbsolute();
    if (!hasAuthority && !mailto) return std::u16string();
    std::u16string text = host;
    if (!IsDefaultPort()) text += u":" + PortText(port);
    return text;
}

std::u16string Uri::GetAbsolutePath() const {
    RequireAbsolute();
    if (scheme == u"file" && !unc && host.empty() && path.size() >= 3 && path[0] == u'/' && IsAsciiLetter(path[1]) &&
        path[2] == u':') {
        return path.substr(1);
    }
    return path;
}

std::u16string Uri::GetLeftPart(UriPartial part) const {
    RequireAbsolute();
    std::u16string text = scheme + u":";
    if (part == UriPartial::Scheme) {
        if (hasAuthority) text += u"//";
        return text;
    }
    if (hasAuthority) {
        text += u"//";
        if (!userInfo.empty()) text += userInfo + u"@";
        text += host;
        if (!IsDefaultPort()) text += u":" + PortText(port);
    }
    if (part == UriPartial::Authority) return text;
    text += path;
    if (part != UriPartial::Path) text += query;
    return text;
}

std::u16string Uri::GetAbsoluteUri() const {
    RequireAbsolute();
    std::u16string text = scheme + u":";
    if (hasAuthority) {
        text += u"//";
        if (!userInfo.empty()) text += userInfo + u"@";
        text += host;
        if (!IsDefaultPort()) text += u":" + PortText(port);
    } else if (mailto) {
        if (!userInfo.empty()) text += userInfo + u"@";
        text += host;
    }
    return text + path + query + fragment;
}

std::u16string Uri::GetLocalPath() const {
    RequireAbsolute();
    std::u16string local = UnescapeDataString(path);
    if (scheme != u"file") return local;
    auto backslashes = [](std::u16string text) {
        for (char16_t& c : text) {
            if (c == u'/') c = u'\\';
        }
        return text;
    };
    if (unc) return u"\\\\" + host + backslashes(std::move(local));
    if (local.size() >= 3 && local[0] == u'/' && IsAsciiLetter(local[1]) && local[2] == u':') {
        return backslashes(local.substr(1));
    }
    return local;
}

// ---- host names and escaping ----

UriHostNameType Uri::CheckHostName(std::u16string_view text) {
    if (text.empty()) return UriHostNameType::Unknown;
    const bool bracketed = text.size() >= 2 && text.front() == u'[' && text.back() == u']';
    if (IsIPv6(bracketed ? text.substr(1, text.size() - 2) : text)) return UriHostNameType::IPv6;
    if (IsIPv4(text)) return UriHostNameType::IPv4;
    if (text.size() > 255) return UriHostNameType::Unknown;
    for (char16_t c : text) {
        if (c <= 44 || c == u'/' || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 || (c >= 123 && c <= 127)) {
            return UriHostNameType::Unknown;
        }
    }
    size_t start = 0;
    while (true) {
        const size_t dot = text.find(u'.', start);
        const std::u16string_view label =
            text.substr(start, dot == std::u16string_view::npos ? text.npos : dot - start);
        const bool last = dot == std::u16string_view::npos;
        if (label.empty()) {
            // Only a single trailing "." may leave an empty last label.
            if (!last || start == 0) return UriHostNameType::Unknown;
        } else if (label.size() > 63 || label.front() == u'-' || label.back() == u'-') {
            return UriHostNameType::Unknown;
        }
        if (last) break;
        start = dot + 1;
    }
    return UriHostNameType::Dns;
}

std::u16string Uri::EscapeDataString(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80 && IsUnreservedByte(c)) {
            out.push_back(c);
        } else {
            AppendPercentEncoded(out, CodePointAt(text, i));
        }
    }
    return out;
}

std::u16string Uri::UnescapeDataString(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    auto escapeAt = [&](size_t at) {
        return at + 2 < text.size() && text[at] == u'%' && IsHex(text[at + 1]) && IsHex(text[at + 2]);
    };
    size_t i = 0;
    while (i < text.size()) {
        if (!escapeAt(i)) {
            out.push_back(text[i++]);
            continue;
        }
        // A run of consecutive escapes, decoded as UTF-8; a byte that starts no valid
        // sequence is written back as it stood and decoding goes on with the next one.
        std::vector<uint8_t> bytes;
        const size_t runStart = i;
        while (escapeAt(i)) {
            bytes.push_back(static_cast<uint8_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 3;
        }
        const std::u16string_view runText = text.substr(runStart, i - runStart);
        size_t k = 0;
        while (k < bytes.size()) {
            const uint8_t lead = bytes[k];
            int extra = -1;
            uint32_t cp = 0;
            uint32_t minimum = 0;
            if (lead < 0x80) {
                extra = 0, cp = lead;
            } else if ((lead & 0xE0) == 0xC0) {
                extra = 1, cp = lead & 0x1F, minimum = 0x80;
            } else if ((lead & 0xF0) == 0xE0) {
                extra = 2, cp = lead & 0x0F, minimum = 0x800;
            } else if ((lead & 0xF8) == 0xF0) {
                extra = 3, cp = lead & 0x07, minimum = 0x10000;
            }
            bool valid = extra >= 0 && k + static_cast<size_t>(extra) < bytes.size();
            for (int j = 1; valid && j <= extra; ++j) {
                const uint8_t next = bytes[k + static_cast<size_t>(j)];
                if ((next & 0xC0) != 0x80) valid = false;
                cp = (cp << 6) | (next & 0x3F);
            }
            if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
            if (!valid) {
                out.append(runText.substr(k * 3, 3));
                ++k;
                continue;
            }
            if (cp >= 0x10000) {
                out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(cp));
            }
            k += static_cast<size_t>(extra) + 1;
        }
    }
    return out;
}

// ---- builder ----

UriBuilder::UriBuilder(const Uri& uri) {
    uri.RequireAbsolute();
    scheme = uri.scheme;
    host = uri.host;
    port = uri.port;
    path = uri.GetAbsolutePath();
    query = uri.query;
    fragment = uri.fragment;
    const size_t colon = uri.userInfo.find(u':');
    userName = uri.userInfo.substr(0, colon);
    password = colon == std::u16string::npos ? std::u16string() : uri.userInfo.substr(colon + 1);
}

std::u16string UriBuilder::ToString() const {
    std::u16string text = scheme + u"://";
    if (!userName.empty()) {
        text += userName;
        if (!password.empty()) text += u":" + password;
        text += u"@";
    }
    text += host;
    if (port != -1) text += u":" + PortText(port);
    if (!path.starts_with(u'/')) text += u"/";
    text += path;
    if (!query.empty()) text += (query.starts_with(u'?') ? u"" : u"?") + query;
    if (!fragment.empty()) text += (fragment.starts_with(u'#') ? u"" : u"#") + fragment;
    return text;
}

Uri UriBuilder::GetUri() const {
    Uri uri;
    if (!Uri::TryCreate(ToString(), UriKind::Absolute, uri)) throw UriFormatException(UriText::InvalidFormat);
    return uri;
}

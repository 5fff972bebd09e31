#include "player/network/Uri.h"

#include <optional>

namespace {

bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
int HexValue(char16_t c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string LowerAscii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = LowerAscii(c);
    return out;
}

bool IsUnreserved(char16_t c) {
    return IsAlpha(c) || IsDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool IsSubDelim(char16_t c) {
    switch (c) {
    case u'!': case u'$': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u'+': case u',': case u';': case u'=':
        return true;
    default:
        return false;
    }
}

enum class Part { Path, Query, UserInfo };

bool Allowed(char16_t c, Part part) {
    if (IsUnreserved(c) || IsSubDelim(c)) return true;
    switch (part) {
    case Part::Path: return c == u':' || c == u'@' || c == u'/';
    case Part::Query: return c == u':' || c == u'@' || c == u'/' || c == u'?';
    case Part::UserInfo: return c == u':';
    }
    return false;
}

void AppendEscapedByte(std::u16string& out, uint8_t byte) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    out.push_back(u'%');
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

// Escapes what may not stand as written; valid escapes stay, a stray "%" becomes "%25".
std::u16string Escape(std::u16string_view text, Part part) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'%') {
            if (i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
                out.push_back(u'%');
                out.push_back(text[i + 1]);
                out.push_back(text[i + 2]);
                i += 2;
            } else {
                AppendEscapedByte(out, '%');
            }
            continue;
        }
        if (c < 0x80 && Allowed(c, part)) {
            out.push_back(c);
            continue;
        }
        uint32_t cp = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            AppendEscapedByte(out, static_cast<uint8_t>(cp));
        } else if (cp < 0x800) {
            AppendEscapedByte(out, static_cast<uint8_t>(0xC0 | (cp >> 6)));
            AppendEscapedByte(out, static_cast<uint8_t>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            AppendEscapedByte(out, static_cast<uint8_t>(0xE0 | (cp >> 12)));
            AppendEscapedByte(out, static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
            AppendEscapedByte(out, static_cast<uint8_t>(0x80 | (cp & 0x3F)));
        } else {
            AppendEscapedByte(out, static_cast<uint8_t>(0xF0 | (cp >> 18)));
            AppendEscapedByte(out, static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
            AppendEscapedByte(out, static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
            AppendEscapedByte(out, static_cast<uint8_t>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The dot-segment removal of a hierarchical path (an input that starts with "/").
std::u16string RemoveDotSegments(std::u16string_view input) {
    std::u16string in(input);
    std::u16string out;
    size_t at = 0;
    auto startsAt = [&](std::u16string_view prefix) { return in.compare(at, prefix.size(), prefix) == 0; };
    auto dropLastSegment = [&] {
        const size_t slash = out.rfind(u'/');
        out.erase(slash == std::u16string::npos ? 0 : slash);
    };
    while (at < in.size()) {
        if (startsAt(u"../")) {
            at += 3;
        } else if (startsAt(u"./")) {
            at += 2;
        } else if (startsAt(u"/./")) {
            at += 2;
        } else if (in.size() - at == 2 && startsAt(u"/.")) {
            in.replace(at, 2, u"/");
        } else if (startsAt(u"/../")) {
            at += 3;
            dropLastSegment();
        } else if (in.size() - at == 3 && startsAt(u"/..")) {
            in.replace(at, 3, u"/");
            dropLastSegment();
        } else if (in.size() - at == 1 && in[at] == u'.') {
            at += 1;
        } else if (in.size() - at == 2 && startsAt(u"..")) {
            at += 2;
        } else {
            size_t end = in.find(u'/', at + (in[at] == u'/' ? 1 : 0));
            if (end == std::u16string::npos) end = in.size();
            out.append(in, at, end - at);
            at = end;
        }
    }
    return out;
}

bool IsDriveLetterPath(std::u16string_view text) {
    return text.size() >= 3 && IsAlpha(text[0]) && text[1] == u':' && (text[2] == u'/' || text[2] == u'\\');
}

int32_t DefaultPort(std::u16string_view scheme) {
    if (scheme == u"http" || scheme == u"ws") return 80;
    if (scheme == u"https" || scheme == u"wss") return 443;
    if (scheme == u"ftp") return 21;
    return -1;
}

bool NeedsHost(std::u16string_view scheme) {
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"ws" || scheme == u"wss";
}

// A reference split into its five parts, nothing decoded yet.
struct Reference {
    bool hasScheme = false;
    std::u16string scheme;
    bool hasAuthority = false;
    std::u16string authority;
    std::u16string path;
    bool hasQuery = false;
    std::u16string query;
    bool hasFragment = false;
    std::u16string fragment;
};

bool ValidScheme(std::u16string_view scheme) {
    // One letter is a drive, not a scheme.
    if (scheme.size() < 2 || !IsAlpha(scheme[0])) return false;
    for (char16_t c : scheme) {
        if (!IsAlpha(c) && !IsDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
    }
    return true;
}

Reference Split(std::u16string_view text) {
    Reference r;
    size_t at = 0;
    const size_t colon = text.find(u':');
    const size_t stop = text.find_first_of(u"/?#");
    if (colon != std::u16string_view::npos && (stop == std::u16string_view::npos || colon < stop) &&
        ValidScheme(text.substr(0, colon))) {
        r.hasScheme = true;
        r.scheme = LowerAscii(text.substr(0, colon));
        at = colon + 1;
    }
    std::u16string rest(text.substr(at));
    const bool hierarchical = !r.hasScheme || r.scheme == u"file" || NeedsHost(r.scheme);
    // In hierarchical addresses a backslash before the query is a separator.
    if (hierarchical) {
        const size_t queryAt = rest.find_first_of(u"?#");
        for (size_t i = 0; i < rest.size() && i < queryAt; ++i) {
            if (rest[i] == u'\\') rest[i] = u'/';
        }
    }
    at = 0;
    if (rest.compare(0, 2, u"//") == 0) {
        r.hasAuthority = true;
        size_t end = rest.find_first_of(u"/?#", 2);
        if (end == std::u16string::npos) end = rest.size();
        r.authority = rest.substr(2, end - 2);
        at = end;
    }
    size_t end = rest.find_first_of(u"?#", at);
    if (end == std::u16string::npos) end = rest.size();
    r.path = rest.substr(at, end - at);
    at = end;
    if (at < rest.size() && rest[at] == u'?') {
        r.hasQuery = true;
        end = rest.find(u'#', at);
        if (end == std::u16string::npos) end = rest.size();
        r.query = rest.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < rest.size() && rest[at] == u'#') {
        r.hasFragment = true;
        r.fragment = rest.substr(at + 1);
    }
    return r;
}

bool ValidHostUnit(char16_t c) {
    if (c < 0x21 || c == 0x7F) return false;
    switch (c) {
    case u'<': case u'>': case u'"': case u'{': case u'}': case u'|': case u'\\':
    case u'^': case u'`': case u'/': case u'?': case u'#': case u'@': case u'[': case u']':
        return false;
    default:
        return true;
    }
}

}  // namespace

// Fills a Uri from parts; false when they do not make a valid absolute address.
struct UriParts {
    static bool Build(const std::u16string& scheme, bool hasAuthority, std::u16string_view authority,
                      std::u16string_view path, bool hasQuery, std::u16string_view query, bool hasFragment,
                      std::u16string_view fragment, Uri& out) {
        Uri u;
        u.scheme = scheme;
        u.hasAuthority = hasAuthority;
        if (hasAuthority) {
            std::u16string_view hostPort = authority;
            const size_t atSign = authority.rfind(u'@');
            if (atSign != std::u16string_view::npos) {
                u.userInfo = Escape(authority.substr(0, atSign), Part::UserInfo);
                hostPort = authority.substr(atSign + 1);
            }
            std::u16string_view hostText = hostPort;
            std::u16string_view portText;
            bool hasPort = false;
            if (!hostPort.empty() && hostPort[0] == u'[') {
                const size_t close = hostPort.find(u']');
                if (close == std::u16string_view::npos) return false;
                hostText = hostPort.substr(0, close + 1);
                for (char16_t c : hostText.substr(1, hostText.size() - 2)) {
                    if (!IsHex(c) && c != u':' && c != u'.') return false;
                }
                std::u16string_view after = hostPort.substr(close + 1);
                if (!after.empty()) {
                    if (after[0] != u':') return false;
                    hasPort = true;
                    portText = after.substr(1);
                }
            } else {
                const size_t colon = hostPort.rfind(u':');
                if (colon != std::u16string_view::npos) {
                    hostText = hostPort.substr(0, colon);
                    portText = hostPort.substr(colon + 1);
                    hasPort = true;
                }
                for (char16_t c : hostText) {
                    if (!ValidHostUnit(c) || c == u':') return false;
                }
            }
            if (hasPort && !portText.empty()) {
                if (portText.size() > 5) return false;
                int32_t value = 0;
                for (char16_t c : portText) {
                    if (!IsDigit(c)) return false;
                    value = value * 10 + (c - u'0');
                }
                if (value > 65535) return false;
                u.port = value == DefaultPort(scheme) ? -1 : value;
            }
            u.host = LowerAscii(hostText);
            if (u.host.empty() && NeedsHost(scheme)) return false;
        } else if (NeedsHost(scheme)) {
            return false;
        }
        std::u16string p(path);
        if (p.empty() && hasAuthority) p = u"/";
        if (!p.empty() && p[0] == u'/') p = RemoveDotSegments(p);
        u.path = Escape(p, Part::Path);
        u.hasQuery = hasQuery;
        if (hasQuery) u.query = Escape(query, Part::Query);
        u.hasFragment = hasFragment;
        if (hasFragment) u.fragment = Escape(fragment, Part::Query);
        out = std::move(u);
        return true;
    }

    static std::u16string Authority(const Uri& u) {
        std::u16string text;
        if (!u.userInfo.empty()) text += u.userInfo + u"@";
        text += u.host;
        if (u.port >= 0) {
            text += u':';
            for (char c : std::to_string(u.port)) text += static_cast<char16_t>(c);
        }
        return text;
    }

    static bool HasAuthority(const Uri& u) { return u.hasAuthority; }
};

bool Uri::TryCreate(std::u16string_view text, Uri& out) {
    if (IsDriveLetterPath(text)) {
        std::u16string path = u"/" + std::u16string(text);
        const size_t queryAt = path.find_first_of(u"?#");
        for (size_t i = 0; i < path.size() && i < queryAt; ++i) {
            if (path[i] == u'\\') path[i] = u'/';
        }
        return TryCreate(u"file://" + path, out);
    }
    const Reference r = Split(text);
    if (!r.hasScheme) return false;
    bool hasAuthority = r.hasAuthority;
    std::u16string_view path = r.path;
    if (r.scheme == u"file" && !hasAuthority) {
        // "file:/x" names the local path /x; "file:x" names nothing.
        if (path.empty() || path[0] != u'/') return false;
        hasAuthority = true;
    }
    return UriParts::Build(r.scheme, hasAuthority, r.authority, path, r.hasQuery, r.query, r.hasFragment, r.fragment,
                           out);
}

bool Uri::TryCreate(const Uri& base, std::u16string_view reference, Uri& out) {
    if (base.scheme.empty()) return false;
    if (IsDriveLetterPath(reference)) return TryCreate(reference, out);
    const Reference r = Split(reference);
    if (r.hasScheme) return TryCreate(reference, out);
    if (r.hasAuthority) {
        return UriParts::Build(base.scheme, true, r.authority, r.path, r.hasQuery, r.query, r.hasFragment, r.fragment,
                               out);
    }
    const std::u16string authority = UriParts::Authority(base);
    if (r.path.empty()) {
        return UriParts::Build(base.scheme, base.hasAuthority, authority, base.path,
                               r.hasQuery || base.hasQuery, r.hasQuery ? r.query : base.query, r.hasFragment,
                               r.fragment, out);
    }
    std::u16string merged;
    if (r.path[0] == u'/') {
        merged = r.path;
    } else if (base.hasAuthority && base.path.empty()) {
        merged = u"/" + r.path;
    } else {
        const size_t slash = base.path.rfind(u'/');
        merged = (slash == std::u16string::npos ? std::u16string() : base.path.substr(0, slash + 1)) + r.path;
    }
    if (!merged.empty() && merged[0] == u'/') merged = RemoveDotSegments(merged);
    return UriParts::Build(base.scheme, base.hasAuthority, authority, merged, r.hasQuery, r.query, r.hasFragment,
                           r.fragment, out);
}

void Uri::SetHost(std::u16string_view name) {
    host.clear();
    for (char16_t unit : name) host.push_back(LowerAscii(unit));
    hasAuthority = true;
}

bool Uri::IsUnc() const noexcept { return IsFile() && !host.empty() && host != u"localhost"; }

std::u16string Uri::GetLocalPath() const {
    if (!IsFile()) return std::u16string();
    std::u16string local = UnescapeDataString(path);
    if (IsUnc()) return u"//" + host + local;
    if (local.size() >= 3 && local[0] == u'/' && IsDriveLetterPath(std::u16string_view(local).substr(1))) {
        return local.substr(1);
    }
    return local;
}

std::u16string Uri::GetAbsoluteUri() const {
    std::u16string text = scheme + u":";
    if (hasAuthority) text += u"//" + UriParts::Authority(*this);
    // Without an authority a path may not begin with "//", or it would read as one.
    if (!hasAuthority && path.compare(0, 2, u"//") == 0) text += u"/.";
    text += path;
    if (hasQuery) text += u"?" + query;
    if (hasFragment) text += u"#" + fragment;
    return text;
}

std::u16string Uri::UnescapeDataString(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    auto escapedByteAt = [&](size_t at) -> std::optional<uint8_t> {
        if (at + 2 >= text.size()) return std::nullopt;
        if (text[at] != u'%' || !IsHex(text[at + 1]) || !IsHex(text[at + 2])) return std::nullopt;
        return static_cast<uint8_t>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
    };
    while (i < text.size()) {
        const std::optional<uint8_t> lead = escapedByteAt(i);
        if (!lead) {
            out.push_back(text[i++]);
            continue;
        }
        const uint8_t b0 = *lead;
        int extra = 0;
        uint32_t cp = 0;
        uint32_t minimum = 0;
        if (b0 < 0x80) {
            out.push_back(static_cast<char16_t>(b0));
            i += 3;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, minimum = 0x10000;
        } else {
            extra = -1;
        }
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            const std::optional<uint8_t> next = escapedByteAt(i + static_cast<size_t>(3 * k));
            if (!next || (*next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*next & 0x3F);
        }
        if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            // Not a whole sequence: the escape stays as written.
            out.append(text.substr(i, 3));
            i += 3;
            continue;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(3 * (extra + 1));
    }
    return out;
}

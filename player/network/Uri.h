#pragma once
// Addresses as the runtime parses, combines and prints them. A parsed Uri is always
// absolute and already canonical: scheme and host lower-cased, default ports dropped,
// "." and ".." segments of hierarchical paths removed, and every unit that may not
// appear in an address percent-encoded as UTF-8 (existing escapes are kept).
//
// A drive-letter path ("C:/x" or "C:\x") is read as the file URI "file:///C:/x", the
// way the Windows-era content that writes such addresses expects. Rooted paths ("/x")
// are never absolute addresses here: on a web page they are site-relative.

#include <cstdint>
#include <string>
#include <string_view>

class Uri {
public:
    Uri() = default;

    // Parses an absolute address; false (out untouched) for a relative or malformed one.
    static bool TryCreate(std::u16string_view text, Uri& out);
    // Resolves a reference (relative or absolute) against an absolute base.
    static bool TryCreate(const Uri& base, std::u16string_view reference, Uri& out);

    const std::u16string& GetScheme() const noexcept { return scheme; }
    // Lower-cased; empty when the address names none.
    const std::u16string& GetHost() const noexcept { return host; }
    // -1 when none is given (or the scheme's default was given).
    int32_t GetPort() const noexcept { return port; }
    bool IsFile() const noexcept { return scheme == u"file"; }
    // A file URI that names a host other than "localhost": a network share.
    bool IsUnc() const noexcept;
    // The path, still escaped ("/" at least for addresses with an authority).
    const std::u16string& GetAbsolutePath() const noexcept { return path; }
    // "?" and the query, or empty.
    std::u16string GetQuery() const { return hasQuery ? u"?" + query : std::u16string(); }
    // "#" and the fragment, or empty.
    std::u16string GetFragment() const { return hasFragment ? u"#" + fragment : std::u16string(); }
    // The unescaped local path of a file URI: "/dir/a b.swf"; "C:/x" for a drive path;
    // "//host/share/x" for a network share. Empty for other schemes.
    std::u16string GetLocalPath() const;
    // The whole address, fragment included.
    std::u16string GetAbsoluteUri() const;

    // Builder-style edits; the result stays canonical.
    void ClearFragment() noexcept {
        hasFragment = false;
        fragment.clear();
    }
    void ClearHost() noexcept { host.clear(); }
    // Gives the address an authority naming `name` (lower-cased as hosts are).
    void SetHost(std::u16string_view name);

    // Decodes %XX escapes that form whole UTF-8 sequences; anything else stays as written.
    static std::u16string UnescapeDataString(std::u16string_view text);

private:
    std::u16string scheme;
    bool hasAuthority = false;
    std::u16string userInfo;
    std::u16string host;
    int32_t port = -1;
    std::u16string path;
    bool hasQuery = false;
    std::u16string query;
    bool hasFragment = false;
    std::u16string fragment;

    friend struct UriParts;
};

#pragma once
// URI values as the class library the scripts were written against knows them: absolute
// URIs, Windows drive and UNC paths (read as file URIs), relative references and their
// resolution against a base, the text forms callers ask for, and percent-escaping.
//
// Parsing never throws and never leaves a half-built result: TryCreate either fills its
// output completely or leaves it untouched. Reading a member that only an absolute URI
// has from a relative one throws InvalidOperationException. Plain values; any thread.

#include <cstdint>
#include <string>
#include <string_view>

enum class UriKind : int32_t { RelativeOrAbsolute = 0, Absolute = 1, Relative = 2 };
enum class UriPartial : int32_t { Scheme = 0, Authority = 1, Path = 2, Query = 3 };
// Basic (1) is never produced; it keeps the numbering scripts see.
enum class UriHostNameType : int32_t { Unknown = 0, Basic = 1, Dns = 2, IPv4 = 3, IPv6 = 4 };

class Uri {
public:
    // Relative, every text empty, port -1, every flag clear.
    Uri() = default;

    // The text is trimmed of Unicode white space at both ends first; the given text keeps
    // it. A relative reference is accepted unchecked (kinds 0 and 2).
    static bool TryCreate(std::u16string_view text, UriKind kind, Uri& out);
    // Resolves `reference` against an absolute `base`; false for a relative base.
    static bool TryCreate(const Uri& base, std::u16string_view reference, Uri& out);

    bool IsAbsoluteUri() const noexcept { return absolute; }
    // The text exactly as the caller passed it (for a resolved reference: the reference).
    const std::u16string& GetOriginalString() const noexcept { return givenText; }

    // Absolute URIs only (InvalidOperationException otherwise).
    const std::u16string& GetScheme() const;
    // Lower-case; an IPv6 literal keeps its brackets.
    const std::u16string& GetHost() const;
    std::u16string GetDnsSafeHost() const;
    // The written port, else the scheme's default, else -1.
    int32_t GetPort() const;
    // "?" and the escaped query, or empty.
    const std::u16string& GetQuery() const;
    // Host and a non-default port; no user info.
    std::u16string GetAuthority() const;
    // The escaped path; a local drive path loses its leading "/" ("C:/dir/a.txt").
    std::u16string GetAbsolutePath() const;
    std::u16string GetAbsoluteUri() const;
    std::u16string GetLeftPart(UriPartial part) const;
    // Unescaped; for a file URI a Windows path ("C:\x", "\\server\share\x").
    std::u16string GetLocalPath() const;
    bool IsFile() const;
    bool IsUnc() const;
    bool IsDefaultPort() const;

    static UriHostNameType CheckHostName(std::u16string_view text);
    // Everything but A-Z a-z 0-9 - . _ ~ as %XX of its UTF-8 bytes.
    static std::u16string EscapeDataString(std::u16string_view text);
    // Whole UTF-8 sequences of %XX escapes are decoded; every other escape stays as written.
    static std::u16string UnescapeDataString(std::u16string_view text);

    // The scheme's port when none is written ("http" 80, ...); -1 for schemes without one.
    static int32_t DefaultPort(std::u16string_view scheme) noexcept;

private:
    friend class UriParser;
    friend struct UriBuilder;

    void RequireAbsolute() const;

    bool absolute = false;
    std::u16string givenText;
    std::u16string scheme;
    bool hasAuthority = false;
    std::u16string userInfo;
    std::u16string host;
    int32_t port = -1;
    bool explicitPort = false;
    std::u16string path;
    std::u16string query;
    std::u16string fragment;
    bool unc = false;
    bool mailto = false;
};

// A URI taken apart into editable parts. Defaults: http://localhost/ with no port.
struct UriBuilder {
    UriBuilder() = default;
    // Absolute URIs only (InvalidOperationException otherwise).
    explicit UriBuilder(const Uri& uri);

    std::u16string ToString() const;
    // Throws UriFormatException when the parts do not make an absolute URI.
    Uri GetUri() const;

    std::u16string scheme = u"http";
    std::u16string host = u"localhost";
    // -1: none written.
    int32_t port = -1;
    std::u16string path = u"/";
    std::u16string query;
    std::u16string fragment;
    std::u16string userName;
    std::u16string password;
};

namespace UriText {
inline constexpr const char* RelativeUri = "This operation is not supported for a relative URI.";
inline constexpr const char* InvalidFormat = "Invalid URI: The format of the URI could not be determined.";
}  // namespace UriText

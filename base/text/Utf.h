#pragma once
// Conversions between UTF-8 byte strings and UTF-16 text. Script-visible text is UTF-16;
// files, logs, settings and most native interfaces are UTF-8. All functions are pure,
// never fail on content, and reserve their result once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

// Strict UTF-8 (no overlong forms, no encoded surrogates, nothing above U+10FFFF). Each
// maximal ill-formed subpart (a stray byte, or a lead byte with the continuation bytes
// that fit it) becomes one U+FFFD; the byte that broke a sequence is read again.
std::u16string Utf8ToUtf16(const uint8_t* bytes, size_t length);
std::u16string Utf8ToUtf16(std::span<const uint8_t> bytes);
std::u16string Utf8ToUtf16FromString(std::string_view text);

// All or nothing: false at the first ill-formed sequence, leaving `out` as it was; true
// with `out` replaced by the text otherwise. For callers that try another encoding next.
bool TryUtf8ToUtf16(const uint8_t* bytes, size_t length, std::u16string& out);

// Byte-for-byte fallback: a well-formed-enough multi-byte sequence is decoded (encoded
// surrogates pass through as single units); every other byte becomes the code unit of
// its own value. The SWF and ABC string readers depend on this to keep Latin-1 names.
std::u16string Utf8ToUtf16Lenient(const uint8_t* bytes, size_t length);

// Each byte becomes the code unit of the same value.
std::u16string Latin1ToUtf16(const uint8_t* bytes, size_t count);

// UTF-16 in either byte order. An unpaired surrogate becomes U+FFFD, and so does an odd
// last byte.
std::u16string Utf16BytesToString(const uint8_t* bytes, size_t byteCount, bool bigEndian);

// A valid surrogate pair becomes one 4-byte sequence; an unpaired surrogate becomes
// EF BF BD (U+FFFD), so the result is always well-formed UTF-8.
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf16ToUtf8FromString(const std::u16string& text);

// Building blocks of the above: a code point above U+10FFFF or in D800-DFFF appends U+FFFD.
void AppendCodePointUtf16(std::u16string& out, uint32_t codePoint);
void AppendCodePointUtf8(std::string& out, uint32_t codePoint);

// The readable name of a run-time type without the "class ", "struct ", "enum " and
// "union " keywords that some compilers put in it; template arguments stay. The string
// form takes a name that is already readable (demangled).
std::string CleanTypeName(const std::type_info& type);
std::string CleanTypeName(std::string_view readableName);
// CleanTypeName less the namespaces of the outer type: A::B<C::D> gives B<C::D>.
std::string ShortTypeName(const std::type_info& type);
std::string ShortTypeName(std::string_view readableName);

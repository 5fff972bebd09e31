#pragma once
// Conversions between UTF-8 byte strings and UTF-16 text. Script-visible text is UTF-16;
// files, logs, settings and most native interfaces are UTF-8. All functions are pure,
// never fail on content, and reserve their result once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Strict UTF-8 (no overlong forms, no encoded surrogates, nothing above U+10FFFF). Each
// maximal ill-formed subpart (a stray byte, or a lead byte with the continuation bytes
// that fit it) becomes one U+FFFD; the byte that broke a sequence is read again.
std::u16string Utf8ToUtf16(const uint8_t* bytes, size_t length);
std::u16string Utf8ToUtf16(std::span<const uint8_t> bytes);
std::u16string Utf8ToUtf16FromString(std::string_view text);

// Byte-for-byte fallback: a well-formed-enough multi-byte sequence is decoded (encoded
// surrogates pass through as single units); every other byte becomes the code unit of
// its own value. The SWF and ABC string readers depend on this to keep Latin-1 names.
std::u16string Utf8ToUtf16Lenient(const uint8_t* bytes, size_t length);

// A valid surrogate pair becomes one 4-byte sequence; an unpaired surrogate becomes
// EF BF BD (U+FFFD), so the result is always well-formed UTF-8.
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf16ToUtf8FromString(const std::u16string& text);

// Building blocks of the above: a code point above U+10FFFF or in D800-DFFF appends U+FFFD.
void AppendCodePointUtf16(std::u16string& out, uint32_t codePoint);
void AppendCodePointUtf8(std::string& out, uint32_t codePoint);

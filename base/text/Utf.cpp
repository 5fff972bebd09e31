#include "base/text/Utf.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <utility>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

void AppendCodePointUtf16(std::u16string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out.push_back(kReplacement);
    } else if (cp > 0xFFFF) {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

void AppendCodePointUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// The strict decoder behind Utf8ToUtf16 and TryUtf8ToUtf16. With `stopAtIllFormed` it
// answers false where the other would append U+FFFD; `out` then holds a partial result.
bool DecodeStrict(const uint8_t* bytes, size_t length, std::u16string& out, bool stopAtIllFormed) {
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        uint32_t value;
        uint32_t smallest;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, value = b & 0x1F, smallest = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, value = b & 0x0F, smallest = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, value = b & 0x07, smallest = 0x10000;
        } else {
            if (stopAtIllFormed) return false;
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The narrowed first-byte ranges reject overlong forms, surrogates and values above
        // U+10FFFF at the earliest byte, which is what makes the ill-formed subpart maximal.
        uint8_t low = 0x80, high = 0xBF;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
        else if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
        size_t j = i + 1;
        int accepted = 0;
        while (accepted < need && j < length) {
            const uint8_t c = bytes[j];
            if (c < low || c > high) break;
            value = (value << 6) | (c & 0x3F);
            low = 0x80, high = 0xBF;
            ++j;
            ++accepted;
        }
        if (accepted == need && value >= smallest) {
            AppendCodePointUtf16(out, value);
        } else {
            if (stopAtIllFormed) return false;
            out.push_back(kReplacement);
        }
        i = j;
    }
    return true;
}

}  // namespace

std::u16string Utf8ToUtf16(const uint8_t* bytes, size_t length) {
    std::u16string out;
    if (length == 0) return out;
    DecodeStrict(bytes, length, out, false);
    return out;
}

bool TryUtf8ToUtf16(const uint8_t* bytes, size_t length, std::u16string& out) {
    std::u16string decoded;
    if (length != 0 && !DecodeStrict(bytes, length, decoded, true)) return false;
    out = std::move(decoded);
    return true;
}

std::u16string Utf8ToUtf16(std::span<const uint8_t> bytes) {
    return Utf8ToUtf16(bytes.data(), bytes.size());
}

std::u16string Utf8ToUtf16FromString(std::string_view text) {
    return Utf8ToUtf16(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::u16string Utf8ToUtf16Lenient(const uint8_t* bytes, size_t length) {
    std::u16string out;
    if (length == 0) return out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const uint8_t b = bytes[i];
        size_t need;
        uint32_t value;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, value = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, value = b & 0x07;
        } else {
            out.push_back(b);
            ++i;
            continue;
        }
        bool ok = need < length - i;
        for (size_t k = 1; ok && k <= need; ++k) {
            const uint8_t c = bytes[i + k];
            if (!IsContinuation(c)) ok = false;
            value = (value << 6) | (c & 0x3F);
        }
        if (ok && need == 2 && value < 0x800) ok = false;
        if (ok && need == 3 && (value < 0x10000 || value > 0x10FFFF)) ok = false;
        if (!ok) {
            out.push_back(b);
            ++i;
            continue;
        }
        if (value > 0xFFFF) {
            AppendCodePointUtf16(out, value);
        } else {
            out.push_back(static_cast<char16_t>(value));  // encoded surrogates stay single units
        }
        i += need + 1;
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
    std::string out;
    if (length == 0) return out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const char16_t u = text[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendCodePointUtf8(out, 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            i += 2;
        } else {
            AppendCodePointUtf8(out, u);  // a lone surrogate becomes U+FFFD here
            ++i;
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Utf16ToUtf8(text.data(), text.size());
}

std::string Utf16ToUtf8FromString(const std::u16string& text) {
    return Utf16ToUtf8(text.data(), text.size());
}

std::u16string Latin1ToUtf16(const uint8_t* bytes, size_t count) {
    std::u16string out;
    if (count == 0) return out;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) out[i] = bytes[i];
    return out;
}

std::u16string Utf16BytesToString(const uint8_t* bytes, size_t byteCount, bool bigEndian) {
    std::u16string out;
    out.reserve(byteCount / 2 + 1);
    const size_t units = byteCount / 2;
    auto unitAt = [&](size_t k) -> char16_t {
        const uint8_t first = bytes[2 * k];
        const uint8_t second = bytes[2 * k + 1];
        return bigEndian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
    };
    size_t k = 0;
    while (k < units) {
        const char16_t unit = unitAt(k);
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.push_back(unit);
            ++k;
        } else if (unit <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 && unitAt(k + 1) <= 0xDFFF) {
            out.push_back(unit);
            out.push_back(unitAt(k + 1));
            k += 2;
        } else {
            out.push_back(kReplacement);
            ++k;
        }
    }
    if (byteCount % 2 != 0) out.push_back(kReplacement);
    return out;
}

std::string CleanTypeName(std::string_view readableName) {
    std::string name(readableName);
    for (std::string_view keyword : {"class ", "struct ", "enum ", "union "}) {
        size_t at = name.find(keyword);
        while (at != std::string::npos) {
            name.erase(at, keyword.size());
            at = name.find(keyword, at);
        }
    }
    return name;
}

std::string CleanTypeName(const std::type_info& type) {
    // The platform's names are mangled; the demangled form is the readable one.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return CleanTypeName(status == 0 && demangled ? std::string_view(demangled.get()) : std::string_view(type.name()));
}

std::string ShortTypeName(std::string_view readableName) {
    std::string name = CleanTypeName(readableName);
    if (name.size() < 2) return name;
    // Only the outer type's namespace goes; a "::" inside the template arguments stays.
    const size_t limit = std::min(name.find('<'), name.size());
    if (limit < 2) return name;
    const size_t at = name.rfind("::", limit - 2);
    if (at == std::string::npos) return name;
    return name.substr(at + 2);
}

std::string ShortTypeName(const std::type_info& type) {
    return ShortTypeName(CleanTypeName(type));
}

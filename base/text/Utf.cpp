#include "base/text/Utf.h"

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

std::u16string Utf8ToUtf16(const uint8_t* bytes, size_t length) {
    std::u16string out;
    if (length == 0) return out;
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
            out.push_back(kReplacement);
        }
        i = j;
    }
    return out;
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

#include "swf/SwfLegacyText.h"

#include "base/text/ShiftJis.h"

namespace {

// Bytes 0x80-0x9F; the five bytes Windows leaves unassigned map to themselves.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

namespace SwfLegacyText {

std::u16string Decode(const uint8_t* bytes, size_t offset, size_t count) {
    if (count == 0) return {};
    const uint8_t* p = bytes + offset;
    if (ShiftJis::LooksLikeShiftJis(p, count)) return ShiftJis::Decode(p, count);
    return DecodeWindows1252(bytes, offset, count);
}

std::u16string DecodeWindows1252(const uint8_t* bytes, size_t offset, size_t count) {
    std::u16string text;
    if (count == 0) return text;
    text.resize(count);
    const uint8_t* p = bytes + offset;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = p[i];
        text[i] = (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return text;
}

}  // namespace SwfLegacyText

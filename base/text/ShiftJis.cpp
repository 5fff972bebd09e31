#include "base/text/ShiftJis.h"

#include <unordered_map>

#include "base/text/ShiftJisTable.h"

namespace ShiftJis {
namespace {

using ShiftJisDetail::kDoubleByteTable;

int RowOf(uint8_t lead) {
    if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
    if (lead >= 0xE0 && lead <= 0xEF) return lead - 0xE0 + 31;
    if (lead >= 0xFA && lead <= 0xFC) return lead - 0xFA + 47;
    return -1;
}

int ColumnOf(uint8_t trail) {
    if (trail >= 0x40 && trail <= 0x7E) return trail - 0x40;
    if (trail >= 0x80 && trail <= 0xFC) return trail - 0x80 + 63;
    return -1;
}

bool IsHalfWidthKatakana(uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}

// Code unit -> lead << 8 | trail. Built on the first encode and never changed after.
const std::unordered_map<char16_t, uint16_t>& ReverseMap() {
    static const std::unordered_map<char16_t, uint16_t> map = [] {
        std::unordered_map<char16_t, uint16_t> m;
        m.reserve(8192);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char16_t unit = LookupPair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
                if (unit != 0) m.emplace(unit, static_cast<uint16_t>(lead << 8 | trail));  // first code wins
            }
        }
        return m;
    }();
    return map;
}

}  // namespace

char16_t LookupPair(uint8_t lead, uint8_t trail) {
    const int row = RowOf(lead);
    const int column = ColumnOf(trail);
    if (row < 0 || column < 0) return 0;
    return kDoubleByteTable[row][column];
}

std::u16string Decode(const uint8_t* bytes, size_t length) {
    std::u16string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (IsHalfWidthKatakana(b)) {
            out.push_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)));
            ++i;
        } else {
            const char16_t unit = i + 1 < length ? LookupPair(b, bytes[i + 1]) : 0;
            if (unit != 0) {
                out.push_back(unit);
                i += 2;
            } else {
                out.push_back(0xFFFD);
                ++i;  // the trail byte may start a character of its own
            }
        }
    }
    return out;
}

std::string Encode(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit >= 0xFF61 && unit <= 0xFF9F) {
            out.push_back(static_cast<char>((unit & 0xFF) + 0x40));
        } else {
            const auto& map = ReverseMap();
            const auto it = map.find(unit);
            if (it == map.end()) {
                out.push_back('?');
            } else {
                out.push_back(static_cast<char>(it->second >> 8));
                out.push_back(static_cast<char>(it->second & 0xFF));
            }
        }
    }
    return out;
}

bool LooksLikeShiftJis(const uint8_t* bytes, size_t length) {
    bool sawKanaRow = false;
    size_t i = 0;
    while (i < length) {
        const uint8_t b = bytes[i];
        if (b < 0x80 || IsHalfWidthKatakana(b)) {
            ++i;
            continue;
        }
        if (i + 1 >= length || LookupPair(b, bytes[i + 1]) == 0) return false;
        if (b < 0x84) sawKanaRow = true;
        i += 2;
    }
    return sawKanaRow;
}

}  // namespace ShiftJis

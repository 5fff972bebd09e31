#pragma once
// Layout of the code page 932 double-byte table; only ShiftJis.cpp reads it.

namespace ShiftJisDetail {

inline constexpr int kRowCount = 50;      // leads 0x81-0x9F, 0xE0-0xEF, 0xFA-0xFC
inline constexpr int kColumnCount = 188;  // trails 0x40-0x7E, 0x80-0xFC

extern const char16_t kDoubleByteTable[kRowCount][kColumnCount];

}  // namespace ShiftJisDetail

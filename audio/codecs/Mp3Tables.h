#pragma once

// Tables of the Layer III decoder: the standard's Huffman codes, scale-factor bands and
// synthesis window, and the lookup forms built from them once, on first use.

#include <cstdint>

namespace Audio::Mp3Tables {

// One Huffman code of the standard's code lists: a big-value table holds dimension x
// dimension codes indexed by x * dimension + y; count1 table A holds 16 codes indexed by
// v * 8 + w * 4 + x * 2 + y.
struct HuffmanCodeList {
    int dimension;
    const uint16_t* codes;
    const uint8_t* lengths;
};

// The code list of big-value table number 0 to 31 after sharing (16-23 use 16, 24-31 use
// 24), or a dimension of 0 for the tables that read no bits (0, 4 and 14).
HuffmanCodeList BigValueCodes(int table);
HuffmanCodeList Count1CodesA();
int Linbits(int table);

// Staged lookup tables. An entry of 0 or more is a leaf: bits used in its stage from bit 8
// up, x in bits 0-3 and y in bits 4-7 (count1: the four values in bits 0-3, v highest). A
// negative entry names a sub-table at the table's start + (-entry >> 3), indexed by its
// low 3 bits' count of further bits.
struct HuffmanLookup {
    const int16_t* entries;  // null: the table reads no bits and gives zeros
    int linbits;
};
constexpr int kFirstStageBits = 5;
constexpr int kCount1FirstStageBits = 4;
HuffmanLookup BigValueLookup(int table);
const int16_t* Count1LookupA();

// Scale-factor band widths (zero-terminated) by rate class 0-8: 22050, 24000, 16000,
// 44100, 48000, 32000, 11025, 12000, 8000 Hz.
const uint8_t* LongBands(int rateClass);
const uint8_t* ShortBands(int rateClass);
const uint8_t* MixedBands(int rateClass);

// k^(4/3) for k = 0 to 128.
const float* Pow43();

// The standard's synthesis window D, rounded to multiples of 1/65536, times 2 (the band
// multipliers carry a factor 1/2), in the standard's order of 512 coefficients.
const float* SynthesisWindow();

}  // namespace Audio::Mp3Tables

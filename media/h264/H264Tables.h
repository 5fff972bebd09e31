#pragma once
// Scan and code tables of H.264 that the decoder and the encoder share; built once,
// read-only afterwards, readable from any thread.

#include <array>
#include <cstdint>

namespace Media::H264 {

// Fills `positions` with the position (row * 8 + column) of each coefficient of an
// 8 x 8 block in zig-zag order, the scan of frame macroblocks with the 8 x 8 transform.
void ZigZagScan8x8(uint8_t (&positions)[64]);
// The same order, built once.
const std::array<uint8_t, 64>& FrameScan8x8();

// The Exp-Golomb code number of each coded block pattern (index) of an inter
// macroblock, for chroma formats 1 and 2: the inverse of the Inter column of the
// standard's mapping table.
const std::array<uint8_t, 48>& InterCodedBlockPatternCodes();

}  // namespace Media::H264

#pragma once
// Tables of the AAC decoder that follow from a rule rather than from the standard's
// code tables: inverse quantisation, the filter-bank windows, the parametric-stereo
// phase smoothing and the filter-bank rotation. Each is built once, on first use, and
// read-only afterwards, so any thread may read them.

#include <array>
#include <cstdint>
#include <vector>

namespace Audio::Aac {

// Entry i = i^(4/3), i = 0 ... 8191.
const std::array<float, 8192>& InverseQuantisation();

// The Kaiser-Bessel-derived window of n samples for this alpha (n even, at least 2).
std::vector<float> AacKbdWindow(int32_t n, double alpha);
// n values sin((i + 0.5) * pi / n).
std::vector<float> AacSineWindow(int32_t n);
// The windows of long (2048) and short (256) frames: KBD with alpha 4 and 6, and sine.
const std::vector<float>& KbdWindowLong();
const std::vector<float>& KbdWindowShort();
const std::vector<float>& SineWindowLong();
const std::vector<float>& SineWindowShort();

// 512 unit vectors for index p0 * 64 + p1 * 8 + p2 (each 0 ... 7): the direction of
// 0.25 e^(i p0 pi/4) + 0.5 e^(i p1 pi/4) + e^(i p2 pi/4). The 512 real parts come
// first, then the 512 imaginary parts.
const std::array<float, 1024>& PsPhaseSmoothing();

// For i = 0 ... 31 and theta = -3 pi (2i + 1) / 256: 2 cos theta in the first 32
// entries, 2 sin theta in the last 32.
const std::array<float, 64>& FilterBankRotation();

}  // namespace Audio::Aac

#pragma once

// Fields of an MPEG audio frame header (4 bytes), shared by the frame layer and the
// granule synthesis of the Layer III decoder.

#include <cstdint>

namespace Audio::Mp3Header {

inline bool IsMpeg1(const uint8_t* h) { return (h[1] & 0x08) != 0; }
inline bool IsMpeg25(const uint8_t* h) { return (h[1] & 0x10) == 0; }
inline int Layer(const uint8_t* h) { return 4 - ((h[1] >> 1) & 3); }
inline bool HasCrc(const uint8_t* h) { return (h[1] & 1) == 0; }
inline int BitrateIndex(const uint8_t* h) { return h[2] >> 4; }
inline int RateIndex(const uint8_t* h) { return (h[2] >> 2) & 3; }
inline bool IsMono(const uint8_t* h) { return (h[3] & 0xC0) == 0xC0; }
// The mode extension means something only in the joint-stereo mode.
inline bool IsMidSide(const uint8_t* h) { return (h[3] & 0xE0) == 0x60; }
inline bool IsIntensity(const uint8_t* h) { return (h[3] & 0xD0) == 0x50; }
inline bool Is8000Hz(const uint8_t* h) { return IsMpeg25(h) && RateIndex(h) == 2; }

inline bool IsValid(const uint8_t* h) {
    if (h[0] != 0xFF) return false;
    // MPEG-1 or MPEG-2 of any layer, or MPEG-2.5 of Layer III only.
    if ((h[1] & 0xF0) != 0xF0 && (h[1] & 0xFE) != 0xE2) return false;
    return ((h[1] >> 1) & 3) != 0 && BitrateIndex(h) != 15 && RateIndex(h) != 3;
}

// Two headers of one stream: same version, layer and rate, and both or neither in free
// format; bit rate, padding and mode may change from frame to frame.
inline bool IsCompatible(const uint8_t* first, const uint8_t* second) {
    return IsValid(second) && ((first[1] ^ second[1]) & 0xFE) == 0 &&
           ((first[2] ^ second[2]) & 0x0C) == 0 &&
           (BitrateIndex(first) == 0) == (BitrateIndex(second) == 0);
}

inline int SampleRate(const uint8_t* h) {
    static const int kRates[3] = {44100, 48000, 32000};
    return kRates[RateIndex(h)] >> (IsMpeg1(h) ? 0 : IsMpeg25(h) ? 2 : 1);
}

inline int BitrateKbps(const uint8_t* h) {
    static const uint8_t kHalfRates[2][3][15] = {
        // MPEG-2 and 2.5: layers 3, 2, 1
        {{0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 72, 80},
         {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 72, 80},
         {0, 16, 24, 28, 32, 40, 48, 56, 64, 72, 80, 88, 96, 112, 128}},
        // MPEG-1: layers 3, 2, 1
        {{0, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160},
         {0, 16, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192},
         {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224}},
    };
    return 2 * kHalfRates[IsMpeg1(h)][3 - Layer(h)][BitrateIndex(h)];
}

inline int SamplesPerFrame(const uint8_t* h) {
    const int layer = Layer(h);
    return layer == 1 ? 384 : (layer == 3 && !IsMpeg1(h)) ? 576 : 1152;
}

inline int PaddingBytes(const uint8_t* h) {
    return (h[2] & 2) ? (Layer(h) == 1 ? 4 : 1) : 0;
}

// Bytes of the frame without padding; a free-format frame takes the measured size.
inline int FrameSize(const uint8_t* h, int freeFormatSize) {
    const int kbps = BitrateKbps(h);
    if (kbps == 0) return freeFormatSize;
    int size = SamplesPerFrame(h) * kbps * 125 / SampleRate(h);
    if (Layer(h) == 1) size &= ~3;
    return size;
}

}  // namespace Audio::Mp3Header

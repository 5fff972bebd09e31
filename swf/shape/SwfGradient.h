#pragma once
// Gradient records of fill styles (and of the gradient glow and bevel filters), and the
// colour ramp the renderers sample them through.

#include <cstdint>
#include <vector>

// Colours are one RGBA word: red in the lowest byte, alpha in the highest.
struct SwfGradientRecord {
    uint8_t ratio = 0;
    uint32_t color = 0;

    bool operator==(const SwfGradientRecord&) const = default;
};

struct SwfGradient {
    uint8_t spreadMode = 0;                  // 0 pad, 1 reflect, 2 repeat; 3 kept as read
    uint8_t interpolationMode = 0;           // 0 normal RGB, 1 linear RGB; other values kept as read
    float focalPoint = 0.0f;                 // focal radial gradients only, -128..128
    std::vector<SwfGradientRecord> records;  // at most 15, in stored order

    // count RGBA entries (4 bytes each, R, G, B, A) into output, interpolating between the
    // stops by ratio as entry index; the renderers ask for 256.
    void BuildRamp(uint8_t* output, int count) const;
};

// Channel conversions of linear-RGB gradients, built once on first use.
struct SrgbTables {
    uint8_t srgbToLinear[256];
    uint8_t linearToSrgb[256];

    static const SrgbTables& Get();
};

inline uint32_t SwfPackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

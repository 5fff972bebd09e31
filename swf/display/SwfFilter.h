#pragma once
// Bitmap filters of a placed object (PlaceObject3/4) or a button record (DefineButton2):
// the FILTERLIST record and its reader. The filter classes of both script machines build
// the same record; the members below are the ones a file can set.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfBitReader.h"
#include "swf/shape/SwfGradient.h"

struct SwfFilter {
    enum Id : uint8_t {
        DropShadow = 0,
        Blur = 1,
        Glow = 2,
        Bevel = 3,
        GradientGlow = 4,
        Convolution = 5,
        ColorMatrix = 6,
        GradientBevel = 7,
    };
    // Highest id a file may carry.
    static constexpr uint8_t LastFileId = GradientBevel;
    // Kernels above this many values are refused (32 x 32).
    static constexpr int32_t MaxKernelValues = 1024;
    static constexpr int32_t ColorMatrixValues = 20;

    uint8_t filterId = DropShadow;
    // R, G, B, A. For a bevel, `color` is the first colour of the record and
    // `highlightColor` the second.
    std::array<uint8_t, 4> color{};
    std::array<uint8_t, 4> highlightColor{};
    std::vector<SwfGradientRecord> gradientStops;
    float blurX = 0.0f;
    float blurY = 0.0f;
    float angle = 0.0f;  // radians
    float distance = 0.0f;
    float strength = 0.0f;
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true;
    bool onTop = false;
    int32_t passes = 1;
    // Convolution: matrixX * matrixY values row by row; ColorMatrix: 20 values.
    std::vector<float> matrix;
    int32_t matrixX = 0;
    int32_t matrixY = 0;
    float divisor = 0.0f;
    float bias = 0.0f;
    std::array<uint8_t, 4> defaultColor{};
    bool clamp = false;
    bool preserveAlpha = false;
};

using SwfFilterList = std::vector<std::shared_ptr<SwfFilter>>;

class SwfFilterReader {
public:
    // One FILTERLIST from the reader's position. Throws SwfReadException "Unknown filter id
    // <id>." for an id above 7, "Convolution kernel size <x>x<y> is out of range." for a
    // kernel of more than 1024 values, and the reader's error for a cut-off field; the whole
    // list is then lost.
    static SwfFilterList ReadFilterList(SwfBitReader& reader);
};

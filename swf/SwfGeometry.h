#pragma once
// The value records that recur all over the SWF format, as SwfBitReader returns them.

#include <cstdint>

#include "base/core/ColorTransform.h"

// RECT, in twips.
struct SwfRect {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;

    bool operator==(const SwfRect&) const = default;
};

// MATRIX: a = ScaleX, b = RotateSkew0, c = RotateSkew1, d = ScaleY; tx, ty in twips.
struct SwfMatrix {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    bool operator==(const SwfMatrix&) const = default;
};

// CXFORM / CXFORMWITHALPHA: the base library's colour transform, shared with the display
// list and the script machines.
using SwfColorTransform = ColorTransform;

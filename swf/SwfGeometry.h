#pragma once
// The value records that recur all over the SWF format, as SwfBitReader returns them.

#include <cstdint>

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

// CXFORM / CXFORMWITHALPHA. Multipliers are plain factors (1 = unchanged); offsets are
// fractions of a whole channel (the file's offset / 255).
struct SwfColorTransform {
    float redMultiplier = 1.0f;
    float greenMultiplier = 1.0f;
    float blueMultiplier = 1.0f;
    float alphaMultiplier = 1.0f;
    float redOffset = 0.0f;
    float greenOffset = 0.0f;
    float blueOffset = 0.0f;
    float alphaOffset = 0.0f;

    bool operator==(const SwfColorTransform&) const = default;

    // The inner transform seen through the outer one: multipliers multiply; the inner
    // offsets are scaled by the outer multipliers before the outer offsets are added.
    static SwfColorTransform Concatenate(const SwfColorTransform& outer, const SwfColorTransform& inner) noexcept {
        SwfColorTransform r;
        r.redMultiplier = outer.redMultiplier * inner.redMultiplier;
        r.greenMultiplier = outer.greenMultiplier * inner.greenMultiplier;
        r.blueMultiplier = outer.blueMultiplier * inner.blueMultiplier;
        r.alphaMultiplier = outer.alphaMultiplier * inner.alphaMultiplier;
        r.redOffset = outer.redMultiplier * inner.redOffset + outer.redOffset;
        r.greenOffset = outer.greenMultiplier * inner.greenOffset + outer.greenOffset;
        r.blueOffset = outer.blueMultiplier * inner.blueOffset + outer.blueOffset;
        r.alphaOffset = outer.alphaMultiplier * inner.alphaOffset + outer.alphaOffset;
        return r;
    }
};

#pragma once
// The colour transform of SWF records, the display list and both script machines.
// Multipliers are plain factors (1 = unchanged); offsets are fractions of a whole
// channel (the file's or the script's offset / 255, so an offset of 1 adds 255).

#include <span>

struct ColorTransform {
    float redMultiplier = 1.0f;
    float greenMultiplier = 1.0f;
    float blueMultiplier = 1.0f;
    float alphaMultiplier = 1.0f;
    float redOffset = 0.0f;
    float greenOffset = 0.0f;
    float blueOffset = 0.0f;
    float alphaOffset = 0.0f;

    bool operator==(const ColorTransform&) const = default;

    // Exact comparison: multipliers 1, offsets 0 (a NaN is not equal).
    bool IsIdentity() const noexcept {
        return redMultiplier == 1.0f && greenMultiplier == 1.0f && blueMultiplier == 1.0f &&
               alphaMultiplier == 1.0f && redOffset == 0.0f && greenOffset == 0.0f && blueOffset == 0.0f &&
               alphaOffset == 0.0f;
    }

    // Multipliers that are 256 in 1/256 steps (truncated) and zero offsets change no
    // stored channel, so callers skip the transform.
    static bool IsNearIdentity(float redMul, float greenMul, float blueMul, float alphaMul, float redOff,
                               float greenOff, float blueOff, float alphaOff) noexcept {
        auto whole = [](float m) {
            const float scaled = m * 256.0f;
            return scaled >= 256.0f && scaled < 257.0f;
        };
        return whole(redMul) && whole(greenMul) && whole(blueMul) && whole(alphaMul) && redOff == 0.0f &&
               greenOff == 0.0f && blueOff == 0.0f && alphaOff == 0.0f;
    }

    // The inner transform seen through the outer one in floating point: multipliers
    // multiply; the inner offsets are scaled by the outer multipliers before the outer
    // offsets are added.
    static ColorTransform Concatenate(const ColorTransform& outer, const ColorTransform& inner) noexcept {
        ColorTransform r;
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

    // The same fold over a chain (innermost first: the object's own transform, then
    // each ancestor's), but in the display list's own arithmetic that scripts observe:
    // 8.8 fixed-point multipliers and whole-number offsets in signed 16 bits that wrap.
    // An empty chain is the identity.
    static ColorTransform ConcatenateChain(std::span<const ColorTransform> chain) noexcept;
};

#pragma once
// Small value types of the graphics layer.

#include <cmath>
#include <cstdint>

#include "gfx/Color32.h"
#include "gfx/Matrix4x4.h"

namespace Gfx {

using ::Color32;
using ::Matrix4x4;

// Four floats r, g, b, a, nominally 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;

    // Each channel clamped to [0, 1], times 255, rounded to nearest with ties to
    // even. NaN reads as 0 so no channel is ever converted from an undefined float.
    Color32 ToColor32() const noexcept
    {
        return Color32{ToByte(r), ToByte(g), ToByte(b), ToByte(a)};
    }

private:
    static uint8_t ToByte(float value) noexcept
    {
        if (!(value > 0)) return 0;  // negatives and NaN
        if (value > 1) value = 1;
        return static_cast<uint8_t>(std::nearbyint(value * 255.0f));
    }
};

struct Vector2 {
    float x = 0, y = 0;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// Axis-aligned box: centre and extents (half the size on each axis).
struct Bounds {
    Vector3 center;
    Vector3 extents;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The index width a mesh owner asks for; the uploaded width may be wider.
enum class IndexFormat : int32_t { UInt16 = 0, UInt32 = 1 };

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

// Pixel rectangle in floats; y counts from the bottom row of a target.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

enum class TextureFormat : int32_t {
    A8 = 0,
    RGB8 = 1,
    RGBA8 = 2,
    R8 = 3,
    R32F = 4,
    RGBA16F = 5,
    RGBA32F = 6,
    ARGB8 = 7,
    LA8 = 8,
};

// Codes other than those listed sample as Bilinear.
enum class FilterMode : int32_t { Point = 0, Bilinear = 1, Trilinear = 2 };
// Codes above 3 wrap as Repeat.
enum class WrapMode : int32_t { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };

enum class TextureDimension : int32_t { Tex2D = 2, Cube = 4 };

// The short colour-format code of render textures. 7 reads as 3; 6, 11 and
// other codes read as 0.
enum class RenderTextureFormat : int32_t {
    RGBA8 = 0,
    R8 = 1,
    R32F = 2,
    RGBA16F = 3,
    RGBA32F = 4,
    Depth = 5,
    R16F = 8,
    RG16F = 9,
    RG32F = 10,
};

enum class MeshTopology : int32_t { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 };

// Blend-factor codes read from a material's "_SrcBlend", "_DstBlend",
// "_SrcAlphaBlend" and "_DstAlphaBlend"; any other code means One.
enum class BlendFactor : int32_t {
    Zero = 0,
    One = 1,
    DstColor = 2,
    SrcColor = 3,
    OneMinusDstColor = 4,
    SrcAlpha = 5,
    OneMinusSrcColor = 6,
    DstAlpha = 7,
    OneMinusDstAlpha = 8,
    SrcAlphaSaturate = 9,
    OneMinusSrcAlpha = 10,
};

}  // namespace Gfx

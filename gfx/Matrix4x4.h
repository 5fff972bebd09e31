#pragma once
// Column-major 4 x 4 float matrix: a point (x, y, z, 1) maps to
// x' = m[0] x + m[4] y + m[8] z + m[12], ..., w = m[3] x + m[7] y + m[11] z + m[15]
// (element of row r and column c at index 4c + r).

#include <array>

struct Matrix4x4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 Identity() noexcept { return {}; }
    static Matrix4x4 Translation(float x, float y, float z) noexcept;
    static Matrix4x4 Scale(float x, float y, float z) noexcept;
    // a x b: b is applied to a point first.
    static Matrix4x4 Multiply(const Matrix4x4& a, const Matrix4x4& b) noexcept;
    // A singular matrix gives the zero matrix (callers check invertibility first).
    static Matrix4x4 Inverse(const Matrix4x4& a) noexcept;
    // Orthographic projection of the box onto clip space [-1, 1] (z: near -> -1, far -> 1).
    // Defined with the camera (gfx/Camera.cpp).
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane) noexcept;
    bool IsIdentity() const noexcept { return *this == Identity(); }
    float operator[](int i) const noexcept { return m[i]; }
    float& operator[](int i) noexcept { return m[i]; }
    bool operator==(const Matrix4x4&) const = default;
};

#pragma once
// How a scale-9 grid maps an object's local pixels into its parent: a matrix
// without scale plus a piecewise stretch per axis. Built on demand, never stored.

#include <array>

#include "gfx/Matrix4x4.h"

struct Scale9Axis {
    std::array<float, 4> source{};       // S0..S3: bounds edge, grid edges, bounds edge
    std::array<float, 4> destination{};  // D0..D3
};

struct Scale9Mapping {
    float a = 1, b = 0, c = 0, d = 1;  // linear part with the scale taken out
    float tx = 0, ty = 0;              // twips
    Scale9Axis x, y;

    static Scale9Axis BuildAxis(float a, float b, float c, float d, float scale) noexcept;
    // Piecewise map of v (pixels) from the edges `from` onto the edges `to`.
    static double MapAxis(double v, const std::array<float, 4>& from, const std::array<float, 4>& to) noexcept;
    // Column and row 0..2; 3 gives a zero-sized cell.
    Matrix4x4 CellTransform(int column, int row) const noexcept;
    Matrix4x4 CellRect(int column, int row) const noexcept;
};

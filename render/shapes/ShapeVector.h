#pragma once
// The 2D point of shape meshing (twips or pixels, 32-bit floats) and the few operations
// the outliners need. Code outside namespace Render reaches the operators with
// `using namespace Render;` (they are not found by argument lookup).

#include "gfx/GfxTypes.h"

namespace Render {

using Vector2 = Gfx::Vector2;

inline Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
inline Vector2 operator*(Vector2 a, float k) { return {a.x * k, a.y * k}; }
inline Vector2 operator*(float k, Vector2 a) { return {a.x * k, a.y * k}; }
inline Vector2 operator/(Vector2 a, float k) { return {a.x / k, a.y / k}; }
inline float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
// z of the 3D cross product: positive when b turns counter-clockwise from a (y up).
inline float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
inline float LengthSquared(Vector2 a) { return a.x * a.x + a.y * a.y; }
// Left normal: (x, y) -> (-y, x).
inline Vector2 Perp(Vector2 a) { return {-a.y, a.x}; }

}  // namespace Render

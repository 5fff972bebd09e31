#pragma once
// The last stage of a mesh build: streams checked for alignment, triangles the graphics
// layer cannot take dropped, bounds measured, the result uploaded into a Mesh. The
// operations are SwfMeshBuilder's (CreateShapeMesh, ValidateAndCompact, ...); this header
// holds the vertex rule they share.

#include "gfx/GfxTypes.h"
#include "render/shapes/ShapeVector.h"

namespace Render {

// Largest single-precision value below 2^61: positions beyond it are refused.
inline constexpr float MaxMeshCoordinate = 2.3058428e18f;
inline constexpr float MaxMeshTexcoord = 3.4028235e38f;

// NaN and infinities are never valid.
bool IsValidMeshPosition(const Gfx::Vector3& p);
bool IsValidMeshTexcoord(const Vector2& uv);
bool IsValidMeshTexcoord(const Gfx::Vector3& uv);

}  // namespace Render

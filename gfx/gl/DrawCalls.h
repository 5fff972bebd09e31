#pragma once
// The draw operations of the GL layer (after Material::SetPass returned true)
// and GL::Clear, with the process-wide GPU-work counters the performance
// report reads. Every draw and clear brings the render target up to date
// first and marks it drawn afterwards. Mesh::DrawSubmesh is defined here.
// Empty requests (non-positive counts, nothing to draw) do nothing and report
// nothing. Main thread only.

#include <cstdint>

#include "gfx/GfxTypes.h"

namespace Gfx {
class GraphicsBuffer;
}

namespace Gfx::OpenGl {

enum ClearFlags : uint32_t { ClearColor = 1, ClearDepth = 2, ClearStencil = 4 };

// The vertex array of procedural draws (empty, made on first use), bound
// through the cache; location 3 ("in_COLOR") reads opaque white.
void BindProceduralVertexArray();

namespace Graphics {

// Geometry built by the vertex shader from gl_VertexID. Quads use the shared
// quad index buffer: vertexCount / 4 quads, remaining vertices ignored.
void DrawProceduralNow(MeshTopology topology, int32_t vertexCount, int32_t instanceCount = 1);
// Indexed through the buffer's element-buffer name (32-bit indices).
void DrawProceduralIndexedNow(GraphicsBuffer& indices, MeshTopology topology, int32_t indexCount,
                              int32_t instanceCount = 1);

}  // namespace Graphics

namespace GL {

// Clears the current target inside the viewport. flags: ClearFlags.
// Colour clears every colour buffer of the set (one for the screen); the
// colour, depth and stencil write masks are left fully on.
void Clear(uint32_t flags, const Color& color, float depth, int32_t stencil);

}  // namespace GL

// Indices the shared quad index buffer holds (6 per quad; it only grows, to
// at most 6 x 2^20).
uint64_t GetQuadIndexCapacity() noexcept;

// Counters (never reset).
uint64_t GetDrawCount() noexcept;
uint64_t GetPassCount() noexcept;
uint64_t GetBlitCount() noexcept;
// One blit; the next draw counts as a new pass.
void CountBlit() noexcept;
// Counts one draw into the current target (done by every draw here; for
// draw paths elsewhere in the layer).
void CountDraw() noexcept;

}  // namespace Gfx::OpenGl

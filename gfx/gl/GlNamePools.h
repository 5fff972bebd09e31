#pragma once
// Process-wide pools of GL object names, refilled 256 at a time so that making
// buffers, textures and vertex arrays costs no glGen* call in steady state.
// Each new name is bound once so that its object exists, and names are handed
// out in the order GL generated them. Names never return to a pool: objects are
// deleted with glDelete*. Main thread only.

#include <cstddef>
#include <cstdint>

#include "gfx/gl/GlFunctions.h"

namespace Gfx::OpenGl {

inline constexpr int32_t NamePoolRefill = 256;
// Vertex arrays of destroyed meshes kept for the next mesh, at most.
inline constexpr size_t RecycledVertexArrayLimit = 256;

// Never fails (0 only without a GL context).
GLuint AcquireBufferName();
GLuint AcquireTextureName();
GLuint AcquireVertexArrayName();

// Fill the pool when it is empty; otherwise nothing.
void WarmBufferNamePool();
void WarmVertexArrayPool();

// Names waiting in each pool.
size_t BufferNamePoolSize() noexcept;
size_t TextureNamePoolSize() noexcept;
size_t VertexArrayNamePoolSize() noexcept;

// ---- mesh vertex arrays (gl/MeshUpload.cpp) ----
// Vertex arrays of destroyed meshes waiting for the next mesh.
size_t RecycledVertexArrayCount() noexcept;
// Deletes the waiting vertex arrays and their buffers (shut-down, tests).
void DeleteRecycledVertexArrays();
// Deletes the GL objects of meshes released on another thread. Upload and release
// on the main thread call it; call it once per frame when meshes die on workers.
void DeletePendingMeshObjects();

}  // namespace Gfx::OpenGl

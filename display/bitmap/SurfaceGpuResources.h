#pragma once
// The graphics-layer side of one bitmap surface: the upload texture that mirrors the
// processor pixels and the three render targets that hold GPU-drawn content.
//
// Shared between the surface and the tracked-surfaces list (BitmapSurfaces.cpp), so
// that the textures of a surface that has died are still released on the thread that
// owns the graphics context. Every texture held here is counted in GpuBitmapBytes;
// whoever empties a slot counts its bytes out (ReleaseUploadTexture,
// RenderTexturePool::Return, BitmapTextures::DropTexture).

#include <memory>

#include "display/bitmap/SwfBitmapSurface.h"

// Tells SwfBitmapSurface.cpp that the complete type is available.
#define VORBELIN_SURFACE_GPU_RESOURCES 1

namespace Gfx {
class Texture2D;
class RenderTexture;
}  // namespace Gfx

struct SwfBitmapSurface::GpuResources {
    // "Vorbelin BitmapData Texture": the processor pixels (or their reduced copy).
    std::shared_ptr<Gfx::Texture2D> uploadTexture;
    // "Vorbelin BitmapData Current": the GPU content while the surface is GPU-resident.
    std::shared_ptr<Gfx::RenderTexture> currentTarget;
    // "Vorbelin BitmapData Draw": scratch for draws that read the current content.
    std::shared_ptr<Gfx::RenderTexture> drawTarget;
    // "Vorbelin BitmapData Straight": straight-alpha copy of premultiplied content.
    std::shared_ptr<Gfx::RenderTexture> straightTarget;

    // Frees the upload texture without pooling, counting its bytes out.
    void ReleaseUploadTexture();
    // Current, draw and straight targets go back to the render-texture pool.
    void ReturnTargets();
    bool HasAny() const { return uploadTexture || currentTarget || drawTarget || straightTarget; }
};

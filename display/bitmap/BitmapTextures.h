#pragma once
// Process-wide graphics objects and helpers shared by all bitmap surfaces: the
// uniform texel, the alpha-convert material, the single-pixel read texture, texture
// byte sizes, release without pooling, and the read-back statistics.
//
// Main thread (the one owning the graphics context), except where noted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Gfx {
class Material;
class RenderTexture;
class Texture;
class Texture2D;
}  // namespace Gfx

class BitmapTextures {
public:
    // 1 x 1 white texel that renderers stretch over a surface whose content is a
    // uniform fill, scaling their colour multipliers by the fill. Thread-safe creation.
    static const std::shared_ptr<Gfx::Texture2D>& UniformTexel();

    // The material of "Hidden/Vorbelin/AlphaConvert", or null when the graphics layer
    // has no such program; a failed lookup is remembered and not retried.
    static Gfx::Material* AlphaConvertMaterial();
    // Pass 0: straight to premultiplied; pass 1: premultiplied to straight. Without
    // the material the conversion degrades to a plain copy.
    static void ConvertAlphaBlit(Gfx::Texture* source, Gfx::RenderTexture* destination, int pass);

    // The readable 1 x 1 texture that single-pixel read-backs land in.
    static Gfx::Texture2D& PixelReadTexture();

    // width x height x 4; x 8 for a render texture with a depth buffer.
    static int64_t TextureBytes(const Gfx::Texture& texture);

    // Destroys a render target without pooling: its bytes leave GpuBitmapBytes, its
    // GL objects are deleted and the slot is emptied. Nothing for an empty slot.
    static void DropTexture(std::shared_ptr<Gfx::RenderTexture>& slot);
    // The same for an upload texture.
    static void DropTexture(std::shared_ptr<Gfx::Texture2D>& slot);
};

// Read-back and GPU draw counters (any thread; relaxed atomics).
struct BitmapReadbackStats {
    static inline std::atomic<int64_t> Reads{0};
    static inline std::atomic<int64_t> Pixels{0};
    static inline std::atomic<int64_t> TotalNanoseconds{0};
    static inline std::atomic<int64_t> GpuWaitNanoseconds{0};
    // Counted by the drawing and blit code.
    static inline std::atomic<int64_t> Draws{0};
    static inline std::atomic<int64_t> GpuBlits{0};

    // "VORBELIN_BENCH bitmaps readbacks=... (... Kpx, ... ms) draws=... gpuBlits=...".
    static std::string FormatBenchLine();
    static void Reset();
};

#pragma once
// Maps textures made from bitmap surfaces back to what they stand for.
//
// TextureRegistry: a reduced (oversized) upload texture or a snapshot -> the logical
// size of its surface, which renderers draw it at. TextureSurfaceRegistry: a snapshot
// texture -> the surface it was made from, kept alive as long as the entry, so that a
// BitmapData made again from the snapshot copies the full-size pixels.
//
// Entries are keyed by the texture's address and hold a weak reference to it, so an
// entry whose texture died (and whose address may be reused) is recognised and
// erased. Both are guarded by their own mutex.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Gfx {
class Texture;
}  // namespace Gfx

class SwfBitmapSurface;

class TextureRegistry {
public:
    static void Register(const std::shared_ptr<Gfx::Texture>& texture, int32_t logicalWidth, int32_t logicalHeight);
    // The registered logical size; the texture's own size when not registered; 0 for null.
    static int32_t LogicalWidth(const Gfx::Texture* texture);
    static int32_t LogicalHeight(const Gfx::Texture* texture);
    static void PurgeExpired();
    static size_t Count();
};

class TextureSurfaceRegistry {
public:
    static void Register(const std::shared_ptr<Gfx::Texture>& texture, std::shared_ptr<SwfBitmapSurface> surface);
    // The surface made into this texture; empty when unknown. An entry whose texture
    // has died is erased.
    static std::shared_ptr<SwfBitmapSurface> Find(const Gfx::Texture* texture);
    static void PurgeExpired();
    static size_t Count();
};

#pragma once
// What the display renderers see of a loaded movie: its caches, its tables of shape
// meshes and bitmap textures, and the resolution of character ids across imports.
// The player's movie context implements it; the renderer reaches it by movie id
// through a MovieAssetsLookup.

#include <cstdint>
#include <functional>
#include <memory>

class SwfMovie;
class SwfCharacter;

namespace Gfx {
class Texture;
}
namespace Render {
struct ShapeMesh;
}

namespace Rendering {
class SwfTextureCache;
class SwfMeshCache;

// Shape meshes of a movie's shape characters at their definition scale, by character id.
class ShapeMeshTable {
public:
    virtual ~ShapeMeshTable() = default;
    // Built through the movie's mesh cache on first use, then kept; null for unknown ids.
    virtual std::shared_ptr<Render::ShapeMesh> GetShapeMesh(int32_t characterId) = 0;
};

// Textures the movie keeps for its bitmap characters.
class BitmapTextureTable {
public:
    virtual ~BitmapTextureTable() = default;
    virtual std::shared_ptr<Gfx::Texture> GetTexture(int32_t characterId) = 0;
};
}  // namespace Rendering

class IMovieAssets {
public:
    virtual ~IMovieAssets() = default;
    virtual std::shared_ptr<SwfMovie> GetParsedMovie() const = 0;
    virtual Rendering::SwfTextureCache* GetTextureCache() = 0;
    virtual Rendering::SwfMeshCache* GetMeshCache() = 0;
    // May be null.
    virtual Rendering::BitmapTextureTable* GetBitmapTextureTable() = 0;
    // May be null.
    virtual Rendering::ShapeMeshTable* GetShapeMeshTable() = 0;
    // found, the character, the assets of the movie that defines it (null when not found)
    // and the id there.
    virtual bool ResolveCharacter(uint16_t characterId, std::shared_ptr<SwfCharacter>& character,
                                  IMovieAssets*& definingAssets, uint16_t& definingId) = 0;
};

namespace Rendering {
// Movie id -> that movie's assets; the first loaded movie's when none matches, null
// when no movie is loaded.
using MovieAssetsLookup = std::function<IMovieAssets*(int32_t movieId)>;
}  // namespace Rendering

#pragma once
// Default property values of a shader (one block per definition, consulted
// after the per-draw block and the material, before the global table) and the
// textures that stand in where nothing is set: the five solid 2D textures and
// the default cube. Main thread only for the blocks; the textures may be
// asked for from any thread (their GL side is made on first bind).

#include <memory>
#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {
class MaterialPropertyBlock;
class Texture;
class Texture2D;
}  // namespace Gfx

namespace Gfx::OpenGl {

// The block of defaults, built on the first request: vectors (types 3, 4),
// 2D textures by default name plus "<name>_ST" = (1, 1, 0, 0) (type 5), the
// default cube (type 6), floats (0, 1, 2); a later declaration of the same
// name overwrites. Null definition: an empty block.
const MaterialPropertyBlock& GetShaderDefaultProperties(const ShaderDefinition* shader);
// Drops the block (ReleaseShaderPrograms does this); the next request rebuilds it.
void RemoveShaderDefaultProperties(const ShaderDefinition* shader);

// The process-wide 4 x 4 solid textures "DodadWhite" (255, 255, 255, 255),
// "DodadBlack" (0, 0, 0, 0), "DodadGrey" (128 each), "DodadNormalMap"
// (128, 128, 255, 128) and "DodadRed" (255, 0, 0, 0); the same object on
// every call.
std::shared_ptr<Texture2D> WhiteTexture();
std::shared_ptr<Texture2D> BlackTexture();
std::shared_ptr<Texture2D> GreyTexture();
std::shared_ptr<Texture2D> NormalMapTexture();
std::shared_ptr<Texture2D> RedTexture();
// The texture a declared default name stands for (exact comparison): "white",
// "black", "bump", "red"; anything else grey.
std::shared_ptr<Texture2D> DefaultTextureFor(std::string_view defaultName);

// The 1 x 1 cube "DodadDefaultCube", every face (128, 128, 128, 128); lives
// for the process. Its GL texture is made on the first GetNativeTexturePtr.
std::shared_ptr<Texture> GetDefaultCubemap();

}  // namespace Gfx::OpenGl

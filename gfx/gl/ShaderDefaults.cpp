#include "gfx/gl/ShaderDefaults.h"

#include <unordered_map>

#include "base/core/DefaultHash.h"
#include "gfx/Material.h"
#include "gfx/Texture.h"

namespace Gfx::OpenGl {
namespace {

// Keys hashed with FNV-1a over the pointer's eight bytes.
using ShaderDefaultPropertyCache =
    std::unordered_map<const ShaderDefinition*, MaterialPropertyBlock, DefaultHash<const ShaderDefinition*>>;

ShaderDefaultPropertyCache& Cache()
{
    static auto* cache = new ShaderDefaultPropertyCache;
    return *cache;
}

}  // namespace

const MaterialPropertyBlock& GetShaderDefaultProperties(const ShaderDefinition* shader)
{
    static const MaterialPropertyBlock* empty = new MaterialPropertyBlock;
    if (shader == nullptr) return *empty;
    ShaderDefaultPropertyCache& cache = Cache();
    const auto found = cache.find(shader);
    if (found != cache.end()) return found->second;
    MaterialPropertyBlock& block = cache[shader];
    for (const ShaderPropertyDefinition& property : shader->properties) {
        const int32_t id = Shader::PropertyToID(property.name);
        const auto& d = property.defaultValue;
        switch (property.type) {
            case 3:
            case 4: block.SetVector(id, Vector4{d[0], d[1], d[2], d[3]}); break;
            case 5:
                block.SetTexture(id, std::shared_ptr<Texture>(DefaultTextureFor(property.defaultTexture)));
                block.SetVector(Shader::PropertyToID(property.name + "_ST"), Vector4{1, 1, 0, 0});
                break;
            case 6: block.SetTexture(id, GetDefaultCubemap()); break;
            case 0:
            case 1:
            case 2: block.SetFloat(id, d[0]); break;
            default: break;
        }
    }
    return block;
}

void RemoveShaderDefaultProperties(const ShaderDefinition* shader)
{
    Cache().erase(shader);
}

std::shared_ptr<Texture2D> WhiteTexture() { return Texture2D::WhiteTexture(); }

std::shared_ptr<Texture2D> BlackTexture() { return Texture2D::BlackTexture(); }

std::shared_ptr<Texture2D> GreyTexture() { return Texture2D::GreyTexture(); }

std::shared_ptr<Texture2D> NormalMapTexture() { return Texture2D::NormalMapTexture(); }

std::shared_ptr<Texture2D> RedTexture() { return Texture2D::RedTexture(); }

std::shared_ptr<Texture2D> DefaultTextureFor(std::string_view defaultName)
{
    if (defaultName == "white") return WhiteTexture();
    if (defaultName == "black") return BlackTexture();
    if (defaultName == "bump") return NormalMapTexture();
    if (defaultName == "red") return RedTexture();
    return GreyTexture();
}

std::shared_ptr<Texture> GetDefaultCubemap()
{
    static const std::shared_ptr<Texture> cube = [] {
        auto made = std::make_shared<Cubemap>(1, TextureFormat::RGBA8, false);
        for (int32_t face = 0; face < 6; ++face) made->SetPixel(face, 0, 0, Color{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f});
        made->SetName("DodadDefaultCube");
        return made;
    }();
    return cube;
}

}  // namespace Gfx::OpenGl

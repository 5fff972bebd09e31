#include "gfx/gl/ShaderDefaults.h"

#include <unordered_map>

#include "gfx/Material.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlStateCache.h"

namespace Gfx::OpenGl {
namespace {

struct PointerHash {
    size_t operator()(const void* pointer) const noexcept
    {
        auto value = reinterpret_cast<uint64_t>(pointer);
        uint64_t hash = 14695981039346656037ull;
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

using ShaderDefaultPropertyCache = std::unordered_map<const ShaderDefinition*, MaterialPropertyBlock, PointerHash>;

ShaderDefaultPropertyCache& Cache()
{
    static auto* cache = new ShaderDefaultPropertyCache;
    return *cache;
}

std::shared_ptr<Texture2D> CreateSolidColor(const char* name, Color32 color)
{
    auto texture = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA8, false, false);
    texture->SetPixels32(std::vector<Color32>(16, color));
    texture->SetName(name);
    return texture;
}

// The default cube: 1 x 1 per face, made straight in GL on first use since
// the texture classes have no cube maps yet.
class DefaultCube final : public Texture {
public:
    DefaultCube() : Texture(1, 1, WrapMode::Clamp) { SetName("DodadDefaultCube"); }
    ~DefaultCube() override = default;

    TextureDimension GetDimension() const override { return TextureDimension::Cube; }
    int32_t GetMipmapCount() const override { return 1; }
    uint32_t GetNativeTexturePtr() override
    {
        if (name_ != 0 || glGenTextures == nullptr) return name_;
        glGenTextures(1, &name_);
        GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_CUBE_MAP, name_);
        const uint8_t texel[4] = {128, 128, 128, 128};
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        MarkUpdated();
        return name_;
    }
    int64_t GetGpuMemorySize() const override { return name_ != 0 ? 24 : 0; }
    void ReleaseGpuResources() override
    {
        if (name_ == 0) return;
        GlStateCache::Get().ForgetTextureUnits();
        glDeleteTextures(1, &name_);
        name_ = 0;
    }

private:
    GLuint name_ = 0;
};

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

std::shared_ptr<Texture2D> WhiteTexture()
{
    static const auto texture = CreateSolidColor("DodadWhite", {255, 255, 255, 255});
    return texture;
}

std::shared_ptr<Texture2D> BlackTexture()
{
    static const auto texture = CreateSolidColor("DodadBlack", {0, 0, 0, 0});
    return texture;
}

std::shared_ptr<Texture2D> GreyTexture()
{
    static const auto texture = CreateSolidColor("DodadGrey", {128, 128, 128, 128});
    return texture;
}

std::shared_ptr<Texture2D> NormalMapTexture()
{
    static const auto texture = CreateSolidColor("DodadNormalMap", {128, 128, 255, 128});
    return texture;
}

std::shared_ptr<Texture2D> RedTexture()
{
    static const auto texture = CreateSolidColor("DodadRed", {255, 0, 0, 0});
    return texture;
}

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
    static const std::shared_ptr<Texture> cube = std::make_shared<DefaultCube>();
    return cube;
}

}  // namespace Gfx::OpenGl

#pragma once
// Materials: a shader with property values and enabled keywords. Before each
// draw on GL, Material::SetPass makes one pass of the shader current (program,
// textures, uniforms, render state); a false result means skip the draw.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "gfx/GfxTypes.h"
#include "gfx/MaterialPropertyBlock.h"

namespace Gfx {

class Shader;
class Texture;

class Material {
public:
    // A material of a shader, with no properties and no keywords; its name is
    // the shader's. A null shader logs "Material created without a shader."
    explicit Material(std::shared_ptr<Shader> shader);
    // Copies name, shader, properties (textures and buffers shared), keywords;
    // the keyword version becomes the source's plus 1.
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    ~Material();

    const std::string& GetName() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::shared_ptr<Shader>& GetShader() const noexcept { return shader_; }
    int32_t GetPassCount() const noexcept;

    void SetFloat(int32_t id, float value) { properties_.SetFloat(id, value); }
    void SetFloat(std::string_view name, float value);
    // 0 when the material has no such property.
    float GetFloat(int32_t id) const;
    bool HasProperty(int32_t id) const { return properties_.Find(id) != nullptr; }
    void SetVector(int32_t id, const Vector4& value) { properties_.SetVector(id, value); }
    void SetMatrix(int32_t id, const Matrix4x4& value) { properties_.SetMatrix(id, value); }
    void SetTexture(int32_t id, std::shared_ptr<Texture> texture) { properties_.SetTexture(id, std::move(texture)); }
    void SetTexture(int32_t id, Texture* texture) { properties_.SetTexture(id, texture); }
    const MaterialPropertyBlock& GetProperties() const noexcept { return properties_; }
    MaterialPropertyBlock& GetProperties() noexcept { return properties_; }

    // Appends the keyword unless an equal one is listed; the version rises
    // only when it was appended.
    void EnableKeyword(std::string_view keyword);
    // true: as EnableKeyword; false: removes it (order of the rest kept) and
    // raises the version; an absent keyword changes nothing.
    void SetKeyword(std::string_view keyword, bool enabled);
    void DisableKeyword(std::string_view keyword) { SetKeyword(keyword, false); }
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& GetKeywords() const noexcept { return keywords_; }
    uint64_t GetKeywordVersion() const noexcept { return keywordVersion_; }

    // Carried for callers; the graphics layer does not read them.
    int32_t GetFlags() const noexcept { return flags_; }
    void SetFlags(int32_t flags) noexcept { flags_ = flags; }
    int32_t GetRenderQueue() const noexcept { return renderQueue_; }
    void SetRenderQueue(int32_t queue) noexcept { renderQueue_ = queue; }

    // Makes pass `pass` of the shader current on GL for one draw: finds or
    // builds the program for the material's keywords, binds its textures
    // (defaults where unset), sends uniforms (per-draw block, then material,
    // then shader defaults, then globals), the built-ins from objectToWorld,
    // uniform blocks, and the render state. False (draw skipped) without a
    // shader, for a pass index out of range, or when the program failed.
    // Main thread with the GL context. (Defined in gfx/gl/PassBinding.cpp.)
    bool SetPass(int32_t pass, const MaterialPropertyBlock* block, const Matrix4x4& objectToWorld) const;

    // Live materials in the process.
    static int64_t GetLiveCount() noexcept;

private:
    std::string name_;
    int32_t flags_ = 0;
    std::shared_ptr<Shader> shader_;
    MaterialPropertyBlock properties_;
    std::vector<std::string> keywords_;
    uint64_t keywordVersion_ = 0;
    int32_t renderQueue_ = -1;
};

// A material of a shader in one shared allocation.
std::shared_ptr<Material> MakeMaterial(std::shared_ptr<Shader> shader);

}  // namespace Gfx

#pragma once
// Materials (a shader with property tables) and per-draw property blocks.

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "gfx/GfxTypes.h"

namespace Gfx {

class Shader;
class Texture;

enum class MaterialPropertyKind : int32_t { None = 0, Float = 1, Vector = 2, Matrix = 3, Texture = 4 };

struct MaterialPropertyValue {
    MaterialPropertyKind kind = MaterialPropertyKind::None;
    Vector4 vector;  // a Float is (v, 0, 0, 0)
    Matrix4x4 matrix;
    Texture* texture = nullptr;
    std::shared_ptr<Texture> textureOwner;  // may be empty for a plain pointer
};

class MaterialPropertyBlock {
public:
    void SetFloat(int32_t id, float value);
    void SetVector(int32_t id, const Vector4& value);
    void SetMatrix(int32_t id, const Matrix4x4& value);
    // Shared texture: the block keeps it alive.
    void SetTexture(int32_t id, std::shared_ptr<Texture> texture);
    // Plain pointer: owned through the texture's own shared ownership when it
    // has one, else not kept alive.
    void SetTexture(int32_t id, Texture* texture);
    // Null when the id has no entry.
    const MaterialPropertyValue* Find(int32_t id) const;
    void Remove(int32_t id);
    // Erases all entries; the version moves only when there were entries.
    void Clear();
    bool IsEmpty() const noexcept { return entries_.empty(); }
    size_t GetCount() const noexcept { return entries_.size(); }
    // Grows with every change.
    uint32_t GetVersion() const noexcept { return version_; }

private:
    // A changed kind resets the entry to a fresh zero value.
    MaterialPropertyValue& GetOrCreate(int32_t id, MaterialPropertyKind kind);

    std::map<int32_t, MaterialPropertyValue> entries_;
    uint32_t version_ = 0;
};

class Material {
public:
    // A material of a shader, with empty property tables.
    explicit Material(std::shared_ptr<Shader> shader);

    const std::shared_ptr<Shader>& GetShader() const noexcept { return shader_; }
    int32_t GetPassCount() const noexcept;

    void SetFloat(int32_t id, float value) { properties_.SetFloat(id, value); }
    void SetFloat(std::string_view name, float value);
    // 0 when the material has no such property.
    float GetFloat(int32_t id) const;
    bool HasProperty(int32_t id) const { return properties_.Find(id) != nullptr; }
    void SetVector(int32_t id, const Vector4& value) { properties_.SetVector(id, value); }
    void SetTexture(int32_t id, std::shared_ptr<Texture> texture) { properties_.SetTexture(id, std::move(texture)); }
    void SetTexture(int32_t id, Texture* texture) { properties_.SetTexture(id, texture); }
    const MaterialPropertyBlock& GetProperties() const noexcept { return properties_; }

private:
    std::shared_ptr<Shader> shader_;
    MaterialPropertyBlock properties_;
};

}  // namespace Gfx

#include "gfx/Material.h"

#include "gfx/Shader.h"
#include "gfx/Texture.h"

namespace Gfx {

MaterialPropertyValue& MaterialPropertyBlock::GetOrCreate(int32_t id, MaterialPropertyKind kind)
{
    MaterialPropertyValue& value = entries_[id];
    if (value.kind != kind) {
        value = MaterialPropertyValue{};
        value.kind = kind;
    }
    ++version_;
    return value;
}

void MaterialPropertyBlock::SetFloat(int32_t id, float v) { GetOrCreate(id, MaterialPropertyKind::Float).vector = {v, 0, 0, 0}; }

void MaterialPropertyBlock::SetVector(int32_t id, const Vector4& v) { GetOrCreate(id, MaterialPropertyKind::Vector).vector = v; }

void MaterialPropertyBlock::SetMatrix(int32_t id, const Matrix4x4& m) { GetOrCreate(id, MaterialPropertyKind::Matrix).matrix = m; }

void MaterialPropertyBlock::SetTexture(int32_t id, std::shared_ptr<Texture> texture)
{
    MaterialPropertyValue& value = GetOrCreate(id, MaterialPropertyKind::Texture);
    value.texture = texture.get();
    value.textureOwner = std::move(texture);
}

void MaterialPropertyBlock::SetTexture(int32_t id, Texture* texture)
{
    MaterialPropertyValue& value = GetOrCreate(id, MaterialPropertyKind::Texture);
    value.texture = texture;
    value.textureOwner = texture != nullptr ? texture->weak_from_this().lock() : nullptr;
}

const MaterialPropertyValue* MaterialPropertyBlock::Find(int32_t id) const
{
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

void MaterialPropertyBlock::Remove(int32_t id)
{
    if (entries_.erase(id) != 0) ++version_;
}

void MaterialPropertyBlock::Clear()
{
    if (entries_.empty()) return;
    entries_.clear();
    ++version_;
}

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {}

int32_t Material::GetPassCount() const noexcept { return shader_ ? shader_->GetPassCount() : 0; }

void Material::SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }

float Material::GetFloat(int32_t id) const
{
    const MaterialPropertyValue* value = properties_.Find(id);
    return value != nullptr ? value->vector.x : 0.0f;
}

}  // namespace Gfx

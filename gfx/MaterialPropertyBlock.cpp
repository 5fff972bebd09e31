#include "gfx/MaterialPropertyBlock.h"

#include "gfx/GraphicsBuffer.h"
#include "gfx/Texture.h"

namespace Gfx {

namespace {

template <typename T>
void AssignArray(std::vector<T>& target, const T* values, int32_t count)
{
    if (values == nullptr || count <= 0) {
        target.clear();
        return;
    }
    target.assign(values, values + count);
}

}  // namespace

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
    value.temporaryId = 0;
    value.byTemporaryId = false;
}

void MaterialPropertyBlock::SetTexture(int32_t id, Texture* texture)
{
    MaterialPropertyValue& value = GetOrCreate(id, MaterialPropertyKind::Texture);
    value.texture = texture;
    value.textureOwner = texture != nullptr ? texture->weak_from_this().lock() : nullptr;
    value.temporaryId = 0;
    value.byTemporaryId = false;
}

void MaterialPropertyBlock::SetTemporaryTexture(int32_t id, int32_t temporaryId)
{
    MaterialPropertyValue& value = GetOrCreate(id, MaterialPropertyKind::Texture);
    value.texture = nullptr;
    value.textureOwner.reset();
    value.byTemporaryId = true;
    value.temporaryId = temporaryId;
}

void MaterialPropertyBlock::SetBuffer(int32_t id, std::shared_ptr<GraphicsBuffer> buffer)
{
    GetOrCreate(id, MaterialPropertyKind::Buffer).buffer = std::move(buffer);
}

void MaterialPropertyBlock::SetFloatArray(int32_t id, const float* values, int32_t count)
{
    AssignArray(GetOrCreate(id, MaterialPropertyKind::FloatArray).floats, values, count);
}

void MaterialPropertyBlock::SetVectorArray(int32_t id, const Vector4* values, int32_t count)
{
    AssignArray(GetOrCreate(id, MaterialPropertyKind::VectorArray).vectors, values, count);
}

void MaterialPropertyBlock::SetMatrixArray(int32_t id, const Matrix4x4* values, int32_t count)
{
    AssignArray(GetOrCreate(id, MaterialPropertyKind::MatrixArray).matrices, values, count);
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

const MaterialPropertyValue* ResolveMaterialProperty(const PropertyTables& tables, int32_t id)
{
    for (const MaterialPropertyBlock* table : {tables.first, tables.second, tables.third}) {
        if (table == nullptr) continue;
        if (const MaterialPropertyValue* value = table->Find(id)) return value;
    }
    return GetGlobalProperties().Find(id);
}

MaterialPropertyBlock& GetGlobalProperties()
{
    // Never destroyed: textures and buffers it holds may need GL to go away,
    // which is gone at process exit.
    static MaterialPropertyBlock* global = new MaterialPropertyBlock;
    return *global;
}

}  // namespace Gfx

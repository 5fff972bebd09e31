#pragma once
// Tables of shader inputs: property id (Shader::PropertyToID) to typed value.
// Materials embed one, per-draw overrides are free-standing blocks, and one
// process-wide block holds the global properties. Main thread only (no locks).

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gfx/GfxTypes.h"

namespace Gfx {

class Texture;
class GraphicsBuffer;

// The numbers are also stored by command buffers' recorded global-value commands.
enum class MaterialPropertyKind : int32_t {
    None = 0,
    Float = 1,
    Vector = 2,
    Matrix = 3,
    Texture = 4,
    Buffer = 5,
    FloatArray = 6,
    VectorArray = 7,
    MatrixArray = 8,
};

// A fresh value is all zero (the matrix too, not identity).
struct MaterialPropertyValue {
    MaterialPropertyKind kind = MaterialPropertyKind::None;
    Vector4 vector;  // a Float is (v, 0, 0, 0)
    Matrix4x4 matrix{{}};
    Texture* texture = nullptr;  // null when named by temporary id
    std::shared_ptr<Texture> textureOwner;  // may be empty for a plain pointer
    int32_t temporaryId = 0;
    bool byTemporaryId = false;  // the texture is the temporary render target temporaryId
    std::shared_ptr<GraphicsBuffer> buffer;
    std::vector<float> floats;
    std::vector<Vector4> vectors;
    std::vector<Matrix4x4> matrices;
};

class MaterialPropertyBlock {
public:
    using Map = std::unordered_map<int32_t, MaterialPropertyValue>;

    // The entry for id, inserted when missing. A different kind resets the
    // whole value (dropping texture, buffer and arrays) first; the same kind
    // leaves it for the caller to overwrite. Always bumps the version.
    MaterialPropertyValue& GetOrCreate(int32_t id, MaterialPropertyKind kind);

    void SetFloat(int32_t id, float value);
    void SetVector(int32_t id, const Vector4& value);
    void SetMatrix(int32_t id, const Matrix4x4& value);
    // Shared texture: the block keeps it alive.
    void SetTexture(int32_t id, std::shared_ptr<Texture> texture);
    // Plain pointer: owned through the texture's own shared ownership when it
    // has one, else not kept alive.
    void SetTexture(int32_t id, Texture* texture);
    // Names the temporary render target registered under temporaryId; looked
    // up only when a pass binds it.
    void SetTemporaryTexture(int32_t id, int32_t temporaryId);
    void SetBuffer(int32_t id, std::shared_ptr<GraphicsBuffer> buffer);
    // Copies count elements (a negative count or null source copies none).
    void SetFloatArray(int32_t id, const float* values, int32_t count);
    void SetVectorArray(int32_t id, const Vector4* values, int32_t count);
    void SetMatrixArray(int32_t id, const Matrix4x4* values, int32_t count);

    // Null when the id has no entry. Allocates nothing.
    const MaterialPropertyValue* Find(int32_t id) const;
    void Remove(int32_t id);
    // Erases all entries; the version moves only when there were entries.
    void Clear();
    bool IsEmpty() const noexcept { return entries_.empty(); }
    size_t GetCount() const noexcept { return entries_.size(); }
    // Changes with every setter and every effective Remove or Clear; a copy
    // takes the source's version.
    uint64_t GetVersion() const noexcept { return version_; }
    // In no particular order.
    const Map& GetEntries() const noexcept { return entries_; }

private:
    Map entries_;
    uint64_t version_ = 0;
};

// Up to three tables consulted in order (each may be null). Pass binding fills
// it with the draw's block, the material's properties and the shader's defaults.
struct PropertyTables {
    const MaterialPropertyBlock* first = nullptr;
    const MaterialPropertyBlock* second = nullptr;
    const MaterialPropertyBlock* third = nullptr;
};

// The entry of the first table holding id, else the global table's, else null.
// The kind is not looked at: the first holder wins.
const MaterialPropertyValue* ResolveMaterialProperty(const PropertyTables& tables, int32_t id);

// The process-wide global property table, made on first use and kept for the
// process. Main thread only.
MaterialPropertyBlock& GetGlobalProperties();

}  // namespace Gfx

#include "gfx/gl/Uniforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/FrameClock.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"

namespace Gfx::OpenGl {

namespace {

// Cache kinds besides 1-4 (vector components / single int).
constexpr int32_t kCacheMatrix3 = 9;
constexpr int32_t kCacheMatrix4 = 16;

// Truncation toward zero that cannot overflow: NaN reads as 0, huge values clamp.
int32_t Truncate(float value) noexcept
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// True (and the cache updated) when the bytes differ from what the cache holds.
bool CacheChanged(UniformValueCache& cache, int32_t kind, const void* bytes, size_t size) noexcept
{
    if (cache.kind == kind && std::memcmp(cache.value.data(), bytes, size) == 0) return false;
    cache.kind = kind;
    std::memcpy(cache.value.data(), bytes, size);
    return true;
}

int32_t FloatComponents(uint32_t glType) noexcept
{
    switch (glType) {
        case GL_FLOAT: return 1;
        case GL_FLOAT_VEC2: return 2;
        case GL_FLOAT_VEC3: return 3;
        case GL_FLOAT_VEC4: return 4;
        default: return 0;
    }
}

bool IsFloatOrVector(const MaterialPropertyValue* value) noexcept
{
    return value != nullptr && (value->kind == MaterialPropertyKind::Float || value->kind == MaterialPropertyKind::Vector);
}

void CopyComponents(float* target, const Vector4& v, int32_t components) noexcept
{
    const float all[4] = {v.x, v.y, v.z, v.w};
    std::memcpy(target, all, static_cast<size_t>(components) * sizeof(float));
}

void SendFloats(const UniformInfo& uniform, int32_t components, int32_t count, const float* values)
{
    switch (components) {
        case 1: glUniform1fv(uniform.location, count, values); break;
        case 2: glUniform2fv(uniform.location, count, values); break;
        case 3: glUniform3fv(uniform.location, count, values); break;
        default: glUniform4fv(uniform.location, count, values); break;
    }
}

void SetFloatUniform(UniformInfo& uniform, int32_t components, const MaterialPropertyValue* value)
{
    const bool arrayValue = value != nullptr && (value->kind == MaterialPropertyKind::FloatArray ||
                                                 value->kind == MaterialPropertyKind::VectorArray);
    if (uniform.arraySize < 2 && !arrayValue) {
        float v[4] = {0, 0, 0, 0};
        if (IsFloatOrVector(value)) {
            CopyComponents(v, value->vector, components);
        } else if (uniform.isScaleOffset) {
            v[0] = v[1] = 1;
        }
        if (!CacheChanged(uniform.cache, components, v, static_cast<size_t>(components) * sizeof(float))) return;
        switch (components) {
            case 1: glUniform1f(uniform.location, v[0]); break;
            case 2: glUniform2f(uniform.location, v[0], v[1]); break;
            case 3: glUniform3f(uniform.location, v[0], v[1], v[2]); break;
            default: glUniform4f(uniform.location, v[0], v[1], v[2], v[3]); break;
        }
        return;
    }

    const int32_t size = std::max(uniform.arraySize, 1);
    std::vector<float> buffer(static_cast<size_t>(size) * static_cast<size_t>(components), 0.0f);
    if (value != nullptr) {
        if (value->kind == MaterialPropertyKind::FloatArray) {
            const size_t n = std::min(value->floats.size(), static_cast<size_t>(size));
            for (size_t i = 0; i < n; ++i) buffer[i * static_cast<size_t>(components)] = value->floats[i];
        } else if (value->kind == MaterialPropertyKind::VectorArray) {
            const size_t n = std::min(value->vectors.size(), static_cast<size_t>(size));
            for (size_t i = 0; i < n; ++i) CopyComponents(&buffer[i * static_cast<size_t>(components)], value->vectors[i], components);
        } else if (IsFloatOrVector(value)) {
            CopyComponents(buffer.data(), value->vector, components);
        }
    }
    SendFloats(uniform, components, size, buffer.data());
    uniform.cache.kind = 0;
}

void SetIntUniform(UniformInfo& uniform, const MaterialPropertyValue* value)
{
    if (uniform.arraySize < 2) {
        const int32_t v = value != nullptr ? Truncate(value->vector.x) : 0;
        if (!CacheChanged(uniform.cache, 1, &v, sizeof v)) return;
        glUniform1i(uniform.location, v);
        return;
    }
    std::vector<GLint> buffer(static_cast<size_t>(uniform.arraySize), 0);
    if (value != nullptr) {
        if (value->kind == MaterialPropertyKind::FloatArray) {
            const size_t n = std::min(value->floats.size(), buffer.size());
            for (size_t i = 0; i < n; ++i) buffer[i] = Truncate(value->floats[i]);
        } else {
            buffer[0] = Truncate(value->vector.x);
        }
    }
    glUniform1iv(uniform.location, uniform.arraySize, buffer.data());
    uniform.cache.kind = 0;
}

void SetMatrix3Uniform(UniformInfo& uniform, const MaterialPropertyValue* value)
{
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (value != nullptr && value->kind == MaterialPropertyKind::Matrix) {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) m[3 * c + r] = value->matrix.m[static_cast<size_t>(4 * c + r)];
    }
    if (!CacheChanged(uniform.cache, kCacheMatrix3, m, sizeof m)) return;
    glUniformMatrix3fv(uniform.location, 1, GL_FALSE, m);
}

void SetMatrix4Uniform(UniformInfo& uniform, const MaterialPropertyValue* value)
{
    if (uniform.arraySize <= 1) {
        Matrix4x4 m = Matrix4x4::Identity();
        if (value != nullptr && value->kind == MaterialPropertyKind::Matrix) {
            m = value->matrix;
        } else if (value != nullptr && value->kind == MaterialPropertyKind::MatrixArray && !value->matrices.empty()) {
            m = value->matrices.front();
        }
        if (!CacheChanged(uniform.cache, kCacheMatrix4, m.m.data(), sizeof m.m)) return;
        glUniformMatrix4fv(uniform.location, 1, GL_FALSE, m.m.data());
        return;
    }
    std::vector<Matrix4x4> buffer(static_cast<size_t>(uniform.arraySize), Matrix4x4::Identity());
    if (value != nullptr && value->kind == MaterialPropertyKind::MatrixArray) {
        const size_t n = std::min(value->matrices.size(), buffer.size());
        std::copy_n(value->matrices.begin(), n, buffer.begin());
    }
    static_assert(sizeof(Matrix4x4) == 16 * sizeof(float));
    glUniformMatrix4fv(uniform.location, uniform.arraySize, GL_FALSE, buffer.front().m.data());
    uniform.cache.kind = 0;
}

float Reciprocal(float value) noexcept
{
    return value != 0.0f ? 1.0f / value : 0.0f;
}

// ---- uniform blocks ----

// Writes size bytes at offset only when they fit inside the block.
void WriteBytes(std::vector<uint8_t>& data, int64_t offset, const void* bytes, size_t size) noexcept
{
    if (offset < 0 || static_cast<uint64_t>(offset) > data.size() || size > data.size() - static_cast<size_t>(offset)) return;
    std::memcpy(data.data() + offset, bytes, size);
}

void WriteMatrix(std::vector<uint8_t>& data, int64_t offset, int64_t columnStride, const Matrix4x4& m) noexcept
{
    for (int c = 0; c < 4; ++c) WriteBytes(data, offset + c * columnStride, &m.m[static_cast<size_t>(4 * c)], 16);
}

void FillMember(std::vector<uint8_t>& data, const UniformBlockMember& member, const MaterialPropertyValue& value)
{
    const int64_t offset = member.offset;
    const size_t arraySize = static_cast<size_t>(std::max(member.arraySize, 0));
    if (member.glType == GL_INT || member.glType == GL_BOOL) {
        const int32_t v = Truncate(value.vector.x);
        WriteBytes(data, offset, &v, sizeof v);
        return;
    }
    if (const int32_t components = FloatComponents(member.glType); components > 0) {
        const size_t bytes = static_cast<size_t>(components) * sizeof(float);
        const int64_t stride = std::max(member.arrayStride, 16);
        if (IsFloatOrVector(&value)) {
            float v[4];
            CopyComponents(v, value.vector, components);
            WriteBytes(data, offset, v, bytes);
        } else if (value.kind == MaterialPropertyKind::VectorArray) {
            const size_t n = std::min(value.vectors.size(), arraySize);
            for (size_t i = 0; i < n; ++i) {
                float v[4];
                CopyComponents(v, value.vectors[i], components);
                WriteBytes(data, offset + static_cast<int64_t>(i) * stride, v, bytes);
            }
        } else if (value.kind == MaterialPropertyKind::FloatArray) {
            const size_t n = std::min(value.floats.size(), arraySize);
            for (size_t i = 0; i < n; ++i)
                WriteBytes(data, offset + static_cast<int64_t>(i) * stride, &value.floats[i], sizeof(float));
        }
        return;
    }
    if (member.glType == GL_FLOAT_MAT4) {
        const int64_t columnStride = std::max(member.matrixStride, 16);
        if (value.kind == MaterialPropertyKind::Matrix) {
            WriteMatrix(data, offset, columnStride, value.matrix);
        } else if (value.kind == MaterialPropertyKind::MatrixArray) {
            const int64_t stride = std::max(member.arrayStride, 64);
            const size_t n = std::min(value.matrices.size(), arraySize);
            for (size_t i = 0; i < n; ++i)
                WriteMatrix(data, offset + static_cast<int64_t>(i) * stride, columnStride, value.matrices[i]);
        }
    }
}

template <typename Resolve>
void UploadBlocks(ShaderProgram& program, const Resolve& resolve)
{
    for (UniformBlock& block : program.blocks) std::fill(block.data.begin(), block.data.end(), uint8_t{0});
    for (const UniformBlockMember& member : program.blockMembers) {
        if (member.blockIndex < 0 || static_cast<size_t>(member.blockIndex) >= program.blocks.size()) continue;
        const MaterialPropertyValue* value = resolve(member.propertyId);
        if (value == nullptr) continue;
        FillMember(program.blocks[static_cast<size_t>(member.blockIndex)].data, member, *value);
    }

    GlStateCache& cache = GlStateCache::Get();
    bool touched = false;
    for (UniformBlock& block : program.blocks) {
        if (block.data != block.uploaded) {
            glBindBuffer(GL_UNIFORM_BUFFER, block.buffer);
            glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(block.data.size()),
                         block.data.empty() ? nullptr : block.data.data(), GL_DYNAMIC_DRAW);
            block.uploaded = block.data;
            touched = true;
        }
        if (block.binding >= GlStateCache::UniformBufferBindingCount || !cache.HoldsUniformBuffer(block.binding, block.buffer)) {
            cache.BindUniformBuffer(block.binding, block.buffer);
            touched = true;
        }
    }
    if (touched) glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

}  // namespace

void SetUniformFromProperty(UniformInfo& uniform, const MaterialPropertyValue* value)
{
    if (uniform.location < 0) return;
    if (const int32_t components = FloatComponents(uniform.glType); components > 0) {
        SetFloatUniform(uniform, components, value);
        return;
    }
    switch (uniform.glType) {
        case GL_INT:
        case GL_BOOL: SetIntUniform(uniform, value); break;
        case GL_FLOAT_MAT3: SetMatrix3Uniform(uniform, value); break;
        case GL_FLOAT_MAT4: SetMatrix4Uniform(uniform, value); break;
        default: break;
    }
}

void SetUniformVector4(UniformInfo& uniform, const Vector4& value)
{
    if (uniform.location < 0) return;
    const float v[4] = {value.x, value.y, value.z, value.w};
    if (!CacheChanged(uniform.cache, 4, v, sizeof v)) return;
    glUniform4f(uniform.location, v[0], v[1], v[2], v[3]);
}

ProjectionPlanes GetProjectionPlanes(const Matrix4x4& p) noexcept
{
    // Element [column][row] is m[4 * column + row].
    ProjectionPlanes planes;
    const float m22 = p.m[10];
    const float m32 = p.m[14];
    if (p.m[11] != 0.0f) {
        if (m22 != 1.0f && m22 != -1.0f) {
            planes.nearPlane = m32 / (m22 - 1.0f);
            planes.farPlane = m32 / (m22 + 1.0f);
        }
    } else {
        planes.orthographic = true;
        if (m22 != 0.0f) {
            const float k = -2.0f / m22;
            planes.farPlane = (k - m32 * k) / 2.0f;
            planes.nearPlane = (-m32 * k - k) / 2.0f;
        }
    }
    planes.inverseFar = Reciprocal(planes.farPlane);
    return planes;
}

void ShaderProgram::SetBuiltinVector(int32_t index, const Vector4& value)
{
    if (index < 0 || index >= BuiltinUniformCount) return;
    const auto i = static_cast<size_t>(index);
    if (builtinLocation[i] < 0) return;
    const float v[4] = {value.x, value.y, value.z, value.w};
    if (!CacheChanged(builtinCache[i], 4, v, sizeof v)) return;
    glUniform4f(builtinLocation[i], v[0], v[1], v[2], v[3]);
}

void ShaderProgram::SetBuiltinUniforms(const Matrix4x4& objectToWorld)
{
    enum : size_t {
        kObjectToWorld, kWorldToObject, kMatrixV, kMatrixInvV, kProjection, kMatrixVP, kScreenParams, kProjectionParams,
        kZBufferParams, kOrthoParams, kTime, kSinTime, kCosTime, kDeltaTime, kCameraPos,
    };
    auto used = [this](size_t index) { return builtinLocation[index] >= 0; };
    auto matrix = [this](size_t index, const Matrix4x4& m) {
        if (!CacheChanged(builtinCache[index], kCacheMatrix4, m.m.data(), sizeof m.m)) return;
        glUniformMatrix4fv(builtinLocation[index], 1, GL_FALSE, m.m.data());
    };
    auto vector = [this](size_t index, float x, float y, float z, float w) {
        SetBuiltinVector(static_cast<int32_t>(index), Vector4{x, y, z, w});
    };

    const MatrixState& state = GL::GetMatrixState();
    const Matrix4x4& view = state.view;
    const Matrix4x4& projection = state.projection;

    if (used(kObjectToWorld)) matrix(kObjectToWorld, objectToWorld);
    if (used(kWorldToObject)) matrix(kWorldToObject, Matrix4x4::Inverse(objectToWorld));
    if (used(kMatrixV)) matrix(kMatrixV, view);
    if (used(kProjection)) matrix(kProjection, projection);
    if (used(kMatrixVP)) matrix(kMatrixVP, Matrix4x4::Multiply(projection, view));
    if (used(kMatrixInvV) || used(kCameraPos)) {
        const Matrix4x4 inverseView = Matrix4x4::Inverse(view);
        if (used(kMatrixInvV)) matrix(kMatrixInvV, inverseView);
        if (used(kCameraPos)) {
            const float position[3] = {inverseView.m[12], inverseView.m[13], inverseView.m[14]};
            if (CacheChanged(builtinCache[kCameraPos], 3, position, sizeof position))
                glUniform3f(builtinLocation[kCameraPos], position[0], position[1], position[2]);
        }
    }

    if (used(kScreenParams)) {
        const auto width = static_cast<float>(std::max(GetRenderTargetWidth(), 1));
        const auto height = static_cast<float>(std::max(GetRenderTargetHeight(), 1));
        vector(kScreenParams, width, height, 1.0f + 1.0f / width, 1.0f + 1.0f / height);
    }

    if (used(kProjectionParams) || used(kZBufferParams) || used(kOrthoParams)) {
        const ProjectionPlanes planes = GetProjectionPlanes(projection);
        const float nearPlane = planes.nearPlane, farPlane = planes.farPlane;
        vector(kProjectionParams, 1.0f, nearPlane, farPlane, planes.inverseFar);
        float x = 0, y = 0;
        if (nearPlane != 0.0f) {
            x = 1.0f - farPlane / nearPlane;
            y = farPlane / nearPlane;
        }
        const float inverseFar = Reciprocal(farPlane);
        vector(kZBufferParams, x, y, x * inverseFar, y * inverseFar);
        vector(kOrthoParams, Reciprocal(projection.m[0]), Reciprocal(projection.m[5]), 0.0f,
               planes.orthographic ? 1.0f : 0.0f);
    }

    const FrameClock& clock = FrameClock::Get();
    const float t = clock.time;
    const float dt = clock.deltaTime;
    if (used(kTime)) vector(kTime, t / 20.0f, t, 2.0f * t, 3.0f * t);
    if (used(kSinTime)) vector(kSinTime, std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    if (used(kCosTime)) vector(kCosTime, std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    const float inverseDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    if (used(kDeltaTime)) vector(kDeltaTime, dt, inverseDt, dt, inverseDt);
}

void ShaderProgram::UploadUniformBlocks(const PropertyTables& tables)
{
    UploadBlocks(*this, [&tables](int32_t id) { return ResolveMaterialProperty(tables, id); });
}

void ShaderProgram::UploadUniformBlocks(const std::function<const MaterialPropertyValue*(int32_t id)>& resolve)
{
    UploadBlocks(*this, [&resolve](int32_t id) -> const MaterialPropertyValue* { return resolve ? resolve(id) : nullptr; });
}

}  // namespace Gfx::OpenGl

#pragma once
// One pass of a shader with one keyword choice, compiled and linked into an
// OpenGL 3.3 program, with its uniforms reflected once so that drawing never
// asks GL for locations. Main thread only (the thread owning the context).
// Programs are owned by the variant table (gfx/gl/ShaderVariants.h).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Shader.h"
#include "gfx/gl/GlFunctions.h"

namespace Gfx::OpenGl {

enum class SamplerKind : int32_t { None = 0, Texture2D = 1, Cube = 2, Buffer = 3 };

// Last value sent to a uniform; kind 0 means nothing was sent yet.
struct UniformValueCache {
    std::array<uint8_t, 64> value{};
    int32_t kind = 0;
};

struct UniformInfo {
    int32_t location = -1;
    uint32_t glType = 0;
    int32_t arraySize = 1;
    int32_t propertyId = 0;
    int32_t texelSizeOf = 0;
    int32_t regionOf = 0;
    bool isScaleOffset = false;
    SamplerKind samplerKind = SamplerKind::None;
    int32_t textureUnit = -1;
    UniformValueCache cache;
};

struct UniformBlockMember {
    int32_t blockIndex = 0;
    int32_t offset = 0;
    int32_t arrayStride = 0;
    int32_t matrixStride = 0;
    uint32_t glType = 0;
    int32_t arraySize = 1;
    int32_t propertyId = 0;
};

struct UniformBlock {
    GLuint buffer = 0;
    int32_t binding = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> uploaded;
};

// The texts of one pass, without a version line (for programs that have no
// definition, such as tests' throw-away programs).
struct ShaderPassSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};

inline constexpr int32_t BuiltinUniformCount = 15;
extern const std::array<const char*, BuiltinUniformCount> BuiltinUniformNames;
// Attribute locations 0-7, bound by name before linking; meshes feed the same ones.
extern const std::array<const char*, 8> VertexAttributeNames;
// Shader::GlslPrelude(): declares the built-in uniforms (in BuiltinUniformNames
// order), the vertex inputs when VORBELIN_VERTEX is defined, and helpers.
extern const char* const CommonShaderPrelude;

SamplerKind SamplerKindOf(uint32_t glType) noexcept;

// The complete text handed to glShaderSource for one stage.
std::string BuildShaderSource(const char* stageDefine, const std::vector<std::string>& keywords, const std::string& passText);

class ShaderProgram {
public:
    ShaderProgram() { builtinLocation.fill(-1); }
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles one pass of a definition with the chosen keywords (defined in
    // this order), links and reflects. On failure logs one error line (also
    // written to error when given), marks the program failed and returns false.
    // Timed and counted whatever the outcome.
    static bool Build(const ShaderDefinition& shader, const ShaderPassDefinition& pass,
                      const std::vector<std::string>& keywords, ShaderProgram& program, std::string* error = nullptr);
    // The same from bare texts and a shader name.
    static bool Build(const std::string& shaderName, const ShaderPassSource& pass, const std::vector<std::string>& keywords,
                      ShaderProgram& program, std::string* error = nullptr);

    // Deletes the GL objects, clearing state-cache records that name them.
    void Release();

    // ---- uniform values (gfx/gl/Uniforms.cpp) ----
    // The fifteen built-ins from the draw's object-to-world matrix, the matrix
    // state, the current target size and the frame clock; each goes to GL only
    // when it differs from what its cache holds.
    void SetBuiltinUniforms(const Matrix4x4& objectToWorld);
    // glUniform4f at the built-in's location unless the location is negative
    // or the cache already holds this vec4. Indices outside 0-14 do nothing.
    void SetBuiltinVector(int32_t index, const Vector4& value);
    // Fills every uniform block from the tables (then the global table) and
    // uploads / binds only blocks whose bytes or binding changed.
    void UploadUniformBlocks(const PropertyTables& tables);
    void UploadUniformBlocks(const std::function<const MaterialPropertyValue*(int32_t id)>& resolve);
    // ---- end of uniform values ----

    GLuint program = 0;
    bool failed = false;
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    std::vector<UniformInfo> uniforms;
    std::vector<UniformBlockMember> blockMembers;
    std::vector<UniformBlock> blocks;
    std::array<int32_t, BuiltinUniformCount> builtinLocation{};
    std::array<UniformValueCache, BuiltinUniformCount> builtinCache{};
};

uint64_t GetShaderBuildCount() noexcept;
double GetShaderBuildSeconds() noexcept;

}  // namespace Gfx::OpenGl

#pragma once
// One pass of a shader with one keyword choice, compiled and linked into an
// OpenGL 3.3 program, with its uniforms reflected once so that drawing never
// asks GL for locations. Main thread only (the thread owning the context).
//
// Implemented: source assembly, build, reflection, release of one program.
// Not here yet: the shader data and pass records of the shader library and
// the variant table that owns programs per pass; Build takes the pass texts
// directly until those exist.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

// The texts of one pass, without a version line.
struct ShaderPassSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};

inline constexpr int32_t BuiltinUniformCount = 15;
extern const std::array<const char*, BuiltinUniformCount> BuiltinUniformNames;
// Attribute locations 0-7, bound by name before linking; meshes feed the same ones.
extern const std::array<const char*, 8> VertexAttributeNames;
// Declares the built-in uniforms (in BuiltinUniformNames order), the vertex
// inputs when VORBELIN_VERTEX is defined, and a few helpers.
extern const char* const CommonShaderPrelude;

SamplerKind SamplerKindOf(uint32_t glType) noexcept;

// The complete text handed to glShaderSource for one stage.
std::string BuildShaderSource(const char* stageDefine, const std::vector<std::string>& keywords, const std::string& passText);

class ShaderProgram {
public:
    ShaderProgram() { builtinLocation.fill(-1); }
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles, links and reflects. On failure logs one error line (also
    // written to error when given), marks the program failed and returns false.
    static bool Build(const std::string& shaderName, const ShaderPassSource& pass, const std::vector<std::string>& keywords,
                      ShaderProgram& program, std::string* error = nullptr);

    // Deletes the GL objects, clearing state-cache records that name them.
    void Release();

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

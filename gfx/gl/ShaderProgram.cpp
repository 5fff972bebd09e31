#include "gfx/gl/ShaderProgram.h"

#include <chrono>
#include <string_view>

#include "gfx/Shader.h"
#include "gfx/gl/GlStateCache.h"
#include "host/log/Log.h"

namespace Gfx::OpenGl {

const std::array<const char*, BuiltinUniformCount> BuiltinUniformNames = {
    "dodad_ObjectToWorld", "dodad_WorldToObject", "dodad_MatrixV",     "dodad_MatrixInvV", "glstate_matrix_projection",
    "dodad_MatrixVP",      "_ScreenParams",       "_ProjectionParams", "_ZBufferParams",   "dodad_OrthoParams",
    "_Time",               "_SinTime",            "_CosTime",          "dodad_DeltaTime",  "_WorldSpaceCameraPos",
};

const std::array<const char*, 8> VertexAttributeNames = {
    "in_POSITION", "in_NORMAL", "in_TANGENT", "in_COLOR", "in_TEXCOORD0", "in_TEXCOORD1", "in_TEXCOORD2", "in_TEXCOORD3",
};

const char* const CommonShaderPrelude = Shader::GlslPrelude();

namespace {

// Width of the integer texture a graphics buffer is read through.
constexpr int32_t kBufferTextureWidth = 2048;
constexpr GLsizei kUniformNameCapacity = 256;

uint64_t g_buildCount = 0;
double g_buildSeconds = 0;

bool EndsWith(std::string_view text, std::string_view suffix) noexcept
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view WithoutArraySuffix(std::string_view name) noexcept
{
    return EndsWith(name, "[0]") ? name.substr(0, name.size() - 3) : name;
}

// Suffix rule: only a name longer than the suffix names another property.
int32_t PropertyOfPrefix(std::string_view name, std::string_view suffix)
{
    if (name.size() <= suffix.size() || !EndsWith(name, suffix)) return 0;
    return Shader::PropertyToID(name.substr(0, name.size() - suffix.size()));
}

GLuint CompileStage(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) length = 1;
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, length, &written, log.data());
    log.resize(written > 0 && written <= length ? static_cast<size_t>(written) : 0);
    return log;
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) length = 1;
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, log.data());
    log.resize(written > 0 && written <= length ? static_cast<size_t>(written) : 0);
    return log;
}

bool CompiledOk(GLuint shader)
{
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

void Reflect(const std::string& shaderName, ShaderProgram& p)
{
    GLint uniformCount = 0;
    glGetProgramiv(p.program, GL_ACTIVE_UNIFORMS, &uniformCount);
    int32_t textureUnits = 0;
    for (GLint index = 0; index < uniformCount; ++index) {
        std::array<GLchar, kUniformNameCapacity> buffer{};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p.program, static_cast<GLuint>(index), kUniformNameCapacity, &length, &size, &type, buffer.data());
        if (length < 0 || length >= kUniformNameCapacity) length = 0;
        std::string_view name = WithoutArraySuffix(std::string_view(buffer.data(), static_cast<size_t>(length)));
        if (name.empty()) continue;
        GLuint uniformIndex = static_cast<GLuint>(index);
        GLint blockIndex = -1;
        glGetActiveUniformsiv(p.program, 1, &uniformIndex, GL_UNIFORM_BLOCK_INDEX, &blockIndex);

        if (blockIndex >= 0) {
            UniformBlockMember member;
            member.blockIndex = blockIndex;
            glGetActiveUniformsiv(p.program, 1, &uniformIndex, GL_UNIFORM_OFFSET, &member.offset);
            glGetActiveUniformsiv(p.program, 1, &uniformIndex, GL_UNIFORM_ARRAY_STRIDE, &member.arrayStride);
            glGetActiveUniformsiv(p.program, 1, &uniformIndex, GL_UNIFORM_MATRIX_STRIDE, &member.matrixStride);
            member.glType = type;
            member.arraySize = size;
            size_t dot = name.rfind('.');
            member.propertyId = Shader::PropertyToID(dot == std::string_view::npos ? name : name.substr(dot + 1));
            p.blockMembers.push_back(member);
            continue;
        }

        std::string nameText(name);
        GLint location = glGetUniformLocation(p.program, nameText.c_str());
        if (location < 0) continue;
        bool builtin = false;
        for (int32_t b = 0; b < BuiltinUniformCount; ++b) {
            if (name == BuiltinUniformNames[static_cast<size_t>(b)]) {
                p.builtinLocation[static_cast<size_t>(b)] = location;
                builtin = true;
                break;
            }
        }
        if (builtin) continue;

        UniformInfo info;
        info.location = location;
        info.glType = type;
        info.arraySize = size;
        info.propertyId = Shader::PropertyToID(name);
        info.texelSizeOf = PropertyOfPrefix(name, "_TexelSize");
        info.regionOf = PropertyOfPrefix(name, "_Region");
        info.isScaleOffset = name.size() > 3 && EndsWith(name, "_ST");
        info.samplerKind = SamplerKindOf(type);
        if (info.samplerKind != SamplerKind::None) {
            info.textureUnit = textureUnits;
            int32_t count = size < 1 ? 1 : size;
            if (count == 1) {
                glUniform1i(location, textureUnits);
            } else {
                std::vector<GLint> units(static_cast<size_t>(count));
                for (int32_t i = 0; i < count; ++i) units[static_cast<size_t>(i)] = textureUnits + i;
                glUniform1iv(location, count, units.data());
            }
            textureUnits += count;
        }
        p.uniforms.push_back(info);
    }

    GLint blockCount = 0;
    glGetProgramiv(p.program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    for (GLint i = 0; i < blockCount; ++i) {
        GLint dataSize = 0;
        glGetActiveUniformBlockiv(p.program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
        UniformBlock block;
        block.binding = i;
        block.data.assign(dataSize > 0 ? static_cast<size_t>(dataSize) : 0, 0);
        glUniformBlockBinding(p.program, static_cast<GLuint>(i), static_cast<GLuint>(i));
        glGenBuffers(1, &block.buffer);
        p.blocks.push_back(std::move(block));
    }

    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    if (textureUnits > maxUnits)
        LogError("Shader %s uses %d texture units; the context has %d.", shaderName.c_str(), textureUnits, maxUnits);
}

}  // namespace

SamplerKind SamplerKindOf(uint32_t glType) noexcept
{
    switch (glType) {
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW: return SamplerKind::Texture2D;
        case GL_SAMPLER_CUBE: return SamplerKind::Cube;
        case GL_INT_SAMPLER_2D:
        case GL_UNSIGNED_INT_SAMPLER_2D: return SamplerKind::Buffer;
        default: return SamplerKind::None;
    }
}

std::string BuildShaderSource(const char* stageDefine, const std::vector<std::string>& keywords, const std::string& passText)
{
    std::string source = GL::GlslVersionLine;
    source += "#define ";
    source += stageDefine;
    source += " 1\n#define VORBELIN_BUFFER_WIDTH ";
    source += std::to_string(kBufferTextureWidth);
    source += "\n#define SHADER_API_GLCORE 1\n";
    for (const std::string& keyword : keywords) {
        source += "#define ";
        source += keyword;
        source += " 1\n";
    }
    source += Shader::GlslPrelude();
    source += "\n#line 1\n";
    source += passText;
    return source;
}

namespace {

bool BuildFromTexts(const std::string& shaderName, const std::string& passName, const std::string& vertexText,
                    const std::string& fragmentText, const std::vector<std::string>& keywords, ShaderProgram& p,
                    std::string* error)
{
    auto started = std::chrono::steady_clock::now();
    p.builtinLocation.fill(-1);
    p.builtinCache.fill(UniformValueCache{});

    p.vertexShader = CompileStage(GL_VERTEX_SHADER, BuildShaderSource("VORBELIN_VERTEX", keywords, vertexText));
    p.fragmentShader = CompileStage(GL_FRAGMENT_SHADER, BuildShaderSource("VORBELIN_FRAGMENT", keywords, fragmentText));
    GLuint program = glCreateProgram();
    glAttachShader(program, p.vertexShader);
    glAttachShader(program, p.fragmentShader);
    for (size_t i = 0; i < VertexAttributeNames.size(); ++i)
        glBindAttribLocation(program, static_cast<GLuint>(i), VertexAttributeNames[i]);
    glLinkProgram(program);

    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    std::string failure;
    if (linked == GL_TRUE) {
        glDetachShader(program, p.vertexShader);
        glDetachShader(program, p.fragmentShader);
    } else {
        if (!CompiledOk(p.vertexShader)) failure += "vertex: " + ShaderLog(p.vertexShader);
        if (!CompiledOk(p.fragmentShader)) failure += "fragment: " + ShaderLog(p.fragmentShader);
        if (failure.empty()) failure = "link: " + ProgramLog(program);
        glDeleteProgram(program);
    }
    glDeleteShader(p.vertexShader);
    glDeleteShader(p.fragmentShader);
    p.vertexShader = 0;
    p.fragmentShader = 0;

    bool ok = linked == GL_TRUE;
    if (ok) {
        p.program = program;
        glUseProgram(program);
        Reflect(shaderName, p);
    } else {
        std::string message = "Shader " + shaderName + " pass " + passName + " [";
        for (const std::string& keyword : keywords) message += " " + keyword;
        message += " ] failed: " + failure;
        LogError("%s", message.c_str());
        if (error != nullptr) *error = message;
        p.failed = true;
        p.program = 0;
    }

    ++g_buildCount;
    g_buildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return ok;
}

}  // namespace

bool ShaderProgram::Build(const ShaderDefinition& shader, const ShaderPassDefinition& pass,
                          const std::vector<std::string>& keywords, ShaderProgram& program, std::string* error)
{
    return BuildFromTexts(shader.name, pass.name, pass.vertexSource, pass.fragmentSource, keywords, program, error);
}

bool ShaderProgram::Build(const std::string& shaderName, const ShaderPassSource& pass, const std::vector<std::string>& keywords,
                          ShaderProgram& program, std::string* error)
{
    return BuildFromTexts(shaderName, pass.name, pass.vertex, pass.fragment, keywords, program, error);
}

void ShaderProgram::Release()
{
    GlStateCache& cache = GlStateCache::Get();
    if (program != 0) {
        if (cache.GetProgram() == program) cache.ForgetProgram();
        glDeleteProgram(program);
        program = 0;
    }
    if (vertexShader != 0) glDeleteShader(vertexShader);
    if (fragmentShader != 0) glDeleteShader(fragmentShader);
    vertexShader = fragmentShader = 0;
    for (UniformBlock& block : blocks) {
        if (block.buffer == 0) continue;
        cache.ForgetUniformBuffer(block.buffer);
        glDeleteBuffers(1, &block.buffer);
        block.buffer = 0;
    }
    blocks.clear();
    blockMembers.clear();
    uniforms.clear();
}

uint64_t GetShaderBuildCount() noexcept
{
    return g_buildCount;
}

double GetShaderBuildSeconds() noexcept
{
    return g_buildSeconds;
}

}  // namespace Gfx::OpenGl

#include "gfx/Shader.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "gfx/shaders/FilterProgram.h"
#include "gfx/shaders/Stage3DProgram.h"
#include "gfx/shaders/SurfaceBlitProgram.h"
#include "gfx/shaders/UtilityPrograms.h"
#include "gfx/shaders/VectorPrograms.h"

namespace Gfx {
namespace {

struct ShaderPropertyRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, int32_t> ids;
    // Index 0 is a placeholder that no name maps to, so ids start at 1.
    std::vector<std::string> names{std::string()};
};

ShaderPropertyRegistry& Registry()
{
    static ShaderPropertyRegistry* registry = new ShaderPropertyRegistry;  // outlives statics that ask at exit
    return *registry;
}

const char kPrelude[] =
    "#define DODAD_COLORSPACE_GAMMA 1\n"
    "#define DODAD_NEAR_CLIP_VALUE (-1.0)\n"
    "uniform highp mat4 dodad_ObjectToWorld;\n"
    "uniform highp mat4 dodad_WorldToObject;\n"
    "uniform highp mat4 dodad_MatrixV;\n"
    "uniform highp mat4 dodad_MatrixInvV;\n"
    "uniform highp mat4 glstate_matrix_projection;\n"
    "uniform highp mat4 dodad_MatrixVP;\n"
    "uniform highp vec4 _ScreenParams;\n"
    "uniform highp vec4 _ProjectionParams;\n"
    "uniform highp vec4 _ZBufferParams;\n"
    "uniform highp vec4 dodad_OrthoParams;\n"
    "uniform highp vec4 _Time;\n"
    "uniform highp vec4 _SinTime;\n"
    "uniform highp vec4 _CosTime;\n"
    "uniform highp vec4 dodad_DeltaTime;\n"
    "uniform highp vec3 _WorldSpaceCameraPos;\n"
    "#define DODAD_MATRIX_M dodad_ObjectToWorld\n"
    "#define DODAD_MATRIX_V dodad_MatrixV\n"
    "#define DODAD_MATRIX_I_V dodad_MatrixInvV\n"
    "#define DODAD_MATRIX_P glstate_matrix_projection\n"
    "#define DODAD_MATRIX_VP dodad_MatrixVP\n"
    "#define DODAD_MATRIX_MVP (dodad_MatrixVP * dodad_ObjectToWorld)\n"
    "#ifdef VORBELIN_VERTEX\n"
    "in highp vec4 in_POSITION;\n"
    "in highp vec3 in_NORMAL;\n"
    "in highp vec4 in_TANGENT;\n"
    "in highp vec4 in_COLOR;\n"
    "in highp vec4 in_TEXCOORD0;\n"
    "in highp vec4 in_TEXCOORD1;\n"
    "in highp vec4 in_TEXCOORD2;\n"
    "in highp vec4 in_TEXCOORD3;\n"
    "#endif\n"
    "highp float saturate(highp float x) { return clamp(x, 0.0, 1.0); }\n"
    "highp vec2 saturate(highp vec2 x) { return clamp(x, 0.0, 1.0); }\n"
    "highp vec3 saturate(highp vec3 x) { return clamp(x, 0.0, 1.0); }\n"
    "highp vec4 saturate(highp vec4 x) { return clamp(x, 0.0, 1.0); }\n"
    "highp float hlsl_fmod(highp float x, highp float y) { return x - y * trunc(x / y); }\n"
    "highp vec2 hlsl_fmod(highp vec2 x, highp vec2 y) { return x - y * trunc(x / y); }\n"
    "highp vec3 hlsl_fmod(highp vec3 x, highp vec3 y) { return x - y * trunc(x / y); }\n"
    "highp vec4 hlsl_fmod(highp vec4 x, highp vec4 y) { return x - y * trunc(x / y); }\n"
    "highp vec4 DodadObjectToClipPos(highp vec3 p)\n"
    "{\n"
    "    return dodad_MatrixVP * (dodad_ObjectToWorld * vec4(p, 1.0));\n"
    "}\n"
    "highp vec4 DodadObjectToClipPos(highp vec4 p) { return DodadObjectToClipPos(p.xyz); }\n"
    "highp vec3 DodadObjectToWorldNormal(highp vec3 n)\n"
    "{\n"
    "    return normalize(n * mat3(dodad_WorldToObject));\n"
    "}\n"
    "highp vec3 GammaToLinearSpace(highp vec3 c)\n"
    "{\n"
    "    return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878);\n"
    "}\n"
    "highp vec3 LinearToGammaSpace(highp vec3 c)\n"
    "{\n"
    "    c = max(c, vec3(0.0));\n"
    "    return max(1.055 * pow(c, vec3(0.416666667)) - 0.055, vec3(0.0));\n"
    "}\n"
    "ivec2 VorbelinBufferTexel(int index)\n"
    "{\n"
    "    return ivec2(index % VORBELIN_BUFFER_WIDTH, index / VORBELIN_BUFFER_WIDTH);\n"
    "}\n"
    "uint VorbelinLoadRaw(highp usampler2D source, int word)\n"
    "{\n"
    "    return texelFetch(source, VorbelinBufferTexel(word), 0).r;\n"
    "}\n"
    "uvec4 VorbelinLoadStructured4(highp usampler2D source, int element)\n"
    "{\n"
    "    return texelFetch(source, VorbelinBufferTexel(element), 0);\n"
    "}\n";

}  // namespace

bool IsPlaceholderKeyword(std::string_view keyword) noexcept
{
    for (char c : keyword)
        if (c != '_') return false;
    return true;
}

Shader::Shader(const ShaderDefinition* definition)
    : definition_(definition), name_(definition != nullptr ? definition->name : std::string())
{
}

const ShaderPassDefinition* Shader::GetPass(int32_t index) const noexcept
{
    if (definition_ == nullptr || index < 0 || index >= GetPassCount()) return nullptr;
    return &definition_->passes[static_cast<size_t>(index)];
}

const std::vector<const ShaderDefinition*>& Shader::BuiltinDefinitions()
{
    // Built once (magic statics are safe against concurrent first calls) and
    // kept until exit, in the fixed order lookups walk.
    static const std::vector<const ShaderDefinition*>* list = [] {
        auto* built = new std::vector<const ShaderDefinition*>;
        built->push_back(BuildVectorShaderDefinition());
        built->push_back(BuildVectorAvm2ShaderDefinition());
        built->push_back(BuildFilterShaderDefinition());
        built->push_back(BuildStage3DShaderDefinition());
        built->push_back(BuildSurfaceBlitShaderDefinition());
        built->push_back(BuildPresentationCopyShaderDefinition());
        built->push_back(BuildAlphaConvertShaderDefinition());
        built->push_back(BuildLibraryGlassShaderDefinition());
        built->push_back(BuildOpeningVideoShaderDefinition());
        built->push_back(BuildBlitCopyShaderDefinition());
        return built;
    }();
    return *list;
}

std::shared_ptr<Shader> Shader::ForDefinition(const ShaderDefinition* definition)
{
    if (definition == nullptr) return {};
    static std::mutex* mutex = new std::mutex;
    static auto* shaders = new std::unordered_map<const ShaderDefinition*, std::shared_ptr<Shader>>;
    std::lock_guard lock(*mutex);
    std::shared_ptr<Shader>& entry = (*shaders)[definition];
    if (!entry) entry = std::make_shared<Shader>(definition);
    return entry;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name)
{
    for (const ShaderDefinition* definition : BuiltinDefinitions())
        if (definition->name == name) return ForDefinition(definition);
    return {};
}

std::shared_ptr<Shader> Shader::FindByAlias(std::string_view name)
{
    for (const ShaderDefinition* definition : BuiltinDefinitions())
        for (const std::string& alternative : definition->alternativeNames)
            if (alternative == name) return ForDefinition(definition);
    return {};
}

int32_t Shader::PropertyToID(std::string_view name)
{
    ShaderPropertyRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.ids.find(std::string(name));
    if (it != registry.ids.end()) return it->second;
    const auto id = static_cast<int32_t>(registry.names.size());
    registry.names.emplace_back(name);
    registry.ids.emplace(std::string(name), id);
    return id;
}

const char* Shader::GlslPrelude() noexcept
{
    return kPrelude;
}

namespace {

struct GlobalKeywords {
    std::mutex mutex;
    std::vector<std::string> names;
    // Lets every draw skip the lock while no keyword is enabled process-wide.
    std::atomic<bool> any{false};
};

GlobalKeywords& Keywords()
{
    static GlobalKeywords* keywords = new GlobalKeywords;
    return *keywords;
}

}  // namespace

void Shader::EnableKeyword(std::string_view keyword)
{
    GlobalKeywords& keywords = Keywords();
    std::lock_guard lock(keywords.mutex);
    if (std::find(keywords.names.begin(), keywords.names.end(), keyword) == keywords.names.end())
        keywords.names.emplace_back(keyword);
    keywords.any.store(true, std::memory_order_release);
}

void Shader::DisableKeyword(std::string_view keyword)
{
    GlobalKeywords& keywords = Keywords();
    std::lock_guard lock(keywords.mutex);
    std::erase(keywords.names, keyword);
    keywords.any.store(!keywords.names.empty(), std::memory_order_release);
}

bool Shader::IsKeywordEnabled(std::string_view keyword)
{
    GlobalKeywords& keywords = Keywords();
    if (!keywords.any.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(keywords.mutex);
    return std::find(keywords.names.begin(), keywords.names.end(), keyword) != keywords.names.end();
}

}  // namespace Gfx

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gfx/Shader.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/ShaderProgram.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;

int32_t Id(const char* name)
{
    return Gfx::Shader::PropertyToID(name);
}

TEST(ShaderSource, AssemblesVersionDefinesKeywordsPreludeAndPassTextInOrder)
{
    std::string expected = std::string("#version 330 core\n#define VORBELIN_FRAGMENT 1\n#define VORBELIN_BUFFER_WIDTH 2048\n") +
                           "#define SHADER_API_GLCORE 1\n#define _ALPHA 1\n#define FOG_ON 1\n" + CommonShaderPrelude +
                           "\n#line 1\nvoid main() {}\n";
    EXPECT_EQ(BuildShaderSource("VORBELIN_FRAGMENT", {"_ALPHA", "FOG_ON"}, "void main() {}\n"), expected);
    std::string bare = BuildShaderSource("VORBELIN_VERTEX", {}, "");
    EXPECT_EQ(bare, std::string("#version 330 core\n#define VORBELIN_VERTEX 1\n#define VORBELIN_BUFFER_WIDTH 2048\n") +
                        "#define SHADER_API_GLCORE 1\n" + CommonShaderPrelude + "\n#line 1\n");
}

TEST(ShaderSource, PreludeDeclaresTheFifteenBuiltinsInTableOrder)
{
    std::string prelude = CommonShaderPrelude;
    size_t last = 0;
    for (const char* name : BuiltinUniformNames) {
        size_t at = prelude.find(std::string(" ") + name + ";");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name;
        last = at;
    }
    size_t vertexOnly = prelude.find("#ifdef VORBELIN_VERTEX");
    ASSERT_NE(vertexOnly, std::string::npos);
    for (const char* attribute : VertexAttributeNames) EXPECT_GT(prelude.find(attribute), vertexOnly) << attribute;
}

TEST(ShaderSource, SamplerKindsFollowTheGlType)
{
    const std::pair<GLenum, SamplerKind> cases[] = {
        {GL_SAMPLER_2D, SamplerKind::Texture2D},     {GL_SAMPLER_2D_SHADOW, SamplerKind::Texture2D},
        {GL_SAMPLER_CUBE, SamplerKind::Cube},        {GL_INT_SAMPLER_2D, SamplerKind::Buffer},
        {GL_UNSIGNED_INT_SAMPLER_2D, SamplerKind::Buffer}, {GL_SAMPLER_3D, SamplerKind::None},
        {GL_FLOAT_VEC4, SamplerKind::None},          {GL_SAMPLER_2D_ARRAY, SamplerKind::None},
    };
    for (auto [type, kind] : cases) EXPECT_EQ(SamplerKindOf(type), kind) << type;
}

const char* kVertex =
    "out vec2 v_uv;\n"
    "void main() { v_uv = in_TEXCOORD0.xy; gl_Position = DodadObjectToClipPos(in_POSITION); }\n";

const char* kFragment =
    "in vec2 v_uv;\n"
    "out vec4 o_color;\n"
    "struct Fog { vec4 fogColor; };\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _MainTex_TexelSize;\n"
    "uniform vec4 _MainTex_ST;\n"
    "uniform vec4 _TexelSize;\n"
    "uniform vec4 _Mask_Region;\n"
    "uniform sampler2D _Layers[4];\n"
    "uniform samplerCube _Sky;\n"
    "uniform isampler2D _Data;\n"
    "uniform Props { vec4 tint; mat4 warp; Fog fog; } props;\n"
    "void main() {\n"
    "  vec4 c = texture(_MainTex, v_uv * _MainTex_ST.xy) + _MainTex_TexelSize + _TexelSize + _Mask_Region;\n"
    "  c += texture(_Layers[0], v_uv) + texture(_Layers[1], v_uv) + texture(_Layers[2], v_uv) + texture(_Layers[3], v_uv);\n"
    "  c += texture(_Sky, vec3(v_uv, 1.0)) + vec4(texelFetch(_Data, ivec2(0), 0));\n"
    "  o_color = c * props.tint * (props.warp * props.fog.fogColor) + _Time;\n"
    "}\n";

class ShaderProgramBuild : public GlTest::GlContextTest {
protected:
    void TearDown() override
    {
        if (GlTest::EnsureContext()) {
            program.Release();
            GlStateCache::Get().UseProgram(0);
            GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }
    const UniformInfo* Find(const char* name) const
    {
        for (const UniformInfo& u : program.uniforms)
            if (u.propertyId == Id(name)) return &u;
        return nullptr;
    }
    ShaderProgram program;
};

TEST_F(ShaderProgramBuild, LinksAndReflectsUniformsSamplersBlocksAndBuiltins)
{
    uint64_t builds = GetShaderBuildCount();
    double seconds = GetShaderBuildSeconds();
    std::vector<std::string> calls;
    bool ok;
    {
        GlTest::GlCallRecorder recorder;
        ok = ShaderProgram::Build("Test/Reflect", {"P0", kVertex, kFragment}, {"FOG_ON"}, program);
        calls = recorder.Take();
    }
    ASSERT_TRUE(ok);
    EXPECT_NE(program.program, 0u);
    EXPECT_FALSE(program.failed);
    EXPECT_EQ(program.vertexShader, 0u);
    EXPECT_EQ(program.fragmentShader, 0u);
    EXPECT_EQ(GetShaderBuildCount(), builds + 1);
    EXPECT_GT(GetShaderBuildSeconds(), seconds);

    // Eight attribute names bound before the link.
    for (size_t i = 0; i < VertexAttributeNames.size(); ++i)
        EXPECT_NE(std::find(calls.begin(), calls.end(), "glBindAttribLocation(" + std::to_string(program.program) + ", " + std::to_string(i) + ", p)"),
                  calls.end());

    // Built-ins the program uses have locations and never enter the uniform list.
    EXPECT_GE(program.builtinLocation[0], 0);   // dodad_ObjectToWorld
    EXPECT_GE(program.builtinLocation[5], 0);   // dodad_MatrixVP
    EXPECT_GE(program.builtinLocation[10], 0);  // _Time
    EXPECT_EQ(program.builtinLocation[1], -1);
    EXPECT_EQ(program.builtinLocation[14], -1);
    for (const char* builtin : BuiltinUniformNames) EXPECT_EQ(Find(builtin), nullptr) << builtin;

    struct Expect {
        const char* name;
        int32_t texelSizeOf, regionOf;
        bool scaleOffset;
        SamplerKind kind;
    };
    const Expect expected[] = {
        {"_MainTex", 0, 0, false, SamplerKind::Texture2D},
        {"_MainTex_TexelSize", Id("_MainTex"), 0, false, SamplerKind::None},
        {"_MainTex_ST", 0, 0, true, SamplerKind::None},
        {"_TexelSize", 0, 0, false, SamplerKind::None},
        {"_Mask_Region", 0, Id("_Mask"), false, SamplerKind::None},
        {"_Layers", 0, 0, false, SamplerKind::Texture2D},
        {"_Sky", 0, 0, false, SamplerKind::Cube},
        {"_Data", 0, 0, false, SamplerKind::Buffer},
    };
    EXPECT_EQ(program.uniforms.size(), std::size(expected));
    std::set<int32_t> units;
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const UniformInfo* u = Find(e.name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->texelSizeOf, e.texelSizeOf);
        EXPECT_EQ(u->regionOf, e.regionOf);
        EXPECT_EQ(u->isScaleOffset, e.scaleOffset);
        EXPECT_EQ(u->samplerKind, e.kind);
        EXPECT_EQ(u->location, glGetUniformLocation(program.program, e.name));
        if (e.kind == SamplerKind::None) {
            EXPECT_EQ(u->textureUnit, -1);
            continue;
        }
        for (int32_t i = 0; i < u->arraySize; ++i) EXPECT_TRUE(units.insert(u->textureUnit + i).second) << "unit given twice";
        std::string sent = u->arraySize == 1
                               ? "glUniform1i(" + std::to_string(u->location) + ", " + std::to_string(u->textureUnit) + ")"
                               : "glUniform1iv(" + std::to_string(u->location) + ", " + std::to_string(u->arraySize) + ", p)";
        EXPECT_NE(std::find(calls.begin(), calls.end(), sent), calls.end()) << sent;
    }
    EXPECT_EQ(Find("_Layers")->arraySize, 4);
    EXPECT_EQ(units, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6}));

    ASSERT_EQ(program.blocks.size(), 1u);
    EXPECT_NE(program.blocks[0].buffer, 0u);
    EXPECT_EQ(program.blocks[0].binding, 0);
    EXPECT_GE(program.blocks[0].data.size(), 16u + 64u + 16u);
    EXPECT_TRUE(std::all_of(program.blocks[0].data.begin(), program.blocks[0].data.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(program.blocks[0].uploaded.empty());
    // Members are named after the text following the last dot.
    std::set<int32_t> memberIds;
    for (const UniformBlockMember& m : program.blockMembers) {
        memberIds.insert(m.propertyId);
        EXPECT_EQ(m.blockIndex, 0);
        if (m.propertyId == Id("warp")) {
            EXPECT_EQ(m.matrixStride, 16);
        }
    }
    EXPECT_EQ(memberIds, (std::set<int32_t>{Id("tint"), Id("warp"), Id("fogColor")}));
}

TEST_F(ShaderProgramBuild, AVertexCompileFailureReportsOnlyTheVertexLog)
{
    testing::internal::CaptureStderr();
    std::string message;
    bool ok = ShaderProgram::Build("Test/Broken", {"Lit", "void main() { gl_Position = nonsense; }\n", kFragment},
                                   {"_A", "_B"}, program, &message);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(program.failed);
    EXPECT_EQ(program.program, 0u);
    EXPECT_EQ(program.vertexShader, 0u);
    EXPECT_EQ(message.rfind("Shader Test/Broken pass Lit [ _A _B ] failed: vertex: ", 0), 0u) << message;
    EXPECT_EQ(message.find("link: "), std::string::npos);
    EXPECT_EQ(message.find("fragment: "), std::string::npos);
    EXPECT_NE(logged.find(message), std::string::npos);
}

TEST_F(ShaderProgramBuild, ALinkFailureReportsTheProgramLogWithAnEmptyKeywordBracket)
{
    std::string message;
    testing::internal::CaptureStderr();
    bool ok = ShaderProgram::Build("Test/Unlinked", {"", "void main() { gl_Position = vec4(0.0); }\n",
                                                     "vec4 Undefined();\nout vec4 o;\nvoid main() { o = Undefined(); }\n"},
                                   {}, program, &message);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.rfind("Shader Test/Unlinked pass  [ ] failed: link: ", 0), 0u) << message;
}

TEST_F(ShaderProgramBuild, MoreSamplerUnitsThanTheContextHasIsLoggedButTheProgramIsUsed)
{
    // A context with four units: an array of four and one more sampler need five.
    static PFNGLGETINTEGERVPROC s_real;
    s_real = glGetIntegerv;
    glGetIntegerv = [](GLenum name, GLint* out) {
        if (name == GL_MAX_TEXTURE_IMAGE_UNITS) *out = 4;
        else s_real(name, out);
    };
    testing::internal::CaptureStderr();
    bool ok = ShaderProgram::Build(
        "Test/Greedy", {"P", "void main() { gl_Position = vec4(0.0); }\n",
                        "uniform sampler2D _Four[4];\nuniform sampler2D _Fifth;\nout vec4 o;\n"
                        "void main() { o = texture(_Four[0], vec2(0)) + texture(_Four[3], vec2(0)) + texture(_Fifth, vec2(0)); }\n"},
        {}, program);
    std::string logged = testing::internal::GetCapturedStderr();
    glGetIntegerv = s_real;
    EXPECT_TRUE(ok);
    EXPECT_NE(program.program, 0u);
    EXPECT_NE(logged.find("Shader Test/Greedy uses 5 texture units; the context has 4."), std::string::npos) << logged;
    ASSERT_NE(Find("_Four"), nullptr);
    ASSERT_NE(Find("_Fifth"), nullptr);
    EXPECT_EQ(Find("_Four")->textureUnit, 0);
    EXPECT_EQ(Find("_Fifth")->textureUnit, 4);
}

TEST_F(ShaderProgramBuild, ReleaseDeletesTheProgramAndClearsCacheRecordsThatNameIt)
{
    ASSERT_TRUE(ShaderProgram::Build("Test/Release", {"P0", kVertex, kFragment}, {}, program));
    GLuint name = program.program;
    GLuint buffer = program.blocks.at(0).buffer;
    GlStateCache& cache = GlStateCache::Get();
    cache.UseProgram(0);
    cache.UseProgram(name);
    cache.BindUniformBuffer(2, buffer);
    program.Release();
    EXPECT_EQ(program.program, 0u);
    EXPECT_TRUE(program.blocks.empty());
    GlTest::GlCallRecorder recorder;
    // The record that named the program is forgotten, so even its old name is sent again.
    cache.UseProgram(name);
    cache.BindUniformBuffer(2, 0);  // GL dropped the deleted buffer, and so did the record
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"glUseProgram(" + std::to_string(name) + ")"}));
    GlContextTest::DrainErrors();  // the deleted name is no program any more
    cache.UseProgram(0);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Shader.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/PassBinding.h"
#include "gfx/gl/ShaderDefaults.h"
#include "gfx/gl/ShaderVariants.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/glshader/GlShaderFixture.h"
#include "tests/support/gl/BlendReference.h"

namespace {

using namespace Gfx;
using namespace Gfx::OpenGl;
using namespace GlShaderTest;

int32_t Id(const char* name)
{
    return Shader::PropertyToID(name);
}

Vector4 Floats(Color32 c)
{
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

GLint Query(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

float Factor(int32_t code, int channel, const float* src, const float* dst)
{
    return static_cast<float>(GlTest::BlendFactor(code, src[channel], src[3], dst[channel], dst[3]));
}

float Combine(int32_t op, float s, float d, float sf, float df)
{
    return static_cast<float>(GlTest::BlendCombine(op, s, d, sf, df));
}

Color32 Blend(Color32 source, Color32 destination, int32_t sc, int32_t dc, int32_t sa, int32_t da, int32_t cop, int32_t aop)
{
    const float src[4] = {source.r / 255.0f, source.g / 255.0f, source.b / 255.0f, source.a / 255.0f};
    const float dst[4] = {destination.r / 255.0f, destination.g / 255.0f, destination.b / 255.0f, destination.a / 255.0f};
    uint8_t out[4];
    for (int c = 0; c < 4; ++c) {
        const bool alpha = c == 3;
        const float v = Combine(alpha ? aop : cop, src[c], dst[c], Factor(alpha ? sa : sc, c, src, dst),
                                Factor(alpha ? da : dc, c, src, dst));
        out[c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    return {out[0], out[1], out[2], out[3]};
}

class PassBinding : public GlShaderTestBase {
protected:
    void TearDown() override
    {
        GetGlobalProperties().Remove(Id("_Color"));
        GlShaderTestBase::TearDown();
    }
};

TEST_F(PassBinding, BlendFactorsAndOperationsReachTheTarget)
{
    const Color32 source{200, 100, 50, 128};
    const Color32 destination{20, 180, 240, 200};
    struct Case {
        const char* what;
        int32_t sc, dc, sa, da, cop, aop;
    };
    const Case cases[] = {
        {"alpha blend", 5, 10, 1, 10, 0, 0},
        {"additive", 1, 1, 1, 1, 0, 0},
        {"multiply", 2, 0, 0, 1, 0, 0},
        {"subtract", 1, 1, 1, 0, 1, 0},
        {"reverse subtract", 1, 1, 0, 1, 2, 2},
        {"min", 1, 1, 1, 1, 3, 3},
        {"max", 1, 1, 1, 1, 4, 4},
        {"one minus colours", 6, 4, 8, 7, 0, 0},
        {"unknown codes act as one and add", 42, 0, 1, 0, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PassRenderState state = Overwrite();
        state.blendEnabled = true;
        state[kSlotSrcColor] = static_cast<float>(c.sc);
        state[kSlotDstColor] = static_cast<float>(c.dc);
        state[kSlotSrcAlpha] = static_cast<float>(c.sa);
        state[kSlotDstAlpha] = static_cast<float>(c.da);
        state[kSlotColorOp] = static_cast<float>(c.cop);
        state[kSlotAlphaOp] = static_cast<float>(c.aop);
        Material material(ShaderOf(Define(std::string("Test/Blend ") + c.what, kFullScreenVertex, kColorFragment, state)));
        material.SetVector(Id("_Color"), Floats(source));
        Clear(destination);
        ASSERT_TRUE(Draw(material));
        const Color32 expected = Blend(source, destination, c.sc, c.dc, c.sa, c.da, c.cop, c.aop);
        EXPECT_TRUE(Near(Pixel(4, 4), expected)) << Text(Pixel(4, 4)) << " expected " << Text(expected);
    }
}

TEST_F(PassBinding, PropertyDrivenBlendSlotsReadTheMaterialAndMissingOnesReadZero)
{
    const Color32 source{200, 100, 50, 128};
    const Color32 destination{20, 180, 240, 200};
    PassRenderState state = Overwrite();
    state.blendEnabled = true;
    state[kSlotSrcColor] = RenderStateValue(1, "_SrcBlend");  // stored floats are ignored when bound
    state[kSlotDstColor] = RenderStateValue(1, "_DstBlend");
    state[kSlotSrcAlpha] = RenderStateValue(1, "_SrcBlend");
    state[kSlotDstAlpha] = RenderStateValue(1, "_DstBlend");
    state[kSlotColorOp] = RenderStateValue(0, "_BlendOp");
    state[kSlotAlphaOp] = RenderStateValue(0, "_BlendOp");
    ShaderDefinition& definition = Define("Test/BoundBlend", kFullScreenVertex, kColorFragment, state);
    Material material(ShaderOf(definition));
    material.SetVector(Id("_Color"), Floats(source));
    material.SetFloat(Id("_SrcBlend"), 5);
    material.SetFloat(Id("_DstBlend"), 10);
    material.SetVector(Id("_BlendOp"), Vector4{2, 9, 9, 9});  // a vector reads its x
    Clear(destination);
    ASSERT_TRUE(Draw(material));
    Color32 expected = Blend(source, destination, 5, 10, 5, 10, 2, 2);
    EXPECT_TRUE(Near(Pixel(2, 2), expected)) << Text(Pixel(2, 2)) << " expected " << Text(expected);

    // A per-draw block comes first.
    MaterialPropertyBlock block;
    block.SetFloat(Id("_BlendOp"), 0);
    Clear(destination);
    ASSERT_TRUE(Draw(material, 0, &block));
    expected = Blend(source, destination, 5, 10, 5, 10, 0, 0);
    EXPECT_TRUE(Near(Pixel(2, 2), expected)) << Text(Pixel(2, 2)) << " expected " << Text(expected);

    // Missing factors are zero: nothing of either colour survives; an operation of
    // the wrong kind adds.
    Material bare(ShaderOf(definition));
    bare.SetVector(Id("_Color"), Floats(source));
    bare.SetMatrix(Id("_BlendOp"), Matrix4x4::Identity());
    Clear(destination);
    ASSERT_TRUE(Draw(bare));
    EXPECT_EQ(Pixel(2, 2), (Color32{0, 0, 0, 0})) << Text(Pixel(2, 2));
    EXPECT_EQ(Query(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
}

TEST_F(PassBinding, ColourMaskWritesOnlyTheChosenChannels)
{
    const Color32 source{255, 255, 255, 255};
    const Color32 destination{10, 20, 30, 40};
    struct Case {
        float mask;
        Color32 expected;
    };
    const Case cases[] = {
        {15, {255, 255, 255, 255}}, {8, {255, 20, 30, 40}}, {4, {10, 255, 30, 40}}, {2, {10, 20, 255, 40}},
        {1, {10, 20, 30, 255}},     {9, {255, 20, 30, 255}}, {0, {10, 20, 30, 40}},  {31, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        PassRenderState state = Overwrite();
        state[kSlotColorMask] = c.mask;
        Material material(ShaderOf(Define("Test/Mask", kFullScreenVertex, kColorFragment, state)));
        material.SetVector(Id("_Color"), Floats(source));
        Clear(destination);
        ASSERT_TRUE(Draw(material));
        EXPECT_EQ(Pixel(5, 1), c.expected) << Text(Pixel(5, 1));
    }
}

TEST_F(PassBinding, StencilWrittenByOnePassLimitsTheNext)
{
    PassRenderState write = Overwrite();
    write[kSlotColorMask] = 0;
    write.stencilEnabled = true;
    write[kSlotStencilRef] = 1 + 256;  // only the low eight bits count
    for (RenderStateSlot slot : {kSlotFrontPass, kSlotBackPass}) write[slot] = 2;  // replace
    PassRenderState test = Overwrite();
    test.stencilEnabled = true;
    test[kSlotStencilRef] = 1;
    for (RenderStateSlot slot : {kSlotFrontCompare, kSlotBackCompare}) test[slot] = 3;  // equal

    ShaderDefinition& definition = Define("Test/Stencil", kLeftHalfVertex, kColorFragment, write);
    ShaderPassDefinition second;
    second.renderState = test;
    second.vertexSource = kFullScreenVertex;
    second.fragmentSource = kColorFragment;
    definition.passes.push_back(second);
    Material material(ShaderOf(definition));
    material.SetVector(Id("_Color"), Vector4{0, 1, 0, 1});

    const Color32 clear{50, 50, 50, 255};
    Clear(clear);
    ASSERT_TRUE(Draw(material, 0, nullptr, 6));
    EXPECT_EQ(Pixel(1, 4), clear) << "a colour mask of 0 writes no colour";
    ASSERT_TRUE(Draw(material, 1));
    for (int y : {0, 7})
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ(Pixel(x, y), (x < kSize / 2 ? Color32{0, 255, 0, 255} : clear)) << x << "," << y;
}

TEST_F(PassBinding, RenderStateEnablesOnlyWhatThePassNeeds)
{
    struct Case {
        const char* what;
        void (*change)(PassRenderState&);
        GLint cull, depthTest, depthWrite, blend, stencil;
    };
    const Case cases[] = {
        {"overwrite", [](PassRenderState&) {}, 0, 0, 0, 0, 0},
        {"cull back", [](PassRenderState& s) { s[kSlotCull] = 2; }, 1, 0, 0, 0, 0},
        {"cull code 3 is off", [](PassRenderState& s) { s[kSlotCull] = 3; }, 0, 0, 0, 0, 0},
        {"depth always with write", [](PassRenderState& s) { s[kSlotDepthWrite] = 1; }, 0, 1, 1, 0, 0},
        {"depth less without write", [](PassRenderState& s) { s[kSlotDepthTest] = 2; }, 0, 1, 0, 0, 0},
        {"depth disabled without write", [](PassRenderState& s) { s[kSlotDepthTest] = 0; }, 0, 0, 0, 0, 0},
        {"blend one zero add", [](PassRenderState& s) { s.blendEnabled = true; }, 0, 0, 0, 0, 0},
        {"blend alpha", [](PassRenderState& s) { s.blendEnabled = true; s[kSlotDstAlpha] = 10; }, 0, 0, 0, 1, 0},
        {"blend slots without switch",
         [](PassRenderState& s) { s[kSlotSrcColor] = 5; s[kSlotDstColor] = 10; }, 0, 0, 0, 0, 0},
        {"stencil idle faces", [](PassRenderState& s) { s.stencilEnabled = true; }, 0, 0, 0, 0, 0},
        {"stencil both disabled",
         [](PassRenderState& s) {
             s.stencilEnabled = true;
             s[kSlotFrontCompare] = 0;
             s[kSlotBackCompare] = 0;
             s[kSlotFrontPass] = 2;
         },
         0, 0, 0, 0, 0},
        {"stencil front equal back disabled",
         [](PassRenderState& s) {
             s.stencilEnabled = true;
             s[kSlotFrontCompare] = 3;
             s[kSlotBackCompare] = 0;
         },
         0, 0, 0, 0, 1},
        {"stencil always with replace",
         [](PassRenderState& s) {
             s.stencilEnabled = true;
             s[kSlotBackPass] = 2;
         },
         0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PassRenderState state = Overwrite();
        c.change(state);
        Material material(ShaderOf(Define(std::string("Test/State ") + c.what, kFullScreenVertex, kColorFragment, state)));
        ASSERT_TRUE(material.SetPass(0, nullptr, Matrix4x4::Identity()));
        EXPECT_EQ(Query(GL_CULL_FACE), c.cull);
        EXPECT_EQ(Query(GL_DEPTH_TEST), c.depthTest);
        EXPECT_EQ(Query(GL_DEPTH_WRITEMASK), c.depthWrite);
        EXPECT_EQ(Query(GL_BLEND), c.blend);
        EXPECT_EQ(Query(GL_STENCIL_TEST), c.stencil);
        EXPECT_EQ(Query(GL_FRONT_FACE), GL_CW);
        if (c.depthTest) {
            EXPECT_EQ(Query(GL_DEPTH_FUNC), c.depthWrite ? GL_ALWAYS : GL_LESS);
        }
        if (c.cull) {
            EXPECT_EQ(Query(GL_CULL_FACE_MODE), GL_BACK);
        }
    }
}

TEST_F(PassBinding, EnumerationsMapToGlWithTheirFallbacks)
{
    const GLenum blend[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                            GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                            GL_ONE_MINUS_SRC_ALPHA};
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(BlendModeToGL(i), blend[i]) << i;
    EXPECT_EQ(BlendModeToGL(11), static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(BlendModeToGL(-1), static_cast<GLenum>(GL_ONE));
    const GLenum compare[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS, GL_ALWAYS};
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(CompareFunctionToGL(i), compare[i]) << i;
    const GLenum stencil[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_KEEP};
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(StencilOpToGL(i), stencil[i]) << i;
    const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX, GL_FUNC_ADD};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(BlendOpToGL(i), ops[i]) << i;
}

TEST(TextureRegion, MapsPaddedStorageToTheImageAndLeavesOtherTexturesAlone)
{
    struct Case {
        int32_t width, height, storageWidth, storageHeight;
        Vector4 expected;
    };
    const Case cases[] = {
        {100, 50, 128, 64, {100.0f / 128, 50.0f / 64, 0.005f, 0.01f}},
        {100, 50, 128, 0, {100.0f / 128, 1, 0.005f, 0.01f}},
        {100, 50, -1, 64, {1, 50.0f / 64, 0.005f, 0.01f}},
        {100, 50, 100, 50, {1, 1, -65536, -65536}},
        {100, 50, 0, 0, {1, 1, -65536, -65536}},
        {0, 50, 128, 64, {1, 1, -65536, -65536}},
    };
    for (const Case& c : cases) {
        const Vector4 region = TextureRegion(c.width, c.height, c.storageWidth, c.storageHeight);
        EXPECT_FLOAT_EQ(region.x, c.expected.x) << c.width << "x" << c.height << " in " << c.storageWidth << "x" << c.storageHeight;
        EXPECT_FLOAT_EQ(region.y, c.expected.y);
        EXPECT_FLOAT_EQ(region.z, c.expected.z);
        EXPECT_FLOAT_EQ(region.w, c.expected.w);
    }
}

TEST_F(PassBinding, PropertiesResolveDrawBlockThenMaterialThenDefaultsThenGlobals)
{
    ShaderDefinition& definition = Define("Test/Resolve", kFullScreenVertex, kColorFragment);
    ShaderDefinition& withDefault = Define("Test/ResolveDefault", kFullScreenVertex, kColorFragment);
    withDefault.properties.push_back({"_Color", 4, {0, 0, 1, 1}, ""});
    GetGlobalProperties().SetVector(Id("_Color"), Vector4{1, 1, 0, 1});
    MaterialPropertyBlock block;
    block.SetVector(Id("_Color"), Vector4{1, 0, 1, 1});

    Material plain(ShaderOf(definition));
    Material defaulted(ShaderOf(withDefault));
    Material own(ShaderOf(withDefault));
    own.SetVector(Id("_Color"), Vector4{0, 1, 0, 1});
    struct Case {
        const char* what;
        const Material* material;
        const MaterialPropertyBlock* block;
        Color32 expected;
    };
    const Case cases[] = {
        {"global only", &plain, nullptr, {255, 255, 0, 255}},
        {"shader default before global", &defaulted, nullptr, {0, 0, 255, 255}},
        {"material before default", &own, nullptr, {0, 255, 0, 255}},
        {"draw block first", &own, &block, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear({});
        ASSERT_TRUE(Draw(*c.material, 0, c.block));
        EXPECT_EQ(Pixel(6, 6), c.expected) << Text(Pixel(6, 6));
    }
}

const char* kSampleFragment =
    "uniform highp sampler2D _MainTex;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main() { SV_Target0 = texture(_MainTex, vec2(gl_FragCoord.xy) / 8.0); }\n";

TEST_F(PassBinding, SamplersReadTheirPropertyTextureOnTheirOwnUnits)
{
    const Color32 a{255, 0, 0, 255}, b{0, 255, 0, 255}, c{0, 0, 255, 255}, d{255, 255, 255, 255};
    auto quad = std::make_shared<GlTestTexture>(2, 2, std::vector<Color32>{a, b, c, d});
    auto flat = std::make_shared<GlTestTexture>(1, 1, std::vector<Color32>{{10, 20, 30, 40}});
    ShaderDefinition& definition =
        Define("Test/TwoSamplers", kFullScreenVertex,
               "uniform highp sampler2D _MainTex;\n"
               "uniform highp sampler2D _Mask;\n"
               "layout(location = 0) out highp vec4 SV_Target0;\n"
               "void main() { SV_Target0 = texture(_MainTex, vec2(gl_FragCoord.xy) / 8.0) + texture(_Mask, vec2(0.5)); }\n");
    Material material(ShaderOf(definition));
    material.SetTexture(Id("_MainTex"), quad);
    material.SetTexture(Id("_Mask"), flat);
    Clear({});
    ASSERT_TRUE(Draw(material));
    // Row 0 of a texture is its bottom row, as is row 0 of the target.
    const std::pair<std::pair<int, int>, Color32> expected[] = {
        {{1, 1}, {255, 20, 30, 255}}, {{6, 1}, {10, 255, 30, 255}}, {{1, 6}, {10, 20, 255, 255}}, {{6, 6}, {255, 255, 255, 255}},
    };
    for (const auto& [at, colour] : expected)
        EXPECT_EQ(Pixel(at.first, at.second), colour) << at.first << "," << at.second << " " << Text(Pixel(at.first, at.second));
    EXPECT_EQ(GlStateCache::Get().GetTextureUnitName(0), quad->GetNativeTexturePtr());
    EXPECT_EQ(GlStateCache::Get().GetTextureUnitName(1), flat->GetNativeTexturePtr());
    EXPECT_EQ(GlStateCache::Get().GetActiveTextureUnit(), 0);
}

TEST_F(PassBinding, UnsetSamplersReadTheDefaultTextureTheirDeclarationNames)
{
    struct Case {
        const char* defaultName;  // null: the property is not declared
        Color32 expected;
    };
    const Case cases[] = {
        {nullptr, {128, 128, 128, 128}}, {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 0}},
        {"bump", {128, 128, 255, 128}},  {"red", {255, 0, 0, 0}},          {"Red", {128, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultName != nullptr ? c.defaultName : "undeclared");
        ShaderDefinition& definition = Define("Test/DefaultTexture", kFullScreenVertex, kSampleFragment);
        if (c.defaultName != nullptr) definition.properties.push_back({"_MainTex", 5, {}, c.defaultName});
        Material material(ShaderOf(definition));
        Clear({7, 7, 7, 7});
        ASSERT_TRUE(Draw(material));
        EXPECT_TRUE(Near(Pixel(2, 5), c.expected)) << Text(Pixel(2, 5));
    }
}

TEST_F(PassBinding, TexelSizeRegionAndScaleOffsetUniformsAreDerivedFromTheirTexture)
{
    auto texture = std::make_shared<GlTestTexture>(2, 4, std::vector<Color32>(8));
    const char* fragment =
        "uniform highp sampler2D _MainTex;\n"
        "uniform highp vec4 _MainTex_TexelSize;\n"
        "uniform highp vec4 _MainTex_Region;\n"
        "uniform highp vec4 _MainTex_ST;\n"
        "uniform highp vec4 _Other_TexelSize;\n"
        "uniform highp int _Pick;\n"
        "layout(location = 0) out highp vec4 SV_Target0;\n"
        "void main()\n"
        "{\n"
        "    highp vec4 unused = texture(_MainTex, vec2(0.5)) * 0.0;\n"
        "    if (_Pick == 0) SV_Target0 = vec4(_MainTex_TexelSize.xy, _MainTex_TexelSize.zw / 8.0) + unused;\n"
        "    else if (_Pick == 1) SV_Target0 = vec4(_MainTex_Region.xy * 0.5, -_MainTex_Region.zw / 65536.0);\n"
        "    else if (_Pick == 2) SV_Target0 = _MainTex_ST * 0.5;\n"
        "    else SV_Target0 = _Other_TexelSize;\n"
        "}\n";
    ShaderDefinition& definition = Define("Test/Derived", kFullScreenVertex, fragment);
    definition.properties.push_back({"_MainTex", 5, {}, "white"});
    struct Case {
        const char* what;
        float pick;
        bool setOther;
        Color32 expected;
    };
    const Case cases[] = {
        {"texel size of a 2 x 4 texture", 0, false, {128, 64, 64, 128}},
        {"region of an ordinary texture", 1, false, {128, 128, 255, 255}},
        {"scale and offset from the shader defaults", 2, false, {128, 128, 0, 0}},
        {"texel size without a texture is zero", 3, false, {0, 0, 0, 0}},
        {"texel size without a texture reads its own property", 3, true, {255, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Material material(ShaderOf(definition));
        material.SetTexture(Id("_MainTex"), texture);
        material.SetFloat(Id("_Pick"), c.pick);
        if (c.setOther) material.SetVector(Id("_Other_TexelSize"), Vector4{1, 0, 1, 0});
        Clear({});
        ASSERT_TRUE(Draw(material));
        EXPECT_TRUE(Near(Pixel(3, 3), c.expected)) << Text(Pixel(3, 3));
    }
}

TEST_F(PassBinding, ACubeSamplerFedATwoDimensionalTextureSamplesTheDefaultCube)
{
    auto flat = std::make_shared<GlTestTexture>(1, 1, std::vector<Color32>{{255, 0, 0, 255}});
    auto cube = std::make_shared<GlTestTexture>(1, 1, std::vector<Color32>{{0, 0, 255, 255}}, true);
    ShaderDefinition& definition =
        Define("Test/Cube", kFullScreenVertex,
               "uniform highp samplerCube _Sky;\n"
               "layout(location = 0) out highp vec4 SV_Target0;\n"
               "void main() { SV_Target0 = texture(_Sky, vec3(0.3, 0.5, 1.0)); }\n");
    struct Case {
        const char* what;
        std::shared_ptr<Texture> texture;
        Color32 expected;
    };
    const Case cases[] = {
        {"a cube", cube, {0, 0, 255, 255}},
        {"a 2D texture", flat, {128, 128, 128, 128}},
        {"nothing", nullptr, {128, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Material material(ShaderOf(definition));
        if (c.texture) material.SetTexture(Id("_Sky"), c.texture);
        Clear({});
        ASSERT_TRUE(Draw(material));
        EXPECT_TRUE(Near(Pixel(3, 3), c.expected)) << Text(Pixel(3, 3));
    }
}

TEST_F(PassBinding, ASecondBindOfTheSamePassSendsNoStateAgain)
{
    auto texture = std::make_shared<GlTestTexture>(1, 1, std::vector<Color32>{{1, 2, 3, 4}});
    PassRenderState state = Overwrite();
    state.blendEnabled = true;
    state[kSlotSrcColor] = 5;
    state[kSlotDstColor] = 10;
    state.stencilEnabled = true;
    state[kSlotFrontCompare] = 3;
    ShaderDefinition& definition = Define("Test/Redundant", kFullScreenVertex, kSampleFragment, state);
    Material material(ShaderOf(definition));
    material.SetTexture(Id("_MainTex"), texture);
    ASSERT_TRUE(material.SetPass(0, nullptr, Matrix4x4::Identity()));
    GlTest::GlCallRecorder recorder;
    ASSERT_TRUE(material.SetPass(0, nullptr, Matrix4x4::Identity()));
    std::vector<std::string> calls = recorder.Take();
    const char* stateCalls[] = {"glUseProgram", "glBindTexture", "glActiveTexture", "glEnable", "glDisable",
                                "glBlendFuncSeparate", "glBlendEquationSeparate", "glStencilFuncSeparate",
                                "glStencilOpSeparate", "glStencilMask", "glColorMask", "glDepthMask", "glDepthFunc",
                                "glCullFace", "glFrontFace"};
    for (const std::string& call : calls)
        for (const char* name : stateCalls) EXPECT_NE(call.rfind(std::string(name) + "(", 0), 0u) << call;
}

TEST_F(PassBinding, BlitCopyDrawsItsMainTextureThroughMeshAttributes)
{
    const Color32 a{255, 0, 0, 255}, b{0, 255, 0, 255}, c{0, 0, 255, 255}, d{255, 255, 0, 255};
    auto texture = std::make_shared<GlTestTexture>(2, 2, std::vector<Color32>{a, b, c, d});
    GL::LoadViewMatrix(Matrix4x4::Identity());
    GL::LoadProjectionMatrix(Matrix4x4::Identity());
    // A quad as two triangles: clip-space positions at location 0, UVs at location 4.
    const float vertices[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    GlStateCache::Get().BindVertexArrayCached(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));

    Material material(Shader::Find("Hidden/BlitCopy"));
    material.SetTexture(Id("_MainTex"), texture);
    Clear({});
    const bool drawn = Draw(material, 0, nullptr, 6);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(Pixel(1, 1), a) << Text(Pixel(1, 1));
    EXPECT_EQ(Pixel(6, 1), b) << Text(Pixel(6, 1));
    EXPECT_EQ(Pixel(1, 6), c) << Text(Pixel(1, 6));
    EXPECT_EQ(Pixel(6, 6), d) << Text(Pixel(6, 6));
    ReleaseShaderPrograms(Shader::Find("Hidden/BlitCopy")->GetDefinition());
}

}  // namespace

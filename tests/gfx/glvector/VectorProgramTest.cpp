#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Shader.h"
#include "gfx/shaders/VectorPrograms.h"
#include "tests/gfx/glvector/VectorFixture.h"

namespace {

using namespace GlVectorTest;
using Gfx::Shader;
using Gfx::ShaderDefinition;

TEST(VectorRegistration, BothProgramsLeadTheBuiltinListUnderTheirNamesAndAliases)
{
    const auto& list = Shader::BuiltinDefinitions();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0]->name, "Vorbelin/Vector");
    EXPECT_EQ(list[1]->name, "Vorbelin/Vector AVM2");
    EXPECT_EQ(Shader::FindByAlias("VorbelinVector"), Shader::Find("Vorbelin/Vector"));
    EXPECT_EQ(Shader::FindByAlias("VorbelinVectorAvm2"), Shader::Find("Vorbelin/Vector AVM2"));
    for (const char* other : {"Hidden/BlitCopy", "Hidden/Vorbelin/AlphaConvert", "Hidden/Vorbelin/SurfaceBlit"})
        EXPECT_NE(Shader::Find(other), nullptr) << other;
    EXPECT_EQ(list[0]->renderQueue, 3000);
    EXPECT_EQ(list[1]->renderQueue, 3000);
}

TEST(VectorRegistration, PropertiesComeInOrderWithTheirTypesAndDefaults)
{
    struct Row {
        const char* name;
        int type;
        std::array<float, 4> value;
    };
    const Row rows[] = {
        {"_MainTex", 5, {0, 0, 0, 0}},        {"_BitmapSampling", 4, {0, 1, 0, 0}}, {"_CxMul", 4, {1, 1, 1, 1}},
        {"_CxAdd", 4, {0, 0, 0, 0}},          {"_GradKind", 0, {0, 0, 0, 0}},       {"_GradFocal", 0, {0, 0, 0, 0}},
        {"_GradSpread", 0, {0, 0, 0, 0}},     {"_TextCsm", 4, {0, 0, 0, 0}},        {"_StencilRef", 0, {0, 0, 0, 0}},
        {"_StencilComp", 0, {8, 0, 0, 0}},    {"_StencilOp", 0, {0, 0, 0, 0}},      {"_StencilReadMask", 0, {255, 0, 0, 0}},
        {"_StencilWriteMask", 0, {255, 0, 0, 0}}, {"_ColorMask", 0, {15, 0, 0, 0}}, {"_SrcBlend", 0, {1, 0, 0, 0}},
        {"_DstBlend", 0, {10, 0, 0, 0}},      {"_BlendOp", 0, {0, 0, 0, 0}},        {"_BlendOpA", 0, {0, 0, 0, 0}},
        {"_SrcBlendA", 0, {1, 0, 0, 0}},      {"_DstBlendA", 0, {10, 0, 0, 0}},     {"_InvertMode", 0, {0, 0, 0, 0}},
        {"_DiscardClear", 0, {0, 0, 0, 0}},
    };
    for (const char* name : {"Vorbelin/Vector", "Vorbelin/Vector AVM2"}) {
        const ShaderDefinition* definition = Shader::Find(name)->GetDefinition();
        ASSERT_EQ(definition->properties.size(), std::size(rows)) << name;
        for (size_t i = 0; i < std::size(rows); ++i) {
            const auto& property = definition->properties[i];
            EXPECT_EQ(property.name, rows[i].name) << name << " #" << i;
            EXPECT_EQ(property.type, rows[i].type) << rows[i].name;
            if (rows[i].type != 5) {
                EXPECT_EQ(property.defaultValue, rows[i].value) << rows[i].name;
            }
        }
        EXPECT_EQ(definition->properties[0].defaultTexture, "white");
    }
}

TEST(VectorRegistration, PassBindsBlendAndStencilToPropertiesAndChoosesLocalKeywords)
{
    const ShaderDefinition* avm1 = Shader::Find("Vorbelin/Vector")->GetDefinition();
    const ShaderDefinition* avm2 = Shader::Find("Vorbelin/Vector AVM2")->GetDefinition();
    ASSERT_EQ(avm1->passes.size(), 1u);
    ASSERT_EQ(avm2->passes.size(), 1u);
    const auto& pass = avm1->passes[0];
    EXPECT_EQ(pass.name, "");
    ASSERT_EQ(pass.keywordSets.size(), 1u);
    EXPECT_EQ(pass.keywordSets[0].keywords, (std::vector<std::string>{"_", "VORBELIN_TEXTURE", "VORBELIN_GRADIENT"}));
    EXPECT_TRUE(pass.keywordSets[0].local);
    ASSERT_EQ(avm2->passes[0].keywordSets.size(), 2u);
    EXPECT_EQ(avm2->passes[0].keywordSets[0].keywords, pass.keywordSets[0].keywords);
    EXPECT_EQ(avm2->passes[0].keywordSets[1].keywords, (std::vector<std::string>{"_", "VORBELIN_PERSPECTIVE_UVT"}));
    EXPECT_TRUE(avm2->passes[0].keywordSets[1].local);

    const Gfx::PassRenderState& state = pass.renderState;
    EXPECT_TRUE(state.blendEnabled);
    EXPECT_TRUE(state.stencilEnabled);
    struct Bound {
        Gfx::RenderStateSlot slot;
        const char* property;
    };
    for (const Bound& bound : {Bound{Gfx::kSlotColorMask, "_ColorMask"}, Bound{Gfx::kSlotSrcColor, "_SrcBlend"},
                               Bound{Gfx::kSlotDstColor, "_DstBlend"}, Bound{Gfx::kSlotSrcAlpha, "_SrcBlendA"},
                               Bound{Gfx::kSlotDstAlpha, "_DstBlendA"}, Bound{Gfx::kSlotColorOp, "_BlendOp"},
                               Bound{Gfx::kSlotAlphaOp, "_BlendOpA"}, Bound{Gfx::kSlotStencilRef, "_StencilRef"},
                               Bound{Gfx::kSlotStencilReadMask, "_StencilReadMask"},
                               Bound{Gfx::kSlotStencilWriteMask, "_StencilWriteMask"},
                               Bound{Gfx::kSlotFrontCompare, "_StencilComp"}, Bound{Gfx::kSlotBackCompare, "_StencilComp"},
                               Bound{Gfx::kSlotFrontPass, "_StencilOp"}, Bound{Gfx::kSlotBackPass, "_StencilOp"}}) {
        ASSERT_TRUE(state[bound.slot].IsBound()) << bound.property;
        EXPECT_EQ(std::string(state[bound.slot].property), bound.property);
    }
    for (Gfx::RenderStateSlot fixed : {Gfx::kSlotCull, Gfx::kSlotDepthWrite, Gfx::kSlotDepthTest, Gfx::kSlotFrontFail,
                                       Gfx::kSlotFrontDepthFail, Gfx::kSlotBackFail, Gfx::kSlotBackDepthFail})
        EXPECT_FALSE(state[fixed].IsBound()) << fixed;
    EXPECT_EQ(state[Gfx::kSlotCull].value, 0);
    EXPECT_EQ(state[Gfx::kSlotDepthWrite].value, 0);
    EXPECT_EQ(state[Gfx::kSlotDepthTest].value, 8);
}

TEST(VectorRegistration, Avm2SourcesAreTheAvm1SourcesAfterTheDefineLine)
{
    const auto& avm1 = Shader::Find("Vorbelin/Vector")->GetDefinition()->passes[0];
    const auto& avm2 = Shader::Find("Vorbelin/Vector AVM2")->GetDefinition()->passes[0];
    EXPECT_EQ(avm2.vertexSource, "#define VORBELIN_VECTOR_AVM2 1\n" + avm1.vertexSource);
    EXPECT_EQ(avm2.fragmentSource, "#define VORBELIN_VECTOR_AVM2 1\n" + avm1.fragmentSource);
}

class VectorCompileTest : public VectorFixture {};

TEST_F(VectorCompileTest, EveryVariantOfBothProgramsCompilesAndLinks)
{
    const std::vector<std::vector<std::string>> fills = {{}, {"VORBELIN_TEXTURE"}, {"VORBELIN_GRADIENT"}};
    for (const char* name : {"Vorbelin/Vector", "Vorbelin/Vector AVM2"}) {
        const auto shader = Shader::Find(name);
        ASSERT_NE(shader, nullptr);
        const bool avm2 = std::string(name).find("AVM2") != std::string::npos;
        for (const auto& fill : fills) {
            for (bool perspective : {false, true}) {
                if (perspective && !avm2) continue;
                std::vector<std::string> keywords = fill;
                if (perspective) keywords.emplace_back("VORBELIN_PERSPECTIVE_UVT");
                std::string error;
                EXPECT_TRUE(shader->EnsurePassVariant(0, keywords, &error))
                    << name << " " << (keywords.empty() ? "-" : keywords[0]) << ": " << error;
            }
        }
    }
}

}  // namespace

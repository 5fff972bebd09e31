#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gfx/Shader.h"
#include "tests/gfx/glsurfaceblit/SurfaceBlitFixture.h"

namespace {

using namespace GlSurfaceBlitTest;
using Gfx::Shader;
using Gfx::ShaderDefinition;

const ShaderDefinition& Definition()
{
    const auto shader = Shader::Find("Hidden/Vorbelin/SurfaceBlit");
    EXPECT_NE(shader, nullptr);
    return *shader->GetDefinition();
}

TEST(SurfaceBlitRegistration, ProgramIsFoundByItsNameAndAliasWithOnePlainPass)
{
    const ShaderDefinition& definition = Definition();
    EXPECT_EQ(Shader::FindByAlias("VorbelinSurfaceBlit"), Shader::Find("Hidden/Vorbelin/SurfaceBlit"));
    EXPECT_EQ(definition.alternativeNames, (std::vector<std::string>{"VorbelinSurfaceBlit"}));
    EXPECT_EQ(definition.renderQueue, 4000);
    ASSERT_EQ(definition.passes.size(), 1u);
    EXPECT_EQ(definition.passes[0].name, "");
    EXPECT_TRUE(definition.passes[0].keywordSets.empty());
}

TEST(SurfaceBlitRegistration, PropertiesComeInOrderWithTheirTypesAndDefaults)
{
    struct Row {
        const char* name;
        int type;
        float value;
        const char* texture;
    };
    const Row rows[] = {
        {"_MainTex", 5, 0, "white"},   {"_UnderTex", 5, 0, "black"}, {"_Merge", 0, 0, ""},
        {"_SrcBlend", 0, 1, ""},       {"_DstBlend", 0, 0, ""},      {"_SrcAlphaBlend", 0, 1, ""},
        {"_DstAlphaBlend", 0, 0, ""},
    };
    const auto& properties = Definition().properties;
    ASSERT_EQ(properties.size(), std::size(rows));
    for (size_t i = 0; i < properties.size(); ++i) {
        EXPECT_EQ(properties[i].name, rows[i].name);
        EXPECT_EQ(properties[i].type, rows[i].type) << rows[i].name;
        EXPECT_EQ(properties[i].defaultValue[0], rows[i].value) << rows[i].name;
        EXPECT_EQ(properties[i].defaultTexture, rows[i].texture) << rows[i].name;
    }
}

TEST(SurfaceBlitRegistration, BlendFactorsAreBoundToTheirPropertiesAndNothingElseIsOn)
{
    const Gfx::PassRenderState& state = Definition().passes[0].renderState;
    EXPECT_TRUE(state.blendEnabled);
    EXPECT_FALSE(state.stencilEnabled);
    struct Bound {
        Gfx::RenderStateSlot slot;
        const char* property;
        float stored;
    };
    for (const Bound& bound : {Bound{Gfx::kSlotSrcColor, "_SrcBlend", 1}, Bound{Gfx::kSlotDstColor, "_DstBlend", 0},
                               Bound{Gfx::kSlotSrcAlpha, "_SrcAlphaBlend", 1},
                               Bound{Gfx::kSlotDstAlpha, "_DstAlphaBlend", 0}}) {
        ASSERT_TRUE(state[bound.slot].IsBound()) << bound.property;
        EXPECT_EQ(std::string(state[bound.slot].property), bound.property);
        EXPECT_EQ(state[bound.slot].value, bound.stored) << bound.property;
    }
    struct Fixed {
        Gfx::RenderStateSlot slot;
        float value;
    };
    for (const Fixed& fixed : {Fixed{Gfx::kSlotCull, 0}, Fixed{Gfx::kSlotDepthWrite, 0}, Fixed{Gfx::kSlotDepthTest, 8},
                               Fixed{Gfx::kSlotColorMask, 15}, Fixed{Gfx::kSlotColorOp, 0}, Fixed{Gfx::kSlotAlphaOp, 0}}) {
        EXPECT_FALSE(state[fixed.slot].IsBound()) << fixed.slot;
        EXPECT_EQ(state[fixed.slot].value, fixed.value) << fixed.slot;
    }
}

TEST(SurfaceBlitRegistration, BothStagesCarryTheSharedBlockWithTheEdgeTolerances)
{
    const auto& pass = Definition().passes[0];
    for (const std::string* source : {&pass.vertexSource, &pass.fragmentSource}) {
        for (const char* uniform : {"_SourceRect", "_Linear", "_Translate", "_ColorMult", "_ColorOffset", "_Options",
                                    "_FillColor", "_TieRules", "_Merge", "VORBELIN_EDGE_TIE", "VORBELIN_EDGE_GROW"})
            EXPECT_NE(source->find(uniform), std::string::npos) << uniform;
    }
    // The samplers are the fragment stage's alone.
    EXPECT_EQ(pass.vertexSource.find("sampler2D"), std::string::npos);
    EXPECT_NE(pass.fragmentSource.find("_UnderTex"), std::string::npos);
}

class SurfaceBlitCompileTest : public SurfaceBlitFixture {};

TEST_F(SurfaceBlitCompileTest, ThePassCompilesAndLinksInItsOnlyVariant)
{
    const auto shader = Shader::Find("Hidden/Vorbelin/SurfaceBlit");
    ASSERT_NE(shader, nullptr);
    // Without keyword sets every keyword list selects the one variant.
    for (const std::vector<std::string>& keywords :
         {std::vector<std::string>{}, std::vector<std::string>{"VORBELIN_TEXTURE", "UNRELATED"}}) {
        std::string error;
        EXPECT_TRUE(shader->EnsurePassVariant(0, keywords, &error)) << error;
    }
    EXPECT_FALSE(shader->EnsurePassVariant(1, {}));
}

}  // namespace

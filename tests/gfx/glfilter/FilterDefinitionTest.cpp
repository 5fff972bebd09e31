#include <gtest/gtest.h>

#include <array>
#include <string>

#include "gfx/Shader.h"
#include "gfx/shaders/FilterProgram.h"
#include "tests/gfx/glfilter/FilterFixture.h"

namespace {

using Gfx::PassRenderState;
using Gfx::Shader;
using Gfx::ShaderDefinition;

const ShaderDefinition& Definition()
{
    const auto shader = Shader::Find("Vorbelin/Filter");
    EXPECT_NE(shader, nullptr);
    return *shader->GetDefinition();
}

std::string Bound(const Gfx::RenderStateValue& value) { return value.property != nullptr ? value.property : ""; }

TEST(FilterDefinition, IsFoundByItsAliasWithQueue3000AndThirteenFloatProperties)
{
    EXPECT_EQ(Shader::FindByAlias("VorbelinFilter"), Shader::Find("Vorbelin/Filter"));
    const ShaderDefinition& definition = Definition();
    EXPECT_EQ(definition.renderQueue, 3000);
    struct Row {
        const char* name;
        float value;
    };
    const Row rows[] = {{"_StencilRef", 0},  {"_StencilComp", 8}, {"_StencilOp", 0},  {"_StencilReadMask", 255},
                        {"_StencilWriteMask", 255}, {"_ColorMask", 15}, {"_SrcBlend", 1}, {"_DstBlend", 10},
                        {"_BlendOp", 0},     {"_BlendOpA", 0},    {"_SrcBlendA", 1},  {"_DstBlendA", 10},
                        {"_InvertMode", 0}};
    ASSERT_EQ(definition.properties.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(definition.properties[i].name, rows[i].name) << i;
        EXPECT_EQ(definition.properties[i].type, 0) << rows[i].name;
        EXPECT_EQ(definition.properties[i].defaultValue[0], rows[i].value) << rows[i].name;
    }
}

TEST(FilterDefinition, PassesAreNamedAfterTheirVariantAndOnlyCompositeAndDestinationBlendUseProperties)
{
    const char* names[] = {"BLUR",      "COLOR_MATRIX",   "GLOW",      "BEVEL",           "GRADIENT_GLOW",    "GRADIENT_BEVEL",
                           "CONVOLUTION", "COMPOSITE", "DISPLACEMENT_MAP", "BLEND_DESTINATION", "ALPHA_MASK"};
    const ShaderDefinition& definition = Definition();
    ASSERT_EQ(definition.passes.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        const auto& pass = definition.passes[i];
        const PassRenderState& state = pass.renderState;
        EXPECT_EQ(pass.name, names[i]);
        EXPECT_TRUE(pass.keywordSets.empty()) << names[i];
        EXPECT_EQ(state[Gfx::kSlotCull].value, 0) << names[i];
        EXPECT_FALSE(state[Gfx::kSlotCull].IsBound()) << names[i];
        EXPECT_EQ(state[Gfx::kSlotDepthWrite].value, 0) << names[i];
        EXPECT_EQ(state[Gfx::kSlotDepthTest].value, 8) << names[i];
        const bool layered = i == Gfx::kFilterPassComposite || i == Gfx::kFilterPassBlendDestination;
        EXPECT_EQ(state.stencilEnabled, layered) << names[i];
        EXPECT_EQ(state.blendEnabled, layered) << names[i];
        EXPECT_EQ(Bound(state[Gfx::kSlotColorMask]), layered ? "_ColorMask" : "") << names[i];
        if (!layered) {
            EXPECT_EQ(state[Gfx::kSlotColorMask].value, 15) << names[i];
            continue;
        }
        EXPECT_EQ(Bound(state[Gfx::kSlotStencilRef]), "_StencilRef");
        EXPECT_EQ(Bound(state[Gfx::kSlotStencilReadMask]), "_StencilReadMask");
        EXPECT_EQ(Bound(state[Gfx::kSlotStencilWriteMask]), "_StencilWriteMask");
        for (auto slot : {Gfx::kSlotFrontCompare, Gfx::kSlotBackCompare}) EXPECT_EQ(Bound(state[slot]), "_StencilComp");
        for (auto slot : {Gfx::kSlotFrontPass, Gfx::kSlotBackPass}) EXPECT_EQ(Bound(state[slot]), "_StencilOp");
        for (auto slot : {Gfx::kSlotFrontFail, Gfx::kSlotFrontDepthFail, Gfx::kSlotBackFail, Gfx::kSlotBackDepthFail}) {
            EXPECT_FALSE(state[slot].IsBound());
            EXPECT_EQ(state[slot].value, 0);
        }
    }

    const PassRenderState& composite = definition.passes[Gfx::kFilterPassComposite].renderState;
    EXPECT_EQ(Bound(composite[Gfx::kSlotSrcColor]), "_SrcBlend");
    EXPECT_EQ(Bound(composite[Gfx::kSlotDstColor]), "_DstBlend");
    EXPECT_EQ(Bound(composite[Gfx::kSlotSrcAlpha]), "_SrcBlendA");
    EXPECT_EQ(Bound(composite[Gfx::kSlotDstAlpha]), "_DstBlendA");
    EXPECT_EQ(Bound(composite[Gfx::kSlotColorOp]), "_BlendOp");
    EXPECT_EQ(Bound(composite[Gfx::kSlotAlphaOp]), "_BlendOpA");

    const PassRenderState& replace = definition.passes[Gfx::kFilterPassBlendDestination].renderState;
    const std::array<float, 6> fixed = {1, 0, 1, 0, 0, 0};
    const Gfx::RenderStateSlot slots[] = {Gfx::kSlotSrcColor, Gfx::kSlotDstColor, Gfx::kSlotSrcAlpha,
                                          Gfx::kSlotDstAlpha, Gfx::kSlotColorOp,  Gfx::kSlotAlphaOp};
    for (size_t i = 0; i < fixed.size(); ++i) {
        EXPECT_FALSE(replace[slots[i]].IsBound()) << i;
        EXPECT_EQ(replace[slots[i]].value, fixed[i]) << i;
    }
}

class FilterPrograms : public GlFilterTest::FilterFixture {};

TEST_F(FilterPrograms, EveryPassCompilesAndLinksOnCoreProfile)
{
    const auto shader = Shader::Find("Vorbelin/Filter");
    ASSERT_EQ(shader->GetPassCount(), Gfx::kFilterPassCount);
    for (int32_t pass = 0; pass < shader->GetPassCount(); ++pass) {
        std::string error;
        EXPECT_TRUE(shader->EnsurePassVariant(pass, {}, &error)) << shader->GetPass(pass)->name << ": " << error;
    }
}

}  // namespace

// The registered definition of the Stage3D program and the build of every
// keyword choice of its interpreter pass on GL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gfx/glstage3d/Stage3DFixture.h"

namespace {

using namespace GlStage3DTest;

TEST(Stage3DDefinition, BindsEveryRenderStateOfTheInterpreterPassToItsProperty)
{
    auto shader = Gfx::Shader::Find(Gfx::kStage3DShaderName);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Gfx::Shader::FindByAlias("VorbelinStage3D"), shader);
    const Gfx::ShaderDefinition& d = *shader->GetDefinition();
    ASSERT_EQ(d.passes.size(), 3u);
    EXPECT_EQ(d.passes[0].name, "AGAL");
    EXPECT_EQ(d.passes[1].name, "COMPOSITE");
    EXPECT_EQ(d.passes[2].name, "COPY");
    ASSERT_EQ(d.properties.size(), 36u);
    EXPECT_EQ(d.properties[19].name, "_AgalTexture0");
    EXPECT_EQ(d.properties[19].defaultTexture, "black");
    EXPECT_EQ(d.properties[34].name, "_AgalCube7");
    EXPECT_EQ(d.properties[34].type, 6);
    EXPECT_EQ(d.properties[35].name, "_MainTex");

    const Gfx::PassRenderState& s = d.passes[0].renderState;
    EXPECT_TRUE(s.blendEnabled);
    EXPECT_TRUE(s.stencilEnabled);
    EXPECT_FALSE(s[Gfx::kSlotColorOp].IsBound());
    EXPECT_FALSE(s[Gfx::kSlotAlphaOp].IsBound());
    // Every other member reads the float property whose default is the stored value.
    for (int slot = 0; slot < Gfx::kRenderStateSlotCount; ++slot) {
        const auto& value = s.values[static_cast<size_t>(slot)];
        if (slot == Gfx::kSlotColorOp || slot == Gfx::kSlotAlphaOp) continue;
        ASSERT_TRUE(value.IsBound()) << slot;
        bool found = false;
        for (const auto& p : d.properties)
            if (p.name == value.property) {
                found = true;
                EXPECT_EQ(p.defaultValue[0], value.value) << p.name;
            }
        EXPECT_TRUE(found) << value.property;
    }
    for (int pass : {1, 2}) {
        const Gfx::PassRenderState& o = d.passes[static_cast<size_t>(pass)].renderState;
        EXPECT_FALSE(o.blendEnabled);
        EXPECT_FALSE(o.stencilEnabled);
        EXPECT_EQ(o[Gfx::kSlotCull].value, 0);
        EXPECT_EQ(o[Gfx::kSlotDepthWrite].value, 0);
        EXPECT_EQ(o[Gfx::kSlotDepthTest].value, 8);
        EXPECT_TRUE(d.passes[static_cast<size_t>(pass)].keywordSets.empty());
    }
    ASSERT_EQ(d.passes[0].keywordSets.size(), 10u);
    EXPECT_EQ(d.passes[0].keywordSets[9].keywords, (std::vector<std::string>{"__", "AGAL_CUBE7", "AGAL_MIXED7"}));
    for (const auto& set : d.passes[0].keywordSets) EXPECT_TRUE(set.local);
}

class Stage3DBuild : public Stage3DFixture {};

TEST_F(Stage3DBuild, EveryKeywordChoiceOfEveryPassBuildsOnGl)
{
    auto shader = Gfx::Shader::Find(Gfx::kStage3DShaderName);
    std::vector<std::vector<std::string>> choices = {
        {}, {"AGAL_COMPACT"}, {"AGAL_COMPACT_DERIV"}, {"AGAL_MRT"}, {"AGAL_COMPACT_DERIV", "AGAL_MRT"},
    };
    std::vector<std::string> allCube, allMixed;
    for (int i = 0; i < 8; ++i) {
        allCube.push_back("AGAL_CUBE" + std::to_string(i));
        allMixed.push_back("AGAL_MIXED" + std::to_string(i));
    }
    choices.push_back(allCube);
    choices.push_back(allMixed);
    allMixed.push_back("AGAL_COMPACT");
    choices.push_back(allMixed);
    for (const auto& keywords : choices) {
        std::string error;
        std::string label;
        for (const auto& k : keywords) label += k + " ";
        EXPECT_TRUE(shader->EnsurePassVariant(0, keywords, &error)) << label << error;
    }
    for (int pass : {1, 2}) {
        std::string error;
        EXPECT_TRUE(shader->EnsurePassVariant(pass, {}, &error)) << pass << error;
    }
}

}  // namespace

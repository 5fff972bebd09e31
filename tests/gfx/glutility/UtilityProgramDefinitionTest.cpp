#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gfx/Shader.h"
#include "tests/gfx/glutility/UtilityFixture.h"

namespace {

using Gfx::Shader;
using Gfx::ShaderDefinition;

struct PropertyRow {
    const char* name;
    int32_t type;
    std::array<float, 4> value;  // compared for non-texture properties
    const char* texture;         // compared for texture properties
};

struct ProgramRow {
    const char* name;
    const char* alternative;  // empty: none
    int32_t queue;
    size_t passes;
    std::vector<PropertyRow> properties;
};

const std::vector<ProgramRow>& Programs()
{
    static const std::vector<ProgramRow> rows = {
        {"Hidden/BlitCopy", "", 2000, 1, {{"_MainTex", 5, {}, "white"}}},
        {"Hidden/Vorbelin/AlphaConvert", "VorbelinAlphaConvert", 2000, 2, {{"_MainTex", 5, {}, "white"}}},
        {"Vorbelin/Opening Video", "Vorbelin/Boot/VorbelinBootVideo", 2000, 1,
         {{"_MainTex", 5, {}, "black"},
          {"_UTex", 5, {}, "black"},
          {"_VTex", 5, {}, "black"},
          {"_VideoRect", 4, {1, 1, 0, 0}, ""}}},
        {"Hidden/Vorbelin/PresentationCopy", "VorbelinPresentationCopy", 4000, 1,
         {{"_MainTex", 5, {}, "black"}, {"_Sharpen", 0, {0, 0, 0, 0}, ""}, {"_Taps", 0, {1, 0, 0, 0}, ""}}},
        {"Vorbelin/Library Glass", "Vorbelin/Library/VorbelinLibraryGlass", 2000, 4, {{"_MainTex", 5, {}, "black"}}},
    };
    return rows;
}

TEST(UtilityProgramDefinitions, NamesQueuesAndPropertiesAreTheDocumentedOnes)
{
    for (const ProgramRow& row : Programs()) {
        const auto shader = Shader::Find(row.name);
        ASSERT_NE(shader, nullptr) << row.name;
        const ShaderDefinition* definition = shader->GetDefinition();
        EXPECT_EQ(definition->renderQueue, row.queue) << row.name;
        EXPECT_EQ(definition->passes.size(), row.passes) << row.name;
        if (*row.alternative == 0) {
            EXPECT_TRUE(definition->alternativeNames.empty()) << row.name;
        } else {
            EXPECT_EQ(definition->alternativeNames, std::vector<std::string>{row.alternative}) << row.name;
            EXPECT_EQ(Shader::FindByAlias(row.alternative), shader) << row.name;
        }
        ASSERT_EQ(definition->properties.size(), row.properties.size()) << row.name;
        for (size_t i = 0; i < row.properties.size(); ++i) {
            const auto& property = definition->properties[i];
            const PropertyRow& want = row.properties[i];
            EXPECT_EQ(property.name, want.name) << row.name << " #" << i;
            EXPECT_EQ(property.type, want.type) << row.name << " " << want.name;
            if (want.type == 5)
                EXPECT_EQ(property.defaultTexture, want.texture) << row.name << " " << want.name;
            else
                EXPECT_EQ(property.defaultValue, want.value) << row.name << " " << want.name;
        }
    }
}

TEST(UtilityProgramDefinitions, EveryPassOverwritesWithoutKeywordsAndHasBothStages)
{
    const float overwrite[Gfx::kRenderStateSlotCount] = {0, 0, 8, 15, 1, 0, 1, 0, 0, 0, 0,
                                                         255, 255, 8, 0, 0, 0, 8, 0, 0, 0};
    for (const ProgramRow& row : Programs()) {
        const ShaderDefinition* definition = Shader::Find(row.name)->GetDefinition();
        for (size_t p = 0; p < definition->passes.size(); ++p) {
            const Gfx::ShaderPassDefinition& pass = definition->passes[p];
            const std::string where = std::string(row.name) + " pass " + std::to_string(p);
            EXPECT_TRUE(pass.name.empty()) << where;
            EXPECT_TRUE(pass.keywordSets.empty()) << where;
            EXPECT_FALSE(pass.renderState.blendEnabled) << where;
            EXPECT_FALSE(pass.renderState.stencilEnabled) << where;
            for (int i = 0; i < Gfx::kRenderStateSlotCount; ++i) {
                const Gfx::RenderStateValue& value = pass.renderState.values[static_cast<size_t>(i)];
                EXPECT_EQ(value.value, overwrite[i]) << where << " slot " << i;
                EXPECT_FALSE(value.IsBound()) << where << " slot " << i;
            }
            EXPECT_NE(pass.vertexSource.find("void main()"), std::string::npos) << where;
            EXPECT_NE(pass.fragmentSource.find("SV_Target0"), std::string::npos) << where;
        }
    }
}

class UtilityProgramBuild : public GlUtilityTest::UtilityFixture {};

TEST_F(UtilityProgramBuild, EveryPassCompilesAndLinks)
{
    for (const ProgramRow& row : Programs()) {
        const auto shader = Shader::Find(row.name);
        ASSERT_NE(shader, nullptr) << row.name;
        for (int32_t pass = 0; pass < shader->GetPassCount(); ++pass) {
            std::string error;
            EXPECT_TRUE(shader->EnsurePassVariant(pass, {}, &error)) << row.name << " pass " << pass << ": " << error;
        }
    }
}

}  // namespace

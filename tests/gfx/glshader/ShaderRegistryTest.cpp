#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gfx/Shader.h"

namespace {

using namespace Gfx;

TEST(ShaderRegistry, PrimaryNamesAndAlternativeNamesAreSearchedSeparately)
{
    struct Case {
        const char* text;
        bool byName;
        bool byAlias;
    };
    const Case cases[] = {
        {"Hidden/BlitCopy", true, false},
        {"hidden/blitcopy", false, false},
        {"Hidden/Vorbelin/AlphaConvert", true, false},
        {"VorbelinAlphaConvert", false, true},
        {"Hidden/Vorbelin/SurfaceBlit", true, false},
        {"VorbelinSurfaceBlit", false, true},
        {"", false, false},
        {"Hidden/BlitCopy ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shader::Find(c.text) != nullptr, c.byName);
        EXPECT_EQ(Shader::FindByAlias(c.text) != nullptr, c.byAlias);
    }
}

TEST(ShaderRegistry, EveryLookupOfOneProgramAnswersTheSameShader)
{
    const auto byName = Shader::Find("Hidden/Vorbelin/AlphaConvert");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(Shader::FindByAlias("VorbelinAlphaConvert"), byName);
    EXPECT_EQ(Shader::ForDefinition(byName->GetDefinition()), byName);
    EXPECT_EQ(byName->GetName(), "Hidden/Vorbelin/AlphaConvert");
    EXPECT_EQ(byName->GetPassCount(), 2);
    EXPECT_EQ(Shader::Find("Hidden/Vorbelin/SurfaceBlit")->GetPassCount(), 1);
}

TEST(ShaderRegistry, BuiltinListKeepsItsOrderAndEachDefinitionIsFoundUnderItsOwnNames)
{
    struct Row {
        const char* name;
        const char* alternative;  // empty: none
        int32_t queue;
        size_t passes;  // 0: not checked here (the Stage3D program's own tests say)
    };
    const Row rows[] = {
        {"Vorbelin/Vector", "VorbelinVector", 3000, 1},
        {"Vorbelin/Vector AVM2", "VorbelinVectorAvm2", 3000, 1},
        {"Vorbelin/Filter", "VorbelinFilter", 3000, 11},
        {"Hidden/Vorbelin/Stage3D", "VorbelinStage3D", 2000, 0},
        {"Hidden/Vorbelin/SurfaceBlit", "VorbelinSurfaceBlit", 4000, 1},
        {"Hidden/Vorbelin/PresentationCopy", "VorbelinPresentationCopy", 4000, 1},
        {"Hidden/Vorbelin/AlphaConvert", "VorbelinAlphaConvert", 2000, 2},
        {"Vorbelin/Library Glass", "Vorbelin/Library/VorbelinLibraryGlass", 2000, 4},
        {"Vorbelin/Opening Video", "Vorbelin/Boot/VorbelinBootVideo", 2000, 1},
        {"Hidden/BlitCopy", "", 2000, 1},
    };
    const auto& list = Shader::BuiltinDefinitions();
    ASSERT_EQ(list.size(), std::size(rows));
    EXPECT_EQ(&Shader::BuiltinDefinitions(), &list);
    for (size_t i = 0; i < list.size(); ++i) {
        const Row& row = rows[i];
        const ShaderDefinition* definition = list[i];
        EXPECT_EQ(definition->name, row.name);
        EXPECT_EQ(definition->renderQueue, row.queue) << row.name;
        if (row.passes != 0) {
            EXPECT_EQ(definition->passes.size(), row.passes) << row.name;
        }
        EXPECT_EQ(Shader::Find(row.name)->GetDefinition(), definition);
        if (*row.alternative == 0) {
            EXPECT_TRUE(definition->alternativeNames.empty()) << row.name;
        } else {
            ASSERT_EQ(definition->alternativeNames.size(), 1u) << row.name;
            EXPECT_EQ(definition->alternativeNames[0], row.alternative);
            EXPECT_EQ(Shader::FindByAlias(row.alternative).get(), Shader::Find(row.name).get());
        }
    }
}

TEST(ShaderRegistry, BlitCopyOverwritesTheTargetAndDeclaresAWhiteMainTexture)
{
    const ShaderDefinition* blit = Shader::Find("Hidden/BlitCopy")->GetDefinition();
    ASSERT_EQ(blit->passes.size(), 1u);
    ASSERT_EQ(blit->properties.size(), 1u);
    EXPECT_EQ(blit->properties[0].name, "_MainTex");
    EXPECT_EQ(blit->properties[0].type, 5);
    EXPECT_EQ(blit->properties[0].defaultTexture, "white");
    const ShaderPassDefinition& pass = blit->passes[0];
    EXPECT_TRUE(pass.name.empty());
    EXPECT_TRUE(pass.keywordSets.empty());
    const float expected[kRenderStateSlotCount] = {0, 0, 8, 15, 1, 0, 1, 0, 0, 0, 0, 255, 255, 8, 0, 0, 0, 8, 0, 0, 0};
    for (int i = 0; i < kRenderStateSlotCount; ++i) {
        EXPECT_EQ(pass.renderState.values[static_cast<size_t>(i)].value, expected[i]) << "slot " << i;
        EXPECT_FALSE(pass.renderState.values[static_cast<size_t>(i)].IsBound()) << "slot " << i;
    }
    EXPECT_FALSE(pass.renderState.blendEnabled);
    EXPECT_FALSE(pass.renderState.stencilEnabled);
    EXPECT_NE(pass.vertexSource.find("_MainTex_ST"), std::string::npos);
    EXPECT_NE(pass.fragmentSource.find("_MainTex_Region"), std::string::npos);
    EXPECT_NE(pass.fragmentSource.find("SV_Target0"), std::string::npos);
}

TEST(ShaderRegistry, ANewRenderStateHasTheDocumentedDefaults)
{
    const PassRenderState state;
    const float expected[kRenderStateSlotCount] = {2, 1, 4, 15, 1, 0, 1, 0, 0, 0, 0, 255, 255, 8, 0, 0, 0, 8, 0, 0, 0};
    for (int i = 0; i < kRenderStateSlotCount; ++i) EXPECT_EQ(state.values[static_cast<size_t>(i)].value, expected[i]) << i;
    EXPECT_FALSE(state.blendEnabled);
    EXPECT_FALSE(state.stencilEnabled);
}

TEST(ShaderRegistry, ShadersMadeFromRuntimeDefinitionsAreNotFoundByName)
{
    ShaderDefinition definition;
    definition.name = "Hidden/Vorbelin/PixelBender/7";
    definition.alternativeNames = {"PixelBender7"};
    definition.passes.resize(3);
    Shader shader(&definition);
    EXPECT_EQ(shader.GetName(), "Hidden/Vorbelin/PixelBender/7");
    EXPECT_EQ(shader.GetPassCount(), 3);
    EXPECT_EQ(shader.GetPass(2), &definition.passes[2]);
    EXPECT_EQ(shader.GetPass(3), nullptr);
    EXPECT_EQ(shader.GetPass(-1), nullptr);
    EXPECT_EQ(Shader::Find(definition.name), nullptr);
    EXPECT_EQ(Shader::FindByAlias("PixelBender7"), nullptr);
    // The name is a copy taken at construction.
    definition.name = "changed";
    EXPECT_EQ(shader.GetName(), "Hidden/Vorbelin/PixelBender/7");
    Shader empty(nullptr);
    EXPECT_EQ(empty.GetPassCount(), 0);
    EXPECT_EQ(empty.GetPass(0), nullptr);
}

TEST(PropertyIds, NewNamesGetTheNextIdAndKnownNamesKeepTheirs)
{
    const int32_t first = Shader::PropertyToID("_RegistryTestFirst");
    const int32_t second = Shader::PropertyToID("_RegistryTestSecond");
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Shader::PropertyToID(std::string("_RegistryTest") + "First"), first);
    EXPECT_EQ(Shader::PropertyToID("_RegistryTestThird"), second + 1);
    EXPECT_NE(Shader::PropertyToID("_registrytestfirst"), first);
}

TEST(PropertyIds, TheEmptyNameIsAnOrdinaryNameAndNeverZero)
{
    const int32_t empty = Shader::PropertyToID("");
    EXPECT_GE(empty, 1);
    EXPECT_EQ(Shader::PropertyToID(""), empty);
}

TEST(PropertyIds, ConcurrentFirstUsesAgreeOnOneIdPerName)
{
    constexpr int kThreads = 4, kNames = 200;
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) ids[t][i] = Shader::PropertyToID("_Concurrent" + std::to_string((i * 7 + t) % kNames));
        });
    for (auto& thread : threads) thread.join();
    std::vector<int32_t> byName(kNames, 0);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i) {
            const int name = (i * 7 + t) % kNames;
            if (byName[name] == 0) byName[name] = ids[t][i];
            EXPECT_EQ(ids[t][i], byName[name]) << name;
        }
    std::sort(byName.begin(), byName.end());
    EXPECT_EQ(std::adjacent_find(byName.begin(), byName.end()), byName.end()) << "two names share an id";
    EXPECT_EQ(byName.back() - byName.front(), kNames - 1) << "ids are dense";
}

TEST(GlslPrelude, DeclaresTheBuiltinsInOrderAndTheVertexInputsOnlyForTheVertexStage)
{
    const std::string prelude = Shader::GlslPrelude();
    const char* builtins[] = {"mat4 dodad_ObjectToWorld;", "mat4 dodad_WorldToObject;", "mat4 dodad_MatrixV;",
                              "mat4 dodad_MatrixInvV;", "mat4 glstate_matrix_projection;", "mat4 dodad_MatrixVP;",
                              "vec4 _ScreenParams;", "vec4 _ProjectionParams;", "vec4 _ZBufferParams;",
                              "vec4 dodad_OrthoParams;", "vec4 _Time;", "vec4 _SinTime;", "vec4 _CosTime;",
                              "vec4 dodad_DeltaTime;", "vec3 _WorldSpaceCameraPos;"};
    size_t last = 0;
    for (const char* declaration : builtins) {
        const size_t at = prelude.find(declaration);
        ASSERT_NE(at, std::string::npos) << declaration;
        EXPECT_GT(at, last) << declaration;
        last = at;
    }
    const size_t open = prelude.find("#ifdef VORBELIN_VERTEX");
    const size_t close = prelude.find("#endif", open);
    ASSERT_NE(open, std::string::npos);
    for (const char* input : {"vec4 in_POSITION;", "vec3 in_NORMAL;", "vec4 in_TANGENT;", "vec4 in_COLOR;",
                              "vec4 in_TEXCOORD0;", "vec4 in_TEXCOORD3;"}) {
        const size_t at = prelude.find(input);
        EXPECT_TRUE(at > open && at < close) << input;
    }
    EXPECT_NE(prelude.find("#define DODAD_NEAR_CLIP_VALUE (-1.0)"), std::string::npos);
    EXPECT_NE(prelude.find("#define DODAD_COLORSPACE_GAMMA 1"), std::string::npos);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"

namespace {

using namespace Gfx;
using Words = std::vector<std::string>;

std::shared_ptr<Shader> Blit()
{
    return Shader::Find("Hidden/BlitCopy");
}

TEST(MaterialKeywords, EnableAppendsOnceAndDisableKeepsTheOrderOfTheRest)
{
    Material material(Blit());
    struct Step {
        const char* keyword;
        bool enable;
        Words keywords;
        uint64_t version;
    };
    const Step steps[] = {
        {"A", true, {"A"}, 1},         {"B", true, {"A", "B"}, 2},   {"A", true, {"A", "B"}, 2},
        {"C", true, {"A", "B", "C"}, 3}, {"a", false, {"A", "B", "C"}, 3}, {"A", false, {"B", "C"}, 4},
        {"Z", false, {"B", "C"}, 4},   {"A", true, {"B", "C", "A"}, 5},
    };
    for (const Step& s : steps) {
        material.SetKeyword(s.keyword, s.enable);
        EXPECT_EQ(material.GetKeywords(), s.keywords) << s.keyword << " " << s.enable;
        EXPECT_EQ(material.GetKeywordVersion(), s.version) << s.keyword << " " << s.enable;
    }
    EXPECT_TRUE(material.IsKeywordEnabled("C"));
    EXPECT_FALSE(material.IsKeywordEnabled("c"));
    material.EnableKeyword("C");
    EXPECT_EQ(material.GetKeywordVersion(), 5u);
}

TEST(MaterialCopy, CopiesEverythingAndMovesTheKeywordVersionOn)
{
    auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA8, false, false);
    Material source(Blit());
    source.SetFloat(Shader::PropertyToID("_Amount"), 0.25f);
    source.SetTexture(Shader::PropertyToID("_MainTex"), texture);
    source.EnableKeyword("K1");
    source.EnableKeyword("K2");
    source.SetFlags(9);
    source.SetRenderQueue(3100);
    const int64_t live = Material::GetLiveCount();
    {
        Material copy(source);
        EXPECT_EQ(Material::GetLiveCount(), live + 1);
        EXPECT_EQ(copy.GetName(), "Hidden/BlitCopy");
        EXPECT_EQ(copy.GetShader(), source.GetShader());
        EXPECT_EQ(copy.GetFloat(Shader::PropertyToID("_Amount")), 0.25f);
        const MaterialPropertyValue* shared = copy.GetProperties().Find(Shader::PropertyToID("_MainTex"));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->texture, texture.get());
        EXPECT_EQ(copy.GetProperties().GetVersion(), source.GetProperties().GetVersion());
        EXPECT_EQ(copy.GetKeywords(), (Words{"K1", "K2"}));
        EXPECT_EQ(copy.GetKeywordVersion(), source.GetKeywordVersion() + 1);
        EXPECT_EQ(copy.GetFlags(), 9);
        EXPECT_EQ(copy.GetRenderQueue(), 3100);
        // The copy is independent.
        copy.SetFloat(Shader::PropertyToID("_Amount"), 1.0f);
        copy.DisableKeyword("K1");
        EXPECT_EQ(source.GetFloat(Shader::PropertyToID("_Amount")), 0.25f);
        EXPECT_EQ(source.GetKeywords(), (Words{"K1", "K2"}));
    }
    EXPECT_EQ(Material::GetLiveCount(), live);
}

TEST(MaterialConstruction, StartsEmptyAndCountsLiveMaterials)
{
    const int64_t live = Material::GetLiveCount();
    auto material = MakeMaterial(Blit());
    EXPECT_EQ(Material::GetLiveCount(), live + 1);
    EXPECT_EQ(material->GetName(), "Hidden/BlitCopy");
    EXPECT_EQ(material->GetPassCount(), 1);
    EXPECT_TRUE(material->GetProperties().IsEmpty());
    EXPECT_EQ(material->GetProperties().GetVersion(), 0u);
    EXPECT_TRUE(material->GetKeywords().empty());
    EXPECT_EQ(material->GetKeywordVersion(), 0u);
    EXPECT_EQ(material->GetFlags(), 0);
    EXPECT_EQ(material->GetRenderQueue(), -1);
    material.reset();
    EXPECT_EQ(Material::GetLiveCount(), live);
}

TEST(MaterialConstruction, WithoutAShaderLogsOnceAndHasNoName)
{
    testing::internal::CaptureStderr();
    Material material(nullptr);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Material created without a shader."), std::string::npos) << logged;
    EXPECT_TRUE(material.GetName().empty());
    EXPECT_EQ(material.GetPassCount(), 0);
    EXPECT_FALSE(material.SetPass(0, nullptr, Matrix4x4{}));
}

}  // namespace

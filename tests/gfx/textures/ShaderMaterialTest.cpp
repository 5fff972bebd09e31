#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"

using namespace Gfx;

namespace {

TEST(ShaderTest, FindAnswersTheBuiltInProgramsAndNothingElse)
{
    for (auto name : {kAlphaConvertShaderName, kSurfaceBlitShaderName, kBlitCopyShaderName}) {
        const auto shader = Shader::Find(name);
        ASSERT_TRUE(shader) << name;
        EXPECT_EQ(shader->GetName(), name);
        EXPECT_EQ(Shader::Find(name), shader);
    }
    for (auto name : {"", "Hidden/Vorbelin/alphaconvert", "Hidden/Vorbelin/AlphaConvert ", "Standard"})
        EXPECT_FALSE(Shader::Find(name)) << name;
}

TEST(ShaderTest, PropertyIdsAreStableDistinctAndSharedAcrossThreads)
{
    const int32_t mainTex = Shader::PropertyToID("_MainTex");
    EXPECT_GT(mainTex, 0);
    EXPECT_EQ(Shader::PropertyToID(std::string("_Main") + "Tex"), mainTex);
    EXPECT_NE(Shader::PropertyToID("_maintex"), mainTex);
    EXPECT_NE(Shader::PropertyToID(""), mainTex);

    // Threads asking for the same new names at once all get the same ids.
    constexpr int kThreads = 4, kNames = 200;
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            for (int i = 0; i < kNames; ++i) ids[t][i] = Shader::PropertyToID("_Threaded" + std::to_string(i));
        });
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t], ids[0]);
    std::vector<int32_t> sorted = ids[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(MaterialTest, FloatPropertiesAreSetAndReadByNameId)
{
    Material material(Shader::Find(kSurfaceBlitShaderName));
    const int32_t src = Shader::PropertyToID("_SrcBlend");
    EXPECT_FALSE(material.HasProperty(src));
    EXPECT_EQ(material.GetFloat(src), 0.0f);
    material.SetFloat(src, 5.0f);
    material.SetFloat("_DstBlend", 10.0f);
    EXPECT_EQ(material.GetFloat(src), 5.0f);
    EXPECT_EQ(material.GetFloat(Shader::PropertyToID("_DstBlend")), 10.0f);
    EXPECT_EQ(material.GetPassCount(), 1);
    EXPECT_EQ(Material(nullptr).GetPassCount(), 0);
}

TEST(MaterialPropertyBlockTest, SettersClearAndVersions)
{
    MaterialPropertyBlock block;
    EXPECT_TRUE(block.IsEmpty());
    const uint32_t empty = block.GetVersion();
    block.Clear();
    EXPECT_EQ(block.GetVersion(), empty);  // nothing to clear

    block.SetVector(1, {1, 2, 3, 4});
    ASSERT_NE(block.Find(1), nullptr);
    EXPECT_EQ(block.Find(1)->kind, MaterialPropertyKind::Vector);
    EXPECT_EQ(block.Find(1)->vector, (Vector4{1, 2, 3, 4}));
    block.SetFloat(1, 7.0f);  // another kind replaces the whole value
    EXPECT_EQ(block.Find(1)->vector, (Vector4{7, 0, 0, 0}));
    EXPECT_GT(block.GetVersion(), empty);

    auto shared = std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA8, false, false);
    std::weak_ptr<Texture2D> watch = shared;
    block.SetTexture(2, shared);
    Texture2D onStack(1, 1, TextureFormat::RGBA8, false, false);
    block.SetTexture(3, &onStack);
    EXPECT_EQ(block.Find(3)->texture, &onStack);
    EXPECT_FALSE(block.Find(3)->textureOwner);
    shared.reset();
    EXPECT_FALSE(watch.expired());  // the block keeps a shared texture alive

    // A plain pointer to a shared texture is owned through its own shared ownership.
    auto other = std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA8, false, false);
    block.SetTexture(4, other.get());
    EXPECT_EQ(block.Find(4)->textureOwner, other);

    const uint32_t before = block.GetVersion();
    block.Clear();
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_GT(block.GetVersion(), before);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(block.Find(2), nullptr);
}

}  // namespace

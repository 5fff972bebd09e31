#include <gtest/gtest.h>

#include <string>

#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/ShaderDefaults.h"
#include "gfx/gl/ShaderVariants.h"

namespace {

using namespace Gfx;
using namespace Gfx::OpenGl;

int32_t Id(const std::string& name)
{
    return Shader::PropertyToID(name);
}

ShaderPropertyDefinition Property(const char* name, int32_t type, std::array<float, 4> value, const char* texture = "")
{
    return ShaderPropertyDefinition{name, type, value, texture};
}

Color32 CornerOf(const MaterialPropertyValue* value)
{
    auto* texture = dynamic_cast<Texture2D*>(value->texture);
    return texture != nullptr ? texture->GetPixel32(3, 3) : Color32{1, 2, 3, 4};
}

TEST(ShaderDefaults, EachDeclarationTypeGivesItsKindOfDefault)
{
    ShaderDefinition definition;
    definition.name = "Test/Defaults";
    definition.properties = {
        Property("_DfFloat", 0, {0.5f, 9, 9, 9}),
        Property("_DfRange", 1, {2, 0, 0, 0}),
        Property("_DfInt", 2, {-3, 0, 0, 0}),
        Property("_DfColor", 3, {0.1f, 0.2f, 0.3f, 0.4f}),
        Property("_DfVector", 4, {1, 2, 3, 4}),
        Property("_DfCube", 6, {}),
        Property("_DfOdd", 9, {7, 0, 0, 0}),
    };
    const MaterialPropertyBlock& block = GetShaderDefaultProperties(&definition);
    struct Expect {
        const char* name;
        MaterialPropertyKind kind;
        Vector4 vector;
    };
    const Expect expected[] = {
        {"_DfFloat", MaterialPropertyKind::Float, {0.5f, 0, 0, 0}},
        {"_DfRange", MaterialPropertyKind::Float, {2, 0, 0, 0}},
        {"_DfInt", MaterialPropertyKind::Float, {-3, 0, 0, 0}},
        {"_DfColor", MaterialPropertyKind::Vector, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"_DfVector", MaterialPropertyKind::Vector, {1, 2, 3, 4}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const MaterialPropertyValue* value = block.Find(Id(e.name));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, e.kind);
        EXPECT_EQ(value->vector, e.vector);
    }
    const MaterialPropertyValue* cube = block.Find(Id("_DfCube"));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->kind, MaterialPropertyKind::Texture);
    EXPECT_EQ(cube->texture, GetDefaultCubemap().get());
    EXPECT_EQ(block.Find(Id("_DfOdd")), nullptr);
    EXPECT_EQ(block.Find(Id("_DfCube_ST")), nullptr);
    EXPECT_EQ(block.GetCount(), 6u);
    // Built once: the same block answers again.
    EXPECT_EQ(&GetShaderDefaultProperties(&definition), &block);
    RemoveShaderDefaultProperties(&definition);
}

TEST(ShaderDefaults, TextureDefaultsFollowTheirNameExactlyAndGetAScaleOffset)
{
    struct Case {
        const char* defaultName;
        const char* texture;
        Color32 colour;
    };
    const Case cases[] = {
        {"white", "DodadWhite", {255, 255, 255, 255}}, {"black", "DodadBlack", {0, 0, 0, 0}},
        {"bump", "DodadNormalMap", {128, 128, 255, 128}}, {"red", "DodadRed", {255, 0, 0, 0}},
        {"grey", "DodadGrey", {128, 128, 128, 128}},   {"gray", "DodadGrey", {128, 128, 128, 128}},
        {"", "DodadGrey", {128, 128, 128, 128}},       {"Red", "DodadGrey", {128, 128, 128, 128}},
        {"White", "DodadGrey", {128, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultName);
        ShaderDefinition definition;
        definition.name = "Test/TextureDefaults";
        definition.properties = {Property("_DfTex", 5, {5, 5, 5, 5}, c.defaultName)};
        const MaterialPropertyBlock& block = GetShaderDefaultProperties(&definition);
        const MaterialPropertyValue* texture = block.Find(Id("_DfTex"));
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->kind, MaterialPropertyKind::Texture);
        ASSERT_NE(texture->texture, nullptr);
        EXPECT_EQ(texture->texture->GetName(), c.texture);
        EXPECT_EQ(CornerOf(texture), c.colour);
        const MaterialPropertyValue* scaleOffset = block.Find(Id("_DfTex_ST"));
        ASSERT_NE(scaleOffset, nullptr);
        EXPECT_EQ(scaleOffset->kind, MaterialPropertyKind::Vector);
        EXPECT_EQ(scaleOffset->vector, (Vector4{1, 1, 0, 0}));
        RemoveShaderDefaultProperties(&definition);
    }
}

TEST(ShaderDefaults, ALaterDeclarationOfTheSameNameWins)
{
    ShaderDefinition definition;
    definition.name = "Test/Redeclared";
    definition.properties = {Property("_DfTwice", 4, {1, 1, 1, 1}), Property("_DfTwice", 0, {6, 0, 0, 0})};
    const MaterialPropertyValue* value = GetShaderDefaultProperties(&definition).Find(Id("_DfTwice"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, MaterialPropertyKind::Float);
    EXPECT_EQ(value->vector.x, 6.0f);
    RemoveShaderDefaultProperties(&definition);
}

TEST(ShaderDefaults, RemovingTheBlockMakesTheNextRequestRebuildIt)
{
    ShaderDefinition definition;
    definition.name = "Test/Rebuilt";
    definition.properties = {Property("_DfRebuilt", 0, {1, 0, 0, 0})};
    EXPECT_EQ(GetShaderDefaultProperties(&definition).Find(Id("_DfRebuilt"))->vector.x, 1.0f);
    definition.properties[0].defaultValue[0] = 2;
    // Still the cached block.
    EXPECT_EQ(GetShaderDefaultProperties(&definition).Find(Id("_DfRebuilt"))->vector.x, 1.0f);
    ReleaseShaderPrograms(&definition);
    EXPECT_EQ(GetShaderDefaultProperties(&definition).Find(Id("_DfRebuilt"))->vector.x, 2.0f);
    RemoveShaderDefaultProperties(&definition);
    EXPECT_TRUE(GetShaderDefaultProperties(nullptr).IsEmpty());
}

TEST(DefaultTextures, AreSharedFourByFourSolidTexturesThatStayReadable)
{
    struct Case {
        std::shared_ptr<Texture2D> (*get)();
        const char* name;
        Color32 colour;
    };
    const Case cases[] = {
        {&WhiteTexture, "DodadWhite", {255, 255, 255, 255}}, {&BlackTexture, "DodadBlack", {0, 0, 0, 0}},
        {&GreyTexture, "DodadGrey", {128, 128, 128, 128}},   {&NormalMapTexture, "DodadNormalMap", {128, 128, 255, 128}},
        {&RedTexture, "DodadRed", {255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = c.get();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(c.get(), texture);
        EXPECT_EQ(texture->GetName(), c.name);
        EXPECT_EQ(texture->GetWidth(), 4);
        EXPECT_EQ(texture->GetHeight(), 4);
        EXPECT_EQ(texture->GetFormat(), TextureFormat::RGBA8);
        EXPECT_FALSE(texture->HasMipChain());
        EXPECT_TRUE(texture->IsReadable());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(texture->GetPixel32(x, y), c.colour) << x << "," << y;
    }
    const auto cube = GetDefaultCubemap();
    EXPECT_EQ(GetDefaultCubemap(), cube);
    EXPECT_EQ(cube->GetDimension(), TextureDimension::Cube);
    EXPECT_EQ(cube->GetName(), "DodadDefaultCube");
    EXPECT_EQ(cube->GetWidth(), 1);
}

}  // namespace

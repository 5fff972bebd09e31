#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GraphicsBuffer.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Texture.h"

namespace {

using namespace Gfx;

constexpr int32_t kId = 41;
constexpr int32_t kOther = 42;

std::shared_ptr<Texture2D> SmallTexture()
{
    return std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA8, false, false);
}

Matrix4x4 Numbered(float start)
{
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i) m.m[static_cast<size_t>(i)] = start + static_cast<float>(i);
    return m;
}

TEST(MaterialPropertyBlock, FreshValueIsAllZeroIncludingTheMatrix)
{
    MaterialPropertyValue value;
    EXPECT_EQ(value.kind, MaterialPropertyKind::None);
    for (float element : value.matrix.m) EXPECT_EQ(element, 0.0f);
    EXPECT_EQ(value.vector, (Vector4{}));
    EXPECT_EQ(value.texture, nullptr);
    EXPECT_FALSE(value.byTemporaryId);
    EXPECT_EQ(value.temporaryId, 0);
}

TEST(MaterialPropertyBlock, EachSetterStoresItsKindAndFields)
{
    const float floats[] = {1, 2, 3};
    const Vector4 vectors[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const Matrix4x4 matrices[] = {Numbered(0), Numbered(100)};
    auto buffer = std::make_shared<GraphicsBuffer>(32, 4, 4);

    struct Case {
        const char* name;
        std::function<void(MaterialPropertyBlock&)> set;
        MaterialPropertyKind kind;
        std::function<void(const MaterialPropertyValue&)> check;
    };
    const std::vector<Case> cases = {
        {"float", [](auto& b) { b.SetFloat(kId, 2.5f); }, MaterialPropertyKind::Float,
         [](const auto& v) { EXPECT_EQ(v.vector, (Vector4{2.5f, 0, 0, 0})); }},
        {"vector", [](auto& b) { b.SetVector(kId, {1, -2, 3, -4}); }, MaterialPropertyKind::Vector,
         [](const auto& v) { EXPECT_EQ(v.vector, (Vector4{1, -2, 3, -4})); }},
        {"matrix", [](auto& b) { b.SetMatrix(kId, Numbered(7)); }, MaterialPropertyKind::Matrix,
         [](const auto& v) { EXPECT_EQ(v.matrix, Numbered(7)); }},
        {"buffer", [&](auto& b) { b.SetBuffer(kId, buffer); }, MaterialPropertyKind::Buffer,
         [&](const auto& v) { EXPECT_EQ(v.buffer, buffer); }},
        {"float array", [&](auto& b) { b.SetFloatArray(kId, floats, 3); }, MaterialPropertyKind::FloatArray,
         [](const auto& v) { EXPECT_EQ(v.floats, (std::vector<float>{1, 2, 3})); }},
        {"vector array", [&](auto& b) { b.SetVectorArray(kId, vectors, 2); }, MaterialPropertyKind::VectorArray,
         [&](const auto& v) { EXPECT_EQ(v.vectors, std::vector<Vector4>(vectors, vectors + 2)); }},
        {"matrix array", [&](auto& b) { b.SetMatrixArray(kId, matrices, 2); }, MaterialPropertyKind::MatrixArray,
         [&](const auto& v) { EXPECT_EQ(v.matrices, std::vector<Matrix4x4>(matrices, matrices + 2)); }},
        {"temporary texture", [](auto& b) { b.SetTemporaryTexture(kId, 9); }, MaterialPropertyKind::Texture,
         [](const auto& v) {
             EXPECT_TRUE(v.byTemporaryId);
             EXPECT_EQ(v.temporaryId, 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialPropertyBlock block;
        c.set(block);
        const MaterialPropertyValue* value = block.Find(kId);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, c.kind);
        c.check(*value);
        EXPECT_EQ(block.Find(kOther), nullptr);
        EXPECT_EQ(block.GetVersion(), 1u);
    }
}

TEST(MaterialPropertyBlock, ChangingTheKindReleasesTextureBufferAndArrays)
{
    MaterialPropertyBlock block;
    auto texture = SmallTexture();
    std::weak_ptr<Texture2D> watch = texture;
    block.SetTexture(kId, std::shared_ptr<Texture>(std::move(texture)));
    EXPECT_FALSE(watch.expired());
    block.SetFloat(kId, 1.0f);
    EXPECT_TRUE(watch.expired());
    const MaterialPropertyValue* value = block.Find(kId);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, MaterialPropertyKind::Float);
    EXPECT_EQ(value->texture, nullptr);

    auto buffer = std::make_shared<GraphicsBuffer>(16, 1, 4);
    std::weak_ptr<GraphicsBuffer> bufferWatch = buffer;
    block.SetBuffer(kOther, std::move(buffer));
    const float floats[] = {5, 6};
    block.SetFloatArray(kOther, floats, 2);
    EXPECT_TRUE(bufferWatch.expired());
    const Vector4 one[] = {{1, 1, 1, 1}};
    block.SetVectorArray(kOther, one, 1);
    EXPECT_TRUE(block.Find(kOther)->floats.empty());
}

TEST(MaterialPropertyBlock, SameKindKeepsFieldsTheSetterDoesNotWrite)
{
    MaterialPropertyBlock block;
    block.GetOrCreate(kId, MaterialPropertyKind::Float).matrix = Numbered(3);
    block.SetFloat(kId, 4.0f);
    EXPECT_EQ(block.Find(kId)->matrix, Numbered(3));
    EXPECT_EQ(block.Find(kId)->vector.x, 4.0f);
    EXPECT_EQ(block.GetVersion(), 2u);
}

TEST(MaterialPropertyBlock, PlainPointerTextureIsOwnedOnlyWhileSharedOwnershipExists)
{
    MaterialPropertyBlock block;
    auto shared = SmallTexture();
    block.SetTexture(kId, shared.get());
    const MaterialPropertyValue* value = block.Find(kId);
    EXPECT_EQ(value->texture, shared.get());
    EXPECT_EQ(value->textureOwner.get(), shared.get());

    Texture2D unshared(1, 1, TextureFormat::RGBA8, false, false);
    block.SetTexture(kId, &unshared);
    EXPECT_EQ(value->texture, &unshared);
    EXPECT_EQ(value->textureOwner, nullptr);

    block.SetTexture(kId, static_cast<Texture*>(nullptr));
    EXPECT_EQ(value->texture, nullptr);
    EXPECT_EQ(value->textureOwner, nullptr);
}

TEST(MaterialPropertyBlock, TemporaryTextureReplacesATextureAndReleasesIt)
{
    MaterialPropertyBlock block;
    auto texture = SmallTexture();
    std::weak_ptr<Texture2D> watch = texture;
    block.SetTexture(kId, std::shared_ptr<Texture>(std::move(texture)));
    block.SetTemporaryTexture(kId, 7);
    const MaterialPropertyValue* value = block.Find(kId);
    EXPECT_EQ(value->kind, MaterialPropertyKind::Texture);
    EXPECT_EQ(value->texture, nullptr);
    EXPECT_EQ(value->textureOwner, nullptr);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(value->byTemporaryId);
    EXPECT_EQ(value->temporaryId, 7);

    auto again = SmallTexture();
    block.SetTexture(kId, std::shared_ptr<Texture>(again));
    EXPECT_FALSE(value->byTemporaryId);
    EXPECT_EQ(value->temporaryId, 0);
    EXPECT_EQ(value->texture, again.get());
}

TEST(MaterialPropertyBlock, ArraySettersCopyExactlyCountElements)
{
    MaterialPropertyBlock block;
    const float many[] = {1, 2, 3, 4, 5};
    block.SetFloatArray(kId, many, 5);
    EXPECT_EQ(block.Find(kId)->floats.size(), 5u);
    block.SetFloatArray(kId, many + 3, 2);
    EXPECT_EQ(block.Find(kId)->floats, (std::vector<float>{4, 5}));
    block.SetFloatArray(kId, many, -3);
    EXPECT_TRUE(block.Find(kId)->floats.empty());
    block.SetMatrixArray(kId, nullptr, 4);
    EXPECT_EQ(block.Find(kId)->kind, MaterialPropertyKind::MatrixArray);
    EXPECT_TRUE(block.Find(kId)->matrices.empty());
}

TEST(MaterialPropertyBlock, VersionMovesOnlyOnRealChanges)
{
    MaterialPropertyBlock block;
    block.Clear();
    EXPECT_EQ(block.GetVersion(), 0u);
    block.Remove(kId);
    EXPECT_EQ(block.GetVersion(), 0u);
    block.SetFloat(kId, 1);
    block.SetFloat(kId, 1);
    EXPECT_EQ(block.GetVersion(), 2u);
    (void)block.Find(kId);
    EXPECT_EQ(block.GetVersion(), 2u);
    block.Remove(kOther);
    EXPECT_EQ(block.GetVersion(), 2u);
    block.Remove(kId);
    EXPECT_EQ(block.GetVersion(), 3u);
    block.SetFloat(kId, 1);
    block.SetFloat(kOther, 1);
    block.Clear();
    EXPECT_EQ(block.GetVersion(), 6u);
    EXPECT_TRUE(block.IsEmpty());
}

TEST(MaterialPropertyBlock, CopiesTakeEntriesAndVersionAndShareTextures)
{
    MaterialPropertyBlock source;
    auto texture = SmallTexture();
    source.SetTexture(kId, std::shared_ptr<Texture>(texture));
    source.SetFloatArray(kOther, std::vector<float>{1, 2}.data(), 2);
    MaterialPropertyBlock copy = source;
    EXPECT_EQ(copy.GetVersion(), source.GetVersion());
    EXPECT_EQ(copy.Find(kId)->textureOwner.get(), texture.get());
    source.SetFloatArray(kOther, std::vector<float>{9}.data(), 1);
    EXPECT_EQ(copy.Find(kOther)->floats, (std::vector<float>{1, 2}));

    MaterialPropertyBlock assigned;
    assigned.SetFloat(1, 1);
    assigned.SetFloat(2, 1);
    assigned.SetFloat(3, 1);
    assigned.SetFloat(4, 1);
    assigned = source;
    EXPECT_EQ(assigned.GetVersion(), source.GetVersion());
    EXPECT_EQ(assigned.GetCount(), 2u);
}

class PropertyResolution : public ::testing::Test {
protected:
    void TearDown() override
    {
        GetGlobalProperties().Remove(kId);
        GetGlobalProperties().Remove(kOther);
    }
};

TEST_F(PropertyResolution, FirstHoldingTableWinsThenTheGlobalTable)
{
    MaterialPropertyBlock a, b, c;
    a.SetFloat(kOther, 1);
    c.SetFloat(kId, 3);
    GetGlobalProperties().SetFloat(kId, 4);
    GetGlobalProperties().SetFloat(kOther, 5);

    EXPECT_EQ(ResolveMaterialProperty({&a, nullptr, &c}, kId), c.Find(kId));
    EXPECT_EQ(ResolveMaterialProperty({&a, &b, &c}, kOther), a.Find(kOther));
    b.SetFloat(kId, 2);
    EXPECT_EQ(ResolveMaterialProperty({&a, &b, &c}, kId), b.Find(kId));
    EXPECT_EQ(ResolveMaterialProperty({nullptr, nullptr, nullptr}, kId), GetGlobalProperties().Find(kId));
    EXPECT_EQ(ResolveMaterialProperty({&a, nullptr, nullptr}, kId), GetGlobalProperties().Find(kId));
    GetGlobalProperties().Remove(kId);
    EXPECT_EQ(ResolveMaterialProperty({&a, nullptr, nullptr}, kId), nullptr);
}

TEST_F(PropertyResolution, KindIsNotLookedAt)
{
    MaterialPropertyBlock draw, material;
    draw.SetMatrix(kId, Numbered(0));
    material.SetFloat(kId, 1);
    const MaterialPropertyValue* value = ResolveMaterialProperty({&draw, &material, nullptr}, kId);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, MaterialPropertyKind::Matrix);
}

}  // namespace

// The mesh cache with a texture cache and a real GL context: the texture sources a build
// gets, and meshes uploaded to the GPU released by the cache's end of life.

#include <gtest/gtest.h>

#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "render/textures/SwfTextureCache.h"
#include "tests/render/meshcache/MeshCacheSupport.h"
#include "tests/support/gl/GlTestContext.h"

using namespace MeshCacheTest;

namespace {

std::shared_ptr<SwfShapeData> GradientRect() {
    auto shape = std::make_shared<SwfShapeData>();
    auto style = std::make_shared<SwfFillStyle>();
    style->type = SwfFillStyle::LinearGradient;
    style->gradient = std::make_shared<SwfGradient>();
    style->gradient->records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    shape->fillStyles.push_back(style);
    MeshBuildTest::AddRect(shape->edges, 0, 0, 400, 400, 0);
    return shape;
}

class MeshCacheGl : public GlTest::GlContextTest {};

}  // namespace

TEST_F(MeshCacheGl, GradientFillsTakeTheirRampFromTheMoviesTextureCache) {
    Rendering::SwfTextureCache textures(nullptr, nullptr);
    SwfMeshCache cache(nullptr, &textures, nullptr, 2);
    const auto shape = GradientRect();
    const auto mesh = cache.BuildDefinitionMesh(shape, 1);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->paints.size(), 1u);
    EXPECT_EQ(mesh->paints[0].kind, Rendering::ShapePaintKind::Gradient);
    const auto ramp = textures.GetGradientRamp(shape->fillStyles[0]->gradient);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(mesh->paints[0].texture, ramp);

    // The providers read the cache's pointer when called, not when made.
    auto provider = cache.GradientRampProvider();
    cache.textureCache = nullptr;
    EXPECT_EQ(provider(shape->fillStyles[0]->gradient), nullptr);
    const auto without = cache.BuildDefinitionMesh(shape, 2);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->paints[0].texture, nullptr);
}

TEST_F(MeshCacheGl, UploadedMeshesAreReleasedWhenTheCacheIsDisposed) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto character = Character(1, DiscShape(1500, 0xFF00FF00u));
    std::weak_ptr<Gfx::Mesh> graphicsMesh;
    {
        const auto mesh = cache.GetShapeMesh(character);
        ASSERT_NE(mesh, nullptr);
        mesh->mesh->EnsureUploaded();
        EXPECT_NE(mesh->mesh->GetVertexArrayName(), 0u);
        EXPECT_GT(mesh->mesh->GetUploadedVertexCount(), 0);
        graphicsMesh = mesh->mesh;
    }
    const auto scaled = cache.GetScaledShapeMesh(DiscShape(700, 0xFF0000FFu), 4, 2, 2, 0);
    ASSERT_NE(scaled, nullptr);
    scaled->mesh->EnsureUploaded();
    std::weak_ptr<Gfx::Mesh> scaledMesh = scaled->mesh;

    cache.Dispose();
    EXPECT_TRUE(graphicsMesh.expired()) << "the cache held the last reference";
    EXPECT_TRUE(scaledMesh.expired()) << "cleared even though the renderer's ShapeMesh survives";
    EXPECT_EQ(scaled->mesh, nullptr);
}

// What the movie context prepares and keeps for the renderers: the shape-ahead plan made
// with it (here without worker threads), its bitmap textures and shape meshes by id, and
// the mesh cache it offers for prebuilding.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/gc/GcRoot.h"
#include "gfx/Texture.h"
#include "player/services/SwfMovieContext.h"
#include "render/cache/SwfMeshCache.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "render/textures/SwfTextureCache.h"
#include "tests/player/moviecontext/ShapeMovies.h"

namespace {

using MovieContextTest::ShapesMovie;
using Rendering::SwfMeshCache;

constexpr int32_t PreparationHighQuality = 2;
constexpr uint16_t Bitmap = 9;

GcRoot<SwfMovieContext> ContextOf(std::shared_ptr<SwfMovie> movie) {
    return GcRoot<SwfMovieContext>(SwfMovieContext::Create(nullptr, std::move(movie), 0, PreparationHighQuality, nullptr));
}

std::vector<uint16_t> IdsOf(const std::vector<std::shared_ptr<SwfMeshCache::AheadEntry>>& entries) {
    std::vector<uint16_t> ids;
    for (const auto& entry : entries) ids.push_back(entry->character->id);
    return ids;
}

class MovieContextPreparation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Render::SwfMeshBuilder::ParallelPreparationAvailable())
            << "this program runs without worker threads (VORBELIN_ALL_CORES unset)";
    }
};

TEST_F(MovieContextPreparation, ShapeAheadPlansShapesOfSixteenEdgesOrMoreInDefinitionOrder) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 20}, {1, 4}, {5, 16}, {6, 15}}));
    SwfMeshCache& cache = *context->meshCache;

    EXPECT_EQ(cache.aheadEntries.size(), 2u);
    EXPECT_EQ(IdsOf(cache.meshList), (std::vector<uint16_t>{3, 5}));
    EXPECT_FALSE(cache.workerStarted);
    EXPECT_EQ(IdsOf(cache.preparationList), (std::vector<uint16_t>{3, 5})) << "left to the between-frames work";
    EXPECT_EQ(cache.preparationByteCap, SwfMeshCache::AheadByteCap);
}

TEST_F(MovieContextPreparation, APreparedShapeIsHandedOverOnceAndItsBytesGoBack) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 20}}));
    SwfMeshCache& cache = *context->meshCache;
    std::shared_ptr<SwfMeshCache::AheadEntry> entry = cache.aheadEntries.at(3);
    const int64_t before = SwfMeshCache::PreparedShapeBytes().load();

    int64_t edges = 0;
    const int64_t held = entry->Prepare(cache.Tolerance(), edges);
    EXPECT_EQ(edges, 20);
    ASSERT_NE(entry->prepared, nullptr);
    EXPECT_EQ(held, 20 * SwfMeshCache::AheadBytesPerEdge + entry->prepared->memoryBytes);
    EXPECT_EQ(SwfMeshCache::PreparedShapeBytes().load(), before + entry->prepared->memoryBytes);
    EXPECT_EQ(entry->Prepare(cache.Tolerance(), edges), -1) << "prepared once";

    EXPECT_TRUE(cache.AheadWillDeliver(3));
    const auto prepared = cache.TakeAheadResult(3);
    EXPECT_NE(prepared, nullptr);
    EXPECT_EQ(SwfMeshCache::PreparedShapeBytes().load(), before);
    EXPECT_EQ(cache.TakeAheadResult(3), nullptr);
}

TEST_F(MovieContextPreparation, AWaitingShapeTakenFirstIsNeverPreparedAfterwards) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 20}, {4, 30}}));
    SwfMeshCache& cache = *context->meshCache;
    std::shared_ptr<SwfMeshCache::AheadEntry> taken = cache.aheadEntries.at(3);
    std::shared_ptr<SwfMeshCache::AheadEntry> asked = cache.aheadEntries.at(4);

    EXPECT_EQ(cache.TakeAheadResult(3), nullptr);
    EXPECT_FALSE(cache.AheadWillDeliver(4));
    EXPECT_EQ(cache.aheadEntries.count(4), 0u) << "given up";

    int64_t edges = 0;
    EXPECT_EQ(taken->Prepare(cache.Tolerance(), edges), -1);
    EXPECT_EQ(asked->Prepare(cache.Tolerance(), edges), -1);
    EXPECT_EQ(edges, 0);
}

TEST_F(MovieContextPreparation, AShapePreparedBeforeAQualityChangeIsNotDelivered) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 20}}));
    SwfMeshCache& cache = *context->meshCache;
    int64_t edges = 0;
    cache.aheadEntries.at(3)->Prepare(cache.Tolerance(), edges);

    context->SetQuality(1);

    EXPECT_FALSE(cache.AheadWillDeliver(3));
    EXPECT_EQ(cache.aheadEntries.count(3), 0u);
}

TEST_F(MovieContextPreparation, BitmapTexturesAreKeptByIdOnceMade) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 20}}, Bitmap));
    ASSERT_EQ(context->GetBitmapTextureTable(), context.Get());

    const std::shared_ptr<Gfx::Texture> texture = context->GetBitmapTexture(Bitmap);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, context->textureCache->GetTexture(Bitmap));
    EXPECT_TRUE(context->bitmapTextures.ContainsKey(Bitmap));
    EXPECT_EQ(context->GetBitmapTextureTable()->GetTexture(Bitmap), texture);

    for (int32_t id : {3, 77, -1, 65536, 0x7FFFFFFF}) {
        EXPECT_EQ(context->GetBitmapTexture(id), nullptr) << id;
        EXPECT_FALSE(context->bitmapTextures.ContainsKey(id)) << id;
    }

    context->Dispose();
    EXPECT_EQ(context->bitmapTextures.Count(), 0);
}

TEST_F(MovieContextPreparation, AnImportedBitmapIsKeptUnderTheImportersId) {
    GcRoot<SwfMovieContext> library = ContextOf(ShapesMovie({}, Bitmap));
    GcRoot<SwfMovieContext> importer = ContextOf(ShapesMovie({{3, 20}}));
    importer->RegisterImport(40, library.Get(), Bitmap, u"");

    const std::shared_ptr<Gfx::Texture> texture = importer->GetBitmapTexture(40);
    EXPECT_NE(texture, nullptr);
    EXPECT_EQ(texture, library->textureCache->GetTexture(Bitmap));
    EXPECT_TRUE(importer->bitmapTextures.ContainsKey(40));
}

TEST_F(MovieContextPreparation, ShapeMeshesAreKeptByIdUntilTheQualityChanges) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 20}}));
    const auto mesh = context->GetShapeMesh(3);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(context->shapeMeshes.ContainsKey(3));
    EXPECT_EQ(context->GetShapeMesh(3), mesh);
    EXPECT_EQ(context->GetShapeMesh(Bitmap), nullptr);
    EXPECT_FALSE(context->shapeMeshes.ContainsKey(Bitmap));

    context->SetQuality(1);
    EXPECT_FALSE(context->shapeMeshes.ContainsKey(3));
}

TEST_F(MovieContextPreparation, TheMeshCacheIsOfferedForPrebuildingOnlyWhileTheShapeIsNeeded) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 20}, {4, 20}}, Bitmap));
    SwfMeshCache* cache = context->meshCache.get();

    EXPECT_EQ(context->FindPrebuildCache(3), cache);
    for (int32_t id : {int32_t{Bitmap}, 77, -1, 65536}) EXPECT_EQ(context->FindPrebuildCache(id), nullptr) << id;

    ASSERT_NE(context->GetShapeMesh(3), nullptr);
    EXPECT_EQ(context->FindPrebuildCache(3), nullptr) << "kept by id";

    context->shapeMeshes.Clear();
    EXPECT_EQ(context->FindPrebuildCache(3), nullptr) << "the mesh cache holds its mesh";
    EXPECT_EQ(context->FindPrebuildCache(4), cache);
}

TEST_F(MovieContextPreparation, WithoutWorkerThreadsAPlacedShapeStartsNoJob) {
    GcRoot<SwfMovieContext> context = ContextOf(ShapesMovie({{3, 80}}));
    context->PrepareShape(3);
    EXPECT_TRUE(context->meshCache->asyncJobs.empty());
}

}  // namespace

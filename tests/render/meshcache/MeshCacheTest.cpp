// The mesh cache: one build per key and quality, remembered failures, the quality table,
// the key forms, prepared shapes taken over from other threads, and the end of life.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "base/core/Exception.h"
#include "display/shape/MorphInterpolation.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/render/meshcache/MeshCacheSupport.h"

using namespace MeshCacheTest;
using Render::SwfMeshBuilder;

namespace {

constexpr int64_t Key1 = int64_t(1) << 32;

std::shared_ptr<ShapeMesh> MeshOf(const std::shared_ptr<SwfShapeData>& shape) { return DirectBuild(shape, 2.0f); }

}  // namespace

// ---------------------------------------------------------------- lookup or build

TEST(MeshCacheLookup, BuildsAKeyOnceAndHandsTheSameMeshToEveryLaterRequest) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto shape = RectShape(0, 0, 200, 100, 0xFF00FF00u);
    int builds = 0;
    auto builder = [&] {
        ++builds;
        return MeshOf(shape);
    };
    const auto first = cache.GetOrBuild(Key1, builder);
    const auto second = cache.GetOrBuild(Key1, builder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(builds, 1);
    // Another key is another build.
    EXPECT_NE(cache.GetOrBuild(Key1 + 1, builder), first);
    EXPECT_EQ(builds, 2);
}

TEST(MeshCacheLookup, RemembersABuildThatGaveNothingAndNeverRetriesIt) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    SwfMeshCache cache(nullptr, nullptr, diagnostics, 2);
    int builds = 0;
    auto builder = [&]() -> std::shared_ptr<ShapeMesh> {
        ++builds;
        return nullptr;
    };
    EXPECT_EQ(cache.GetOrBuild(Key1, builder), nullptr);
    EXPECT_EQ(cache.GetOrBuild(Key1, builder), nullptr);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(cache.CurrentQualityCache()->failedKeys.count(Key1), 1u);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0) << "an empty shape is not a problem worth a message";
}

TEST(MeshCacheLookup, ReportsAThrowingBuildWithTheExceptionTypeAndRemembersTheKey) {
    struct Case {
        std::function<void()> raise;
        std::string expectedSuffix;
    };
    const std::vector<Case> cases = {
        {[] { throw InvalidOperationException("no outline"); }, "InvalidOperationException: no outline"},
        {[] { throw InvalidDataException("bad edge"); }, "InvalidDataException: bad edge"},
        {[] { throw std::bad_alloc(); }, std::string("OutOfMemoryException: ") + std::bad_alloc().what()},
        {[] { throw std::runtime_error("other"); }, "Exception: other"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        SwfMeshCache cache(nullptr, nullptr, diagnostics, 2);
        const int64_t key = (int64_t(7) << 32) | int64_t(i);
        int builds = 0;
        auto builder = [&]() -> std::shared_ptr<ShapeMesh> {
            ++builds;
            cases[i].raise();
            return nullptr;
        };
        EXPECT_EQ(cache.GetOrBuild(key, builder), nullptr);
        EXPECT_EQ(cache.GetOrBuild(key, builder), nullptr);
        EXPECT_EQ(builds, 1) << "case " << i;
        const std::string message = "Mesh build failed for key " + std::to_string((int64_t(7) << 32) + int64_t(i)) +
                                    ": " + cases[i].expectedSuffix;
        EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Rendering, message), 1)
            << "case " << i << ": " << (diagnostics->IssueLines().empty() ? "" : diagnostics->IssueLines()[0]);
    }
}

TEST(MeshCacheLookup, AThrowingShapeDecodeIsReportedOnceAndTheShapeIsNotBuiltAgain) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    SwfMeshCache cache(nullptr, nullptr, diagnostics, 2);
    auto character = std::make_shared<SwfShapeCharacter>(uint16_t(1));
    character->SetDecoder([]() -> std::shared_ptr<SwfShapeData> { throw InvalidOperationException("damaged"); }, 4);

    EXPECT_EQ(cache.GetShapeMesh(character), nullptr);
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Rendering,
                                      "Mesh build failed for key 4294967296: InvalidOperationException: damaged"),
              1);
    EXPECT_EQ(cache.CurrentQualityCache()->failedKeys.count(Key1), 1u);
    EXPECT_EQ(cache.GetShapeMesh(character), nullptr);
    EXPECT_TRUE(cache.CurrentQualityCache()->meshes.empty());
}

TEST(MeshCacheLookup, NoCharacterOrNoShapeDataGivesNothing) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    EXPECT_EQ(cache.GetShapeMesh(nullptr), nullptr);
    EXPECT_EQ(cache.GetShapeMesh(Character(3, nullptr)), nullptr);
    EXPECT_EQ(cache.BuildDefinitionMesh(nullptr, 99), nullptr);
    EXPECT_EQ(cache.GetScaledShapeMesh(nullptr, 3, 2, 2, 0), nullptr);
    EXPECT_EQ(cache.BuildMorphMesh(nullptr, 0), nullptr);
    EXPECT_TRUE(cache.CurrentQualityCache()->meshes.empty());
}

// ---------------------------------------------------------------- shape characters and qualities

TEST(MeshCacheShapes, AShapeCharacterIsBuiltOncePerQualityAtThatQualitysTolerance) {
    struct Row {
        int32_t quality;
        int32_t cacheCode;
        float tolerance;
    };
    const Row rows[] = {{0, 0, 30.0f}, {1, 1, 10.0f}, {2, 2, 2.0f}, {3, 3, 1.0f}, {5, 2, 2.0f}, {-1, 2, 2.0f}};
    const auto shape = DiscShape(2000, 0xFF3366CCu);
    for (const Row& row : rows) {
        SwfMeshCache cache(nullptr, nullptr, nullptr, row.quality);
        auto decodes = std::make_shared<std::atomic<int>>(0);
        const auto character = Character(1, shape, decodes);
        const auto mesh = cache.GetShapeMesh(character);
        ASSERT_NE(mesh, nullptr) << "quality " << row.quality;
        EXPECT_EQ(cache.CurrentQualityCode(), row.cacheCode);
        EXPECT_EQ(cache.Tolerance(), row.tolerance);
        EXPECT_TRUE(SameMesh(mesh.get(), DirectBuild(shape, row.tolerance).get())) << "quality " << row.quality;
        EXPECT_EQ(cache.GetShapeMesh(character), mesh);
        EXPECT_EQ(cache.CurrentQualityCache()->meshes.count(Key1), 1u);
    }
    // The tolerances really differ in what they build.
    EXPECT_LT(DirectBuild(shape, 30.0f)->mesh->GetVertexCount(), DirectBuild(shape, 1.0f)->mesh->GetVertexCount());
}

TEST(MeshCacheShapes, SettingTheSameCacheCodeAgainChangesNothing) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto held = cache.CurrentQualityCache();
    const auto mesh = cache.GetShapeMesh(Character(1, RectShape(0, 0, 100, 100, 0xFFFFFFFFu)));
    cache.prefetchedShapes[9] = std::make_shared<SwfMeshCache::PreparedShape>();
    cache.SetQuality(2);
    cache.SetQuality(5);  // also cache code 2
    EXPECT_EQ(cache.CurrentQualityCache(), held);
    EXPECT_EQ(cache.qualityCaches.Count(), 1);
    EXPECT_EQ(held->meshes.at(Key1), mesh);
    EXPECT_EQ(cache.prefetchedShapes.size(), 1u) << "a no-op switch keeps prepared shapes";
}

TEST(MeshCacheShapes, KeepsTwoQualityCachesAndEvictsTheLeastRecentlyUsed) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 0);
    const auto character = Character(1, DiscShape(1500, 0xFF0000FFu));
    const auto atQuality0 = cache.GetShapeMesh(character);
    cache.SetQuality(1);
    const auto atQuality1 = cache.GetShapeMesh(character);
    ASSERT_NE(atQuality0, nullptr);
    ASSERT_NE(atQuality1, nullptr);
    EXPECT_NE(atQuality0, atQuality1);
    EXPECT_EQ(cache.qualityCaches.Count(), 2);

    cache.SetQuality(3);
    EXPECT_EQ(cache.qualityCaches.Count(), 2);
    EXPECT_FALSE(cache.qualityCaches.ContainsKey(0));
    EXPECT_EQ(atQuality0->mesh, nullptr) << "the evicted cache's meshes are cleared";
    EXPECT_TRUE(atQuality0->paints.empty());
    ASSERT_NE(atQuality1->mesh, nullptr);

    cache.SetQuality(1);
    EXPECT_EQ(cache.GetShapeMesh(character), atQuality1) << "switching back finds the kept meshes";
    cache.SetQuality(0);  // evicts quality 3, the older of the two now
    EXPECT_FALSE(cache.qualityCaches.ContainsKey(3));
    EXPECT_TRUE(cache.qualityCaches.ContainsKey(1));
    const auto rebuilt = cache.GetShapeMesh(character);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, atQuality0);
}

TEST(MeshCacheShapes, AQualityChangeDropsPreparedShapesMadeAtTheOldTolerance) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    cache.prefetchedShapes[4] = std::make_shared<SwfMeshCache::PreparedShape>();
    cache.prefetchedScaledShapes[77] = std::make_shared<SwfMeshCache::PreparedShape>();
    cache.asyncJobs[4] = SwfMeshCache::AsyncShapeJob::Make(nullptr, 2.0f);
    cache.asyncJobOrder.push_back(4);
    cache.SetQuality(3);
    EXPECT_TRUE(cache.prefetchedShapes.empty());
    EXPECT_TRUE(cache.prefetchedScaledShapes.empty());
    EXPECT_TRUE(cache.asyncJobs.empty());
    EXPECT_TRUE(cache.asyncJobOrder.empty());
    EXPECT_EQ(cache.aheadShared->tolerance.load(), 1.0f) << "the shape-ahead worker learns the new tolerance";
}

TEST(MeshCacheShapes, AFailedKeyIsTriedAgainOnlyAfterItsQualityCacheWasMadeAnew) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    int builds = 0;
    auto builder = [&]() -> std::shared_ptr<ShapeMesh> {
        ++builds;
        return nullptr;
    };
    cache.GetOrBuild(Key1, builder);
    cache.SetQuality(1);
    cache.SetQuality(2);  // kept: quality 2's cache still holds the failure
    cache.GetOrBuild(Key1, builder);
    EXPECT_EQ(builds, 1);
    cache.SetQuality(0);
    cache.SetQuality(3);  // evicts 2 (least recently used)
    cache.SetQuality(2);  // evicts 0, makes 2 anew
    cache.GetOrBuild(Key1, builder);
    EXPECT_EQ(builds, 2);
}

TEST(MeshCacheShapes, AFetchGivesBackTheBytesChargedByBetweenFramesBuilding) {
    struct Row {
        int64_t held;
        uint64_t charged;
        int64_t expected;
    };
    for (const Row& row : {Row{7000, 5000, 2000}, Row{3000, 5000, 0}}) {
        SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
        const auto character = Character(1, RectShape(0, 0, 100, 100, 0xFFFFFFFFu));
        const auto mesh = cache.GetShapeMesh(character);
        ASSERT_NE(mesh, nullptr);
        mesh->chargedBytes = row.charged;
        cache.heldBytes = row.held;
        EXPECT_EQ(cache.GetShapeMesh(character), mesh);
        EXPECT_EQ(cache.heldBytes, row.expected);
        EXPECT_EQ(mesh->chargedBytes, 0u);
        EXPECT_EQ(cache.GetShapeMesh(character), mesh);
        EXPECT_EQ(cache.heldBytes, row.expected);
    }
}

// ---------------------------------------------------------------- keys of the other forms

TEST(MeshCacheKeys, MorphAndScaledKeysHaveTheirBitLayout) {
    EXPECT_EQ(SwfMeshCache::MorphKey(1, 65535), (int64_t(1) << 32) + 0x2FFFF);
    EXPECT_EQ(SwfMeshCache::MorphKey(1, 0), (int64_t(1) << 32) + 0x20000);
    EXPECT_EQ(SwfMeshCache::ScaledKey(5, 2, -1, 0), (int64_t(5) << 32) + (16 << 17) + 0x10000 + (66 << 8) + 63);
    EXPECT_EQ(SwfMeshCache::ScaledKey(5, 0, 0, 64), (int64_t(5) << 32) + (80 << 17) + 0x10000 + (64 << 8) + 64);
    EXPECT_EQ(SwfMeshCache::ScaledKey(65535, -16, 16, -7),
              (int64_t(65535) << 32) + (9 << 17) + 0x10000 + (48 << 8) + 80);
}

TEST(MeshCacheKeys, BucketsOutsideTheirRangesCannotReachTheCharacterBits) {
    EXPECT_EQ(SwfMeshCache::ScaledKey(5, 1000, -1000, -1000), SwfMeshCache::ScaledKey(5, 16, -16, -7));
    EXPECT_EQ(SwfMeshCache::ScaledKey(5, INT32_MIN, INT32_MAX, 63), SwfMeshCache::ScaledKey(5, -16, 16, 7));
    EXPECT_EQ(SwfMeshCache::ScaledKey(5, -1000, 1000, 1000) >> 32, 5);
}

TEST(MeshCacheKeys, ScaledShapesAreBuiltForTheirScaleUnderTheirOwnKey) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto shape = DiscShape(1000, 0xFF00FFFFu);
    shape->characterId = 5;
    const auto plain = cache.GetShapeMesh(Character(5, shape));
    const auto scaled = cache.GetScaledShapeMesh(shape, 5, 2, 2, 0);
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(scaled, plain);
    EXPECT_EQ(cache.CurrentQualityCache()->meshes.at(SwfMeshCache::ScaledKey(5, 2, 2, 0)), scaled);
    // Buckets 2 stand for scale 2: tolerance 2 / 2 = 1 twip.
    EXPECT_TRUE(SameMesh(scaled.get(),
                         SwfMeshBuilder::BuildScaled(shape.get(), 1.0f, {}, {}, nullptr, false, {}, 2.0f, 2.0f, 0.0f,
                                                     nullptr)
                             .get()));
    EXPECT_EQ(cache.GetScaledShapeMesh(shape, 5, 2, 2, 0), scaled);
    // Buckets 0, 0 keep the base tolerance; a large scale stops at a quarter twip.
    EXPECT_TRUE(SameMesh(cache.GetScaledShapeMesh(shape, 5, 0, 0, 0).get(), DirectBuild(shape, 2.0f).get()));
    EXPECT_TRUE(SameMesh(cache.GetScaledShapeMesh(shape, 5, 16, 16, 0).get(),
                         SwfMeshBuilder::BuildScaled(shape.get(), 0.25f, {}, {}, nullptr, false, {}, 256.0f, 256.0f,
                                                     0.0f, nullptr)
                             .get()));
}

TEST(MeshCacheKeys, TheUnknownShearBucketBuildsWithANaNShear) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto shape = StrokedRectShape(2000, 1000, 40);
    const auto unknown = cache.GetScaledShapeMesh(shape, 6, 2, 0, 64);
    const auto knownZero = cache.GetScaledShapeMesh(shape, 6, 2, 0, 0);
    ASSERT_NE(unknown, nullptr);
    ASSERT_NE(knownZero, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto expectedNaN =
        SwfMeshBuilder::BuildScaled(shape.get(), 1.0f, {}, {}, nullptr, false, {}, 2.0f, 1.0f, nan, nullptr);
    const auto expectedZero =
        SwfMeshBuilder::BuildScaled(shape.get(), 1.0f, {}, {}, nullptr, false, {}, 2.0f, 1.0f, 0.0f, nullptr);
    EXPECT_TRUE(SameMesh(unknown.get(), expectedNaN.get()));
    EXPECT_TRUE(SameMesh(knownZero.get(), expectedZero.get()));
    EXPECT_FALSE(SameMesh(expectedNaN.get(), expectedZero.get())) << "the two shears must build differently";
}

TEST(MeshCacheKeys, AMorphIsBuiltPerRatioAndEndsAtItsEndShape) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    auto morph = std::make_shared<SwfMorphShapeCharacter>(uint16_t(1));
    morph->startShape = RectShape(0, 0, 400, 200, 0xFF0000FFu);
    morph->endShape = RectShape(1000, 600, 800, 400, 0xFFFF0000u);

    EXPECT_FALSE(cache.HasMorphMesh(morph, 65535));
    const auto atEnd = cache.BuildMorphMesh(morph, 65535);
    const auto atStart = cache.BuildMorphMesh(morph, 0);
    ASSERT_NE(atEnd, nullptr);
    ASSERT_NE(atStart, nullptr);
    EXPECT_TRUE(cache.HasMorphMesh(morph, 65535));
    EXPECT_TRUE(cache.HasMorphMesh(morph, 0));
    EXPECT_FALSE(cache.HasMorphMesh(morph, 1));
    EXPECT_EQ(cache.CurrentQualityCache()->meshes.at((int64_t(1) << 32) + 0x2FFFF), atEnd);
    EXPECT_TRUE(SameMesh(atEnd.get(), DirectBuild(morph->endShape, 2.0f).get()));
    EXPECT_TRUE(SameMesh(atStart.get(), DirectBuild(morph->startShape, 2.0f).get()));
    EXPECT_EQ(cache.BuildMorphMesh(morph, 65535), atEnd);

    auto halfOnly = std::make_shared<SwfMorphShapeCharacter>(uint16_t(2));
    halfOnly->startShape = morph->startShape;
    EXPECT_EQ(cache.BuildMorphMesh(halfOnly, 100), nullptr);
    EXPECT_FALSE(cache.HasMorphMesh(halfOnly, 100)) << "a morph without its end shape is not even tried";
}

TEST(MeshCacheKeys, DefinitionMeshesLiveUnderTheCallersKey) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto shape = RectShape(0, 0, 300, 300, 0xFF123456u);
    const int64_t key = int64_t(-42);
    const auto mesh = cache.BuildDefinitionMesh(shape, key);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(SameMesh(mesh.get(), DirectBuild(shape, 2.0f).get()));
    EXPECT_EQ(cache.BuildDefinitionMesh(shape, key), mesh);
    EXPECT_EQ(cache.CurrentQualityCache()->meshes.at(key), mesh);
    EXPECT_EQ(cache.BuildDefinitionMesh(std::make_shared<SwfShapeData>(), key + 1), nullptr);
    EXPECT_EQ(cache.CurrentQualityCache()->failedKeys.count(key + 1), 1u);
}

// ---------------------------------------------------------------- prepared shapes

TEST(MeshCachePrepared, AShapePreparedOnAWorkerThreadIsConsumedByTheFirstBuild) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    // Two fills so that the prepared shape carries more than one tessellation.
    auto shape = RectShape(0, 0, 400, 400, 0xFF00FF00u);
    shape->fillStyles.push_back(MeshBuildTest::SolidStyle(0xFF0000FFu));
    MeshBuildTest::AddRect(shape->edges, 1000, 0, 300, 300, 1, -1, 1);
    const auto character = Character(8, shape);

    std::shared_ptr<SwfMeshCache::PreparedShape> prepared;
    std::thread worker([&] {
        auto slots = SwfMeshBuilder::PrepareMany({shape}, {2.0f}, false);
        if (slots && slots->size() == 1) prepared = (*slots)[0];
    });
    worker.join();
    ASSERT_NE(prepared, nullptr);
    size_t heldTessellations = 0;
    for (const auto& slot : prepared->fillTessellations) heldTessellations += slot ? 1 : 0;
    ASSERT_EQ(heldTessellations, 2u);

    cache.prefetchedShapes[8] = prepared;
    const auto mesh = cache.GetShapeMesh(character);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(cache.prefetchedShapes.empty()) << "handed over once";
    for (const auto& slot : prepared->fillTessellations) EXPECT_EQ(slot, nullptr) << "the build took every slot";
    EXPECT_TRUE(SameMesh(mesh.get(), DirectBuild(shape, 2.0f).get()));
}

TEST(MeshCachePrepared, APreparedShapeOfAnotherToleranceIsLeftUnused) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto shape = DiscShape(1200, 0xFFABCDEFu);
    auto slots = SwfMeshBuilder::PrepareMany({shape}, {10.0f}, false);
    ASSERT_TRUE(slots.has_value());
    const auto prepared = (*slots)[0];
    ASSERT_NE(prepared, nullptr);
    cache.prefetchedShapes[2] = prepared;
    const auto mesh = cache.GetShapeMesh(Character(2, shape));
    EXPECT_TRUE(cache.prefetchedShapes.empty());
    ASSERT_FALSE(prepared->fillTessellations.empty());
    EXPECT_NE(prepared->fillTessellations[0], nullptr) << "not consumed";
    EXPECT_TRUE(SameMesh(mesh.get(), DirectBuild(shape, 2.0f).get()));
}

TEST(MeshCachePrepared, ATakenJobThatNoThreadStartedRunsOnTheTaker) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto job = SwfMeshCache::AsyncShapeJob::Make(RectShape(0, 0, 100, 100, 0xFFFFFFFFu), 2.0f);
    cache.asyncJobs[3] = job;
    cache.asyncJobOrder.push_back(3);
    const auto expected = SwfMeshBuilder::PrepareMany({job->shape}, {2.0f}, true);
    const auto taken = cache.TakePreparedShape(3);
    EXPECT_EQ(job->state.load(), 2);
    EXPECT_TRUE(cache.asyncJobs.empty());
    EXPECT_EQ(cache.asyncJobOrder.size(), 1u) << "the id leaves the order only when popped there";
    // Worker preparation may be switched off in this process; the job then prepares nothing.
    EXPECT_EQ(taken != nullptr, expected.has_value());
    EXPECT_EQ(cache.TakePreparedShape(3), nullptr);
}

TEST(MeshCachePrepared, AJobStartedOnItsThreadIsWaitedFor) {
    const auto job = SwfMeshCache::AsyncShapeJob::Make(DiscShape(900, 0xFF00FF00u), 2.0f);
    job->Start();
    const auto result = job->TakeResult();
    EXPECT_EQ(job->state.load(), 2);
    EXPECT_EQ(result != nullptr, SwfMeshBuilder::ParallelPreparationAvailable());
}

TEST(MeshCachePrepared, AnAheadEntryHandsOverItsPreparedShapeOnceAndAWaitingOneIsGivenUp) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    auto prepared = std::make_shared<SwfMeshCache::PreparedShape>();
    auto ready = std::make_shared<SwfMeshCache::AheadEntry>();
    ready->state = 2;
    ready->prepared = prepared;
    auto waiting = std::make_shared<SwfMeshCache::AheadEntry>();
    cache.aheadEntries[10] = ready;
    cache.aheadEntries[11] = waiting;

    EXPECT_EQ(cache.TakePreparedShape(10), prepared);
    EXPECT_EQ(ready->prepared, nullptr);
    EXPECT_EQ(cache.TakePreparedShape(10), nullptr);

    EXPECT_EQ(cache.TakePreparedShape(11), nullptr);
    EXPECT_EQ(waiting->state.load(), 3) << "claimed so that no worker prepares it any more";
    EXPECT_TRUE(cache.aheadEntries.empty());
}

// ---------------------------------------------------------------- end of life

TEST(MeshCacheLife, DisposeClearsEveryMeshAndBuildsNothingUntilTheNextQuality) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    const auto character = Character(1, RectShape(0, 0, 100, 100, 0xFFFFFFFFu));
    const auto mesh = cache.GetShapeMesh(character);
    ASSERT_NE(mesh, nullptr);
    cache.prefetchedShapes[5] = std::make_shared<SwfMeshCache::PreparedShape>();
    cache.aheadEntries[6] = std::make_shared<SwfMeshCache::AheadEntry>();

    cache.Dispose();
    EXPECT_FALSE(cache.IsInitialised());
    EXPECT_EQ(cache.CurrentQualityCache(), nullptr);
    EXPECT_EQ(cache.qualityCaches.Count(), 0);
    EXPECT_EQ(mesh->mesh, nullptr);
    EXPECT_TRUE(cache.prefetchedShapes.empty());
    EXPECT_TRUE(cache.aheadEntries.empty());
    EXPECT_EQ(cache.aheadShared->stop.load(), 1);

    int builds = 0;
    EXPECT_EQ(cache.GetOrBuild(Key1,
                               [&] {
                                   ++builds;
                                   return MeshOf(RectShape(0, 0, 10, 10, 0xFFFFFFFFu));
                               }),
              nullptr);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(cache.GetShapeMesh(character), nullptr);
    auto decodes = std::make_shared<std::atomic<int>>(0);
    EXPECT_EQ(cache.GetShapeMesh(Character(2, RectShape(0, 0, 10, 10, 0xFFFFFFFFu), decodes)), nullptr);
    EXPECT_EQ(decodes->load(), 0) << "nothing is even decoded";
    EXPECT_EQ(cache.GetScaledShapeMesh(RectShape(0, 0, 10, 10, 0xFFFFFFFFu), 1, 2, 2, 0), nullptr);

    cache.SetQuality(2);
    const auto again = cache.GetShapeMesh(character);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, mesh);
}

TEST(MeshCacheLife, ARetiredMeshIsClearedAtTheNextDrainAndNotBefore) {
    const auto mesh = MeshOf(RectShape(0, 0, 100, 100, 0xFFFFFFFFu));
    ASSERT_NE(mesh, nullptr);
    {
        auto entry = std::make_shared<SwfMeshCache::DynamicEntry>();
        entry->mesh = mesh;
    }
    EXPECT_NE(mesh->mesh, nullptr);
    SwfMeshCache::DrainRetiredMeshes();
    EXPECT_EQ(mesh->mesh, nullptr);
    EXPECT_TRUE(mesh->paints.empty());
}

TEST(MeshCacheLife, WithoutATextureCacheTheProvidersAnswerNothing) {
    SwfMeshCache cache(nullptr, nullptr, nullptr, 2);
    EXPECT_EQ(cache.BitmapProvider()(1), nullptr);
    EXPECT_EQ(cache.GradientRampProvider()(std::make_shared<SwfGradient>()), nullptr);
}

// Without worker threads (the default), shape-ahead prepares its plan on the main thread
// in the spare time between frames and builds the meshes of prepared shapes there too.
// The cache's clock stands still during a test and the cost estimates are set by the
// test, so what a call does never depends on how fast this machine is.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/crash/MonotonicClock.h"
#include "base/gc/GcRoot.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "render/cache/SwfMeshCache.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "tests/player/moviecontext/ShapeMovies.h"

namespace BetweenFramesTest {
namespace {

using MovieContextTest::ShapesMovie;
using Rendering::SwfMeshCache;

constexpr int64_t Second = 1'000'000'000;
constexpr int64_t Millisecond = 1'000'000;

GcRoot<SwfMovieContext> NoWorkerContextOf(std::shared_ptr<SwfMovie> movie) {
    return GcRoot<SwfMovieContext>(SwfMovieContext::Create(nullptr, std::move(movie), 0, 2, nullptr));
}

int32_t StateOf(SwfMeshCache& cache, uint16_t id) {
    auto found = cache.aheadEntries.find(id);
    return found == cache.aheadEntries.end() ? -1 : found->second->state.load();
}

class ShapeAheadBetweenFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Render::SwfMeshBuilder::ParallelPreparationAvailable())
            << "this program runs without worker threads (VORBELIN_ALL_CORES unset)";
        savedPrepare = SwfMeshCache::PrepareNsPerEdge();
        savedBuild = SwfMeshCache::BuildNsPerKilobyte();
        SwfMeshCache::PrepareNsPerEdge() = SwfMeshCache::DefaultPrepareNsPerEdge;
        SwfMeshCache::BuildNsPerKilobyte() = SwfMeshCache::DefaultBuildNsPerKilobyte;
        // Stopped at the real time, so deadlines mean the same to the other services.
        now = MonotonicNanoseconds();
        SwfMeshCache::SetThreadClock([this] { return now; });
    }
    void TearDown() override {
        SwfMeshCache::SetThreadClock(nullptr);
        SwfMeshCache::PrepareNsPerEdge() = savedPrepare;
        SwfMeshCache::BuildNsPerKilobyte() = savedBuild;
    }

    int64_t FarAhead() const { return now + 60 * Second; }
    static int64_t SuspendAfter() { return SwfMeshCache::SuspendJobAfterNs; }
    int64_t AlreadyPassed() const { return now - 1; }

    int64_t now = 0;

private:
    int64_t savedPrepare = 0;
    int64_t savedBuild = 0;
};

TEST_F(ShapeAheadBetweenFrames, TheRuntimesSpareTimePreparesAndBuildsThePlanOnlyWithinItsDeadline) {
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime();
    runtime->Load(ShapesMovie({{3, 20}, {4, 40}, {5, 4}}));
    ASSERT_FALSE(runtime->movies.empty());
    SwfMovieContext& context = *runtime->movies.front();
    SwfMeshCache& cache = *context.meshCache;
    ASSERT_EQ(cache.preparationList.size(), 2u);

    runtime->RunIdleWork(AlreadyPassed());
    EXPECT_EQ(StateOf(cache, 3), 0) << "a deadline already passed lends no time";
    EXPECT_EQ(StateOf(cache, 4), 0);
    EXPECT_EQ(cache.builtCount, 0);

    runtime->RunIdleWork(FarAhead());
    EXPECT_TRUE(cache.preparationList.empty()) << "the whole plan was prepared";
    EXPECT_TRUE(cache.meshList.empty()) << "and its meshes built";
    EXPECT_EQ(cache.aheadPreparedCount, 2);
    EXPECT_EQ(cache.builtCount, 2);
    EXPECT_TRUE(cache.aheadEntries.empty()) << "the builds took the prepared shapes";

    int64_t charged = 0;
    for (uint16_t id : {3, 4}) {
        auto found = cache.CurrentQualityCache()->meshes.find(SwfMeshCache::ShapeKey(id));
        ASSERT_NE(found, cache.CurrentQualityCache()->meshes.end()) << id;
        EXPECT_GT(found->second->chargedBytes, uint64_t(id == 3 ? 20 : 40) * SwfMeshCache::AheadBytesPerEdge) << id;
        charged += int64_t(found->second->chargedBytes);
    }
    EXPECT_EQ(cache.heldBytes, charged);

    // The first draw fetches the mesh built ahead and gives its bytes back.
    EXPECT_NE(context.GetShapeMesh(3), nullptr);
    EXPECT_EQ(cache.CurrentQualityCache()->meshes.at(SwfMeshCache::ShapeKey(3))->chargedBytes, 0u);
    EXPECT_LT(cache.heldBytes, charged);
}

TEST_F(ShapeAheadBetweenFrames, LessThanATenthOfAMillisecondLeftPreparesNothing) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 20}}));
    SwfMeshCache& cache = *context->meshCache;

    cache.PrepareAheadBetweenFrames(now + SwfMeshCache::LeastTimeLeftNs - 1, true);
    EXPECT_EQ(StateOf(cache, 3), 0);
    EXPECT_EQ(cache.preparationCursor, 0u);
    EXPECT_EQ(cache.aheadPreparedCount, 0);
}

// With 0.5 ms per edge, 16 edges are small (8 ms), 24 medium (12 ms) and 400 huge (200 ms).
TEST_F(ShapeAheadBetweenFrames, SmallShapesArePreparedWholeMediumOnesInStepsAndHugeOnesLeftToTheirFrames) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 400}, {4, 24}, {5, 16}}));
    SwfMeshCache& cache = *context->meshCache;
    SwfMeshCache::PrepareNsPerEdge() = 500'000;
    const int64_t before = SwfMeshCache::PreparedShapeBytes().load();

    cache.PrepareAheadBetweenFrames(FarAhead(), false);
    EXPECT_EQ(StateOf(cache, 3), 0) << "deferred, not prepared";
    EXPECT_EQ(StateOf(cache, 4), 2) << "a stepped job that finished within the deadline";
    EXPECT_EQ(cache.currentJob, nullptr);
    EXPECT_EQ(StateOf(cache, 5), 2);
    EXPECT_TRUE(cache.secondPass) << "the huge shape is estimated once more";
    EXPECT_EQ(cache.preparationList.size(), 1u);
    EXPECT_EQ(cache.preparationCursor, 0u);
    EXPECT_FALSE(cache.aheadEntries.at(3)->leftToItsFrame);
    EXPECT_EQ(cache.aheadPreparedCount, 2);
    EXPECT_EQ(SwfMeshCache::PreparedShapeBytes().load(),
              before + cache.aheadEntries.at(4)->preparedBytes + cache.aheadEntries.at(5)->preparedBytes);

    cache.PrepareAheadBetweenFrames(FarAhead(), false);
    EXPECT_TRUE(cache.preparationList.empty()) << "both passes done";
    EXPECT_EQ(StateOf(cache, 3), 0);
    EXPECT_TRUE(cache.aheadEntries.at(3)->leftToItsFrame);
    EXPECT_EQ(cache.aheadLeftCount, 1);
    EXPECT_EQ(cache.aheadEdgesLeft, 400);

    // The mesh walk passes over the shape left to its frame; its first draw builds it.
    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_EQ(cache.builtCount, 2);
    EXPECT_TRUE(cache.meshList.empty());
    EXPECT_EQ(cache.CurrentQualityCache()->meshes.count(SwfMeshCache::ShapeKey(3)), 0u);
    EXPECT_NE(context->GetShapeMesh(3), nullptr);
}

TEST_F(ShapeAheadBetweenFrames, OnlyTheFirstStepOfACallMayOverrunTheDeadline) {
    // 30 edges at 1 ms: a job of 30 ms whose first step (the geometry) costs 6 ms.
    struct Case {
        const char* name;
        int64_t left;
        bool allowOverrun;
        bool stepped;
    };
    for (const Case& c : {Case{"overrun allowed, 5.5 ms left", 5'500'000, true, true},
                          Case{"overrun not allowed", 5'500'000, false, false},
                          Case{"under 5 ms left", 4'900'000, true, false},
                          Case{"the step fits", 6 * Millisecond, false, true}}) {
        GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 30}}));
        SwfMeshCache& cache = *context->meshCache;
        SwfMeshCache::PrepareNsPerEdge() = Millisecond;

        cache.PrepareAheadBetweenFrames(now + c.left, c.allowOverrun);
        ASSERT_NE(cache.currentJob, nullptr) << c.name;
        EXPECT_EQ(cache.currentJob->stepped->started, c.stepped) << c.name;
        EXPECT_EQ(cache.currentJob->stepped->next, 0) << c.name << ": one step at most";
        EXPECT_EQ(StateOf(cache, 3), 1) << c.name;
    }
}

TEST_F(ShapeAheadBetweenFrames, ASmallShapeThatMissesTheDeadlineKeepsTheCursorOnIt) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 40}, {4, 20}}));
    SwfMeshCache& cache = *context->meshCache;
    // 40 edges are 8 ms and 20 edges 4 ms: with 6 ms left only the second fits.
    SwfMeshCache::PrepareNsPerEdge() = 200'000;

    cache.PrepareAheadBetweenFrames(now + 6 * Millisecond, false);
    EXPECT_EQ(StateOf(cache, 3), 0);
    EXPECT_EQ(StateOf(cache, 4), 2) << "a later shape that fits is not held up";
    EXPECT_EQ(cache.preparationCursor, 0u) << "the skipped shape is tried again next frame";

    cache.PrepareAheadBetweenFrames(FarAhead(), false);
    EXPECT_EQ(StateOf(cache, 3), 2);
    EXPECT_TRUE(cache.preparationList.empty());
}

TEST_F(ShapeAheadBetweenFrames, AJobThatCannotStepForTwoSecondsIsSuspendedAndCompletedByTheFirstBuild) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 30}}));
    SwfMeshCache& cache = *context->meshCache;
    SwfMeshCache::PrepareNsPerEdge() = Millisecond;

    // A 30 ms job whose first step (6 ms) never fits the 1 ms left.
    cache.PrepareAheadBetweenFrames(now + Millisecond, true);
    ASSERT_NE(cache.currentJob, nullptr);
    const std::shared_ptr<SwfMeshCache::AheadEntry> entry = cache.aheadEntries.at(3);
    now += SuspendAfter() - 1;
    cache.PrepareAheadBetweenFrames(now + Millisecond, true);
    ASSERT_NE(cache.currentJob, nullptr) << "not yet two seconds";
    EXPECT_FALSE(entry->leftToItsFrame);

    now += 1;
    cache.PrepareAheadBetweenFrames(now + Millisecond, true);
    EXPECT_EQ(cache.currentJob, nullptr);
    ASSERT_EQ(cache.suspendedJobs.count(3), 1u);
    EXPECT_TRUE(entry->leftToItsFrame);
    EXPECT_EQ(entry->state.load(), 1);
    EXPECT_FALSE(cache.suspendedJobs.at(3)->stepped->started);

    // The mesh walk does not wait for a shape left to its frame.
    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_TRUE(cache.meshList.empty());

    std::shared_ptr<SwfMeshCache::PreparedShape> prepared = cache.TakeAheadResult(3);
    EXPECT_NE(prepared, nullptr) << "the suspended job ran to its end";
    EXPECT_TRUE(cache.suspendedJobs.empty());
    EXPECT_EQ(entry->state.load(), 2);
}

TEST_F(ShapeAheadBetweenFrames, TheMeshWalkWaitsForAShapeStillToBePrepared) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 20}, {4, 20}}));
    SwfMeshCache& cache = *context->meshCache;
    int64_t edges = 0;
    cache.aheadEntries.at(4)->Prepare(cache.Tolerance(), edges);

    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_EQ(cache.builtCount, 0) << "shape 3 comes first and is still waiting";
    EXPECT_EQ(cache.meshCursor, 0u);

    cache.aheadEntries.at(3)->Prepare(cache.Tolerance(), edges);
    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_EQ(cache.builtCount, 2);
}

TEST_F(ShapeAheadBetweenFrames, APreparedShapeOfAnotherToleranceIsLeftToItsFirstDraw) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 20}}));
    SwfMeshCache& cache = *context->meshCache;
    cache.PrepareAheadBetweenFrames(FarAhead(), false);
    ASSERT_EQ(StateOf(cache, 3), 2);

    context->SetQuality(1);
    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_EQ(cache.builtCount, 0);
    EXPECT_TRUE(cache.meshList.empty()) << "passed over for good";
}

TEST_F(ShapeAheadBetweenFrames, AMeshOverTheHeldBytesCapWaitsUntilFetchesGiveBytesBack) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 20}}));
    SwfMeshCache& cache = *context->meshCache;
    cache.PrepareAheadBetweenFrames(FarAhead(), false);
    const std::shared_ptr<SwfMeshCache::AheadEntry> entry = cache.aheadEntries.at(3);
    const int64_t size = entry->ownBytes + entry->prepared->memoryBytes;
    cache.heldBytes = cache.byteCap - size + 1;

    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_EQ(cache.pendingBytes, size);
    EXPECT_EQ(cache.builtCount, 0);
    EXPECT_EQ(cache.meshCursor, 0u);

    cache.heldBytes = cache.byteCap - size;
    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_EQ(cache.builtCount, 1);
    EXPECT_EQ(cache.pendingBytes, 0);
    EXPECT_EQ(cache.heldBytes, cache.byteCap);
}

TEST_F(ShapeAheadBetweenFrames, AMeshBuiltOnFirstUseBeforeTheWalkIsChargedNotRebuilt) {
    GcRoot<SwfMovieContext> context = NoWorkerContextOf(ShapesMovie({{3, 20}}));
    SwfMeshCache& cache = *context->meshCache;
    cache.PrepareAheadBetweenFrames(FarAhead(), false);
    const std::shared_ptr<SwfMeshCache::AheadEntry> entry = cache.aheadEntries.at(3);
    const int64_t size = entry->ownBytes + entry->prepared->memoryBytes;
    // Cached under the key while the entry stays planned, as when a build ran without it.
    std::shared_ptr<Rendering::ShapeMesh> mesh =
        Render::SwfMeshBuilder::Build(entry->character->GetShapeData().get(), cache.Tolerance(), {}, {}, nullptr);
    ASSERT_NE(mesh, nullptr);
    mesh->chargedBytes = 5000;
    cache.heldBytes = 5000;
    cache.CurrentQualityCache()->meshes[SwfMeshCache::ShapeKey(3)] = mesh;

    cache.BuildMeshesBetweenFrames(FarAhead());
    EXPECT_EQ(cache.CurrentQualityCache()->meshes.at(SwfMeshCache::ShapeKey(3)), mesh);
    EXPECT_EQ(mesh->chargedBytes, uint64_t(size));
    EXPECT_EQ(cache.heldBytes, size);
    EXPECT_EQ(StateOf(cache, 3), 2) << "the prepared shape was not taken";
}

TEST_F(ShapeAheadBetweenFrames, CostEstimatesRiseFastAndFallSlowlyWithinTheirBounds) {
    struct Case {
        int64_t old, sample, expected;
    };
    for (const Case& c : {Case{2500, 4500, 3500}, Case{2500, 500, 2000}, Case{2500, 1, (312 + 7500) / 4},
                          Case{2500, 1'000'000, (10000 + 2500) / 2}, Case{2500, 2500, 2500}}) {
        EXPECT_EQ(SwfMeshCache::UpdatedEstimate(c.old, c.sample, 312, 10000), c.expected) << c.sample;
    }
}

}  // namespace
}  // namespace BetweenFramesTest

// With worker threads allowed, shape-ahead prepares the plan on its own thread and placed
// large shapes get asynchronous jobs. The switches are read once per process, so ctest
// sets them for this suite.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "base/gc/GcRoot.h"
#include "player/services/SwfMovieContext.h"
#include "render/cache/SwfMeshCache.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "tests/player/moviecontext/ShapeMovies.h"
#include "tests/support/fixtures/ProcessSwitch.h"

namespace {

using MovieContextTest::ShapesMovie;
using Rendering::SwfMeshCache;

GcRoot<SwfMovieContext> WorkerContextOf(std::shared_ptr<SwfMovie> movie) {
    return GcRoot<SwfMovieContext>(SwfMovieContext::Create(nullptr, std::move(movie), 0, 2, nullptr));
}

class ShapeAheadWorker : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"VORBELIN_ALL_CORES", "VORBELIN_ASYNC_SHAPES"})
            if (!TestSwitch::Is(name, "1")) GTEST_SKIP() << TestSwitch::Needs(name, "1");
        if (!Render::SwfMeshBuilder::ParallelPreparationAvailable()) GTEST_SKIP() << "one hardware thread";
    }
};

TEST_F(ShapeAheadWorker, TheWorkerPreparesEveryPlannedShapeForItsFirstBuild) {
    GcRoot<SwfMovieContext> context = WorkerContextOf(ShapesMovie({{3, 20}, {4, 40}, {5, 4}}));
    SwfMeshCache& cache = *context->meshCache;
    ASSERT_TRUE(cache.workerStarted);
    EXPECT_TRUE(cache.preparationList.empty()) << "the worker does the preparing";
    std::shared_ptr<SwfMeshCache::AheadShared> shared = cache.aheadShared;
    while (shared->done.load() == 0) std::this_thread::yield();

    for (uint16_t id : {3, 4}) {
        ASSERT_EQ(cache.aheadEntries.count(id), 1u) << id;
        EXPECT_EQ(cache.aheadEntries.at(id)->state.load(), 2) << id;
        EXPECT_TRUE(cache.AheadWillDeliver(id)) << id;
    }
    EXPECT_NE(cache.TakeAheadResult(3), nullptr);
    EXPECT_NE(context->GetShapeMesh(4), nullptr) << "built from the prepared shape";
    EXPECT_EQ(cache.aheadEntries.count(4), 0u) << "handed over";
}

TEST_F(ShapeAheadWorker, OnlyLargeShapesThatShapeAheadWillNotDeliverGetAJob) {
    GcRoot<SwfMovieContext> context = WorkerContextOf(ShapesMovie({{3, 63}, {4, 64}, {5, 200}}));
    SwfMeshCache& cache = *context->meshCache;
    std::shared_ptr<SwfMeshCache::AheadShared> shared = cache.aheadShared;
    while (shared->done.load() == 0) std::this_thread::yield();
    // Shape 4 is no longer planned; shape 5 stays with shape-ahead.
    cache.aheadEntries.erase(4);
    cache.aheadEntries.erase(3);

    for (int32_t id : {3, 4, 5}) context->PrepareShape(id);

    EXPECT_EQ(cache.asyncJobs.size(), 1u);
    ASSERT_EQ(cache.asyncJobs.count(4), 1u);
    EXPECT_NE(cache.TakePreparedShape(4), nullptr);
    EXPECT_TRUE(cache.asyncJobs.empty());
}

TEST_F(ShapeAheadWorker, TheSeventeenthJobDropsTheOldest) {
    std::vector<MovieContextTest::ShapeSpec> shapes;
    for (uint16_t id = 1; id <= 17; ++id) shapes.push_back({id, 64});
    GcRoot<SwfMovieContext> context = WorkerContextOf(ShapesMovie(shapes));
    SwfMeshCache& cache = *context->meshCache;
    cache.StopShapeAhead();

    for (int32_t id = 1; id <= 17; ++id) context->PrepareShape(id);

    EXPECT_EQ(cache.asyncJobs.size(), SwfMeshCache::MaxAsyncJobs);
    EXPECT_EQ(cache.asyncJobs.count(1), 0u);
    EXPECT_EQ(cache.asyncJobs.count(17), 1u);
    for (auto& [id, job] : cache.asyncJobs) job->TakeResult();
}

}  // namespace

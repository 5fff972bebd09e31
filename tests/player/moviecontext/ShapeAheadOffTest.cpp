// VORBELIN_SHAPE_AHEAD exactly "0" switches shape-ahead off. The switch is read once, so
// this program sets it before anything reads it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "base/gc/GcRoot.h"
#include "player/services/SwfMovieContext.h"
#include "render/cache/SwfMeshCache.h"
#include "tests/player/moviecontext/ShapeMovies.h"

namespace {

const bool shapeAheadSwitchedOff = [] { return setenv("VORBELIN_SHAPE_AHEAD", "0", 1) == 0; }();

TEST(ShapeAheadOff, AMovieContextPlansNothing) {
    ASSERT_TRUE(shapeAheadSwitchedOff);
    GcRoot<SwfMovieContext> context(
        SwfMovieContext::Create(nullptr, MovieContextTest::ShapesMovie({{3, 20}, {4, 400}}), 0, 2, nullptr));
    const Rendering::SwfMeshCache& cache = *context->meshCache;
    EXPECT_FALSE(Rendering::SwfMeshCache::ShapeAheadSwitchedOn());
    EXPECT_TRUE(cache.aheadEntries.empty());
    EXPECT_TRUE(cache.meshList.empty());
    EXPECT_TRUE(cache.preparationList.empty());
    EXPECT_FALSE(cache.workerStarted);
}

}  // namespace

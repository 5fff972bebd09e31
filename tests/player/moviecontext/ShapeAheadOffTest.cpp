// VORBELIN_SHAPE_AHEAD exactly "0" switches shape-ahead off. The switch is read once per
// process, so ctest sets it for this suite.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "base/gc/GcRoot.h"
#include "player/services/SwfMovieContext.h"
#include "render/cache/SwfMeshCache.h"
#include "tests/player/moviecontext/ShapeMovies.h"
#include "tests/support/fixtures/ProcessSwitch.h"

namespace {

TEST(ShapeAheadOff, AMovieContextPlansNothing) {
    if (!TestSwitch::Is("VORBELIN_SHAPE_AHEAD", "0")) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_SHAPE_AHEAD", "0");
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

// The deferred edge-count pass against counting each shape as its tag is read. Run twice:
// with helper cores off (the pass runs on the parsing thread) and, as
// test_swf_shapedefs_parallel, with VORBELIN_ALL_CORES=1 (64 or more shapes are counted on
// helper threads). Both must give the same counts, registrations and reports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "ShapeDefsSupport.h"
#include "base/threading/SwfParallel.h"
#include "base/threading/Threading.h"

namespace {

using namespace ShapeDefsTest;
using TestSwf::SwfBuilder;

// `tags` DefineShape tags of all four versions and of very different lengths; every
// ninth body is cut short, every ninth (offset) has an unknown fill type, and now and then
// a malformed definition is followed by a good one with the same id.
SwfBuilder ManyShapes(int tags) {
    SwfBuilder builder;
    for (int t = 0; t < tags; ++t) {
        const int version = 1 + t % 4;
        const bool redefined = t % 23 == 11 && t + 1 < tags;
        const auto id = static_cast<uint16_t>(redefined ? t + 2 : t + 1);
        const int edges = (t * 37) % 150 + (t % 50 == 0 ? 1500 : 0);
        std::vector<uint8_t> body = ShapeBody(version, id, edges, static_cast<uint32_t>(t));
        if (redefined || t % 9 == 7) {
            body = UnknownFillBody(version, id);
        } else if (t % 9 == 3) {
            body.resize(body.size() - 1 - static_cast<size_t>(t) % (body.size() - 2));
        }
        builder.Tags().Add(ShapeTagCode(version), body);
    }
    builder.Tags().ShowFrame().End();
    return builder;
}

void ExpectSameOutcome(const Parsed& deferred, const Parsed& atOnce) {
    EXPECT_EQ(deferred.Issues(), atOnce.Issues());

    // What the file says, read independently: the last definition of each id counts.
    std::map<uint16_t, std::optional<uint32_t>> expected;
    size_t malformed = 0;
    for (const RawShapeTag& tag : FindShapeTags(deferred.body)) {
        expected[tag.id] = RawShapeWalk(tag.body, tag.version).CountEdges();
        if (!expected[tag.id]) ++malformed;
    }
    EXPECT_EQ(deferred.Issues().size(), malformed);

    for (const auto& [id, count] : expected) {
        SCOPED_TRACE("id " + std::to_string(id));
        const std::shared_ptr<SwfShapeCharacter> shape = deferred.Shape(id);
        const std::shared_ptr<SwfShapeCharacter> reference = atOnce.Shape(id);
        if (!count) {
            EXPECT_FALSE(deferred.movie->characters.ContainsKey(id));
            EXPECT_FALSE(atOnce.movie->characters.ContainsKey(id));
            continue;
        }
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(shape->GetEdgeCount(), static_cast<int32_t>(*count));
        EXPECT_EQ(reference->GetEdgeCount(), static_cast<int32_t>(*count));
        const std::shared_ptr<SwfShapeData> data = shape->GetShapeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->edges.capacity(), *count) << "the decode used the counted number";
        EXPECT_EQ(data->edges, reference->GetShapeData()->edges);
    }
    EXPECT_EQ(deferred.movie->characters.Count(), atOnce.movie->characters.Count());
}

bool HelperCoresRequested() {
    const char* value = std::getenv("VORBELIN_ALL_CORES");
    return value && std::strcmp(value, "1") == 0;
}

// First in this file: it needs to make the process's first parallel loop.
TEST(ShapeEdgeCountPass, SixtyThreeShapesStayOnTheParsingThreadAndSixtyFourMayUseHelpers) {
    EXPECT_EQ(!Threading::LimitHelperCores(), HelperCoresRequested()) << "the switch was read before it was set";
    const bool helpers = !Threading::LimitHelperCores() && SwfParallel::RecommendedThreads() >= 2;
    ASSERT_EQ(SwfThreadPool::Shared().ThreadCount(), 0) << "a parallel loop ran before this test";

    const SwfBuilder sixtyThree = ManyShapes(63);
    ExpectSameOutcome(ParseMovie(sixtyThree), ParseMovieCountingAtOnce(sixtyThree));
    EXPECT_EQ(SwfThreadPool::Shared().ThreadCount(), 0) << "63 shapes are counted without helper threads";

    const SwfBuilder sixtyFour = ManyShapes(64);
    ExpectSameOutcome(ParseMovie(sixtyFour), ParseMovieCountingAtOnce(sixtyFour));
    EXPECT_EQ(SwfThreadPool::Shared().ThreadCount() > 0, helpers)
        << (helpers ? "64 shapes should have started the helpers" : "helper cores are off");
}

TEST(ShapeEdgeCountPass, ManyShapesGiveTheSameCountsRegistrationsAndReportsAsCountingAtOnce) {
    const SwfBuilder builder = ManyShapes(700);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ExpectSameOutcome(ParseMovie(builder), ParseMovieCountingAtOnce(builder));
    }
}

}  // namespace

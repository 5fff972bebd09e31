// The shape character on its own: the one-time decode under its lock, retry after a
// failed decode, and which edge count it gives before and after decoding.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "swf/SwfCharacter.h"
#include "swf/SwfReadException.h"

namespace {

std::shared_ptr<SwfShapeData> ShapeWithEdges(size_t count) {
    auto shape = std::make_shared<SwfShapeData>();
    shape->edges.resize(count);
    return shape;
}

TEST(ShapeCharacter, ANewShapeHasNoDataAndNoEdges) {
    SwfShapeCharacter shape(4);
    EXPECT_EQ(shape.GetShapeData(), nullptr);
    EXPECT_EQ(shape.GetEdgeCount(), 0);
    EXPECT_FALSE(shape.scalingGrid.has_value());
}

TEST(ShapeCharacter, TheDecoderRunsOnceThenIsReleasedAndEveryCallerGetsItsResult) {
    SwfShapeCharacter shape(1);
    int runs = 0;
    auto heldByDecoder = std::make_shared<int>(0);
    std::weak_ptr<int> watch = heldByDecoder;
    shape.SetDecoder(
        [&runs, held = std::move(heldByDecoder)] {
            ++runs;
            return ShapeWithEdges(3);
        },
        3);
    EXPECT_FALSE(watch.expired()) << "a pending decoder keeps what it captured";

    const std::shared_ptr<SwfShapeData> first = shape.GetShapeData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->edges.size(), 3u);
    EXPECT_TRUE(watch.expired()) << "the decoder is destroyed after its run";
    EXPECT_EQ(shape.GetShapeData(), first);
    EXPECT_EQ(shape.GetShapeData(), first);
    EXPECT_EQ(runs, 1);
}

TEST(ShapeCharacter, AFailedDecodeReachesTheCallerAndIsRetriedOnTheNextCall) {
    SwfShapeCharacter shape(1);
    int runs = 0;
    shape.SetDecoder(
        [&runs]() -> std::shared_ptr<SwfShapeData> {
            if (++runs == 1) throw SwfReadException("cut short at 12");
            return ShapeWithEdges(2);
        },
        2);

    try {
        shape.GetShapeData();
        ADD_FAILURE() << "the decoder's exception must reach the caller";
    } catch (const SwfReadException& error) {
        EXPECT_STREQ(error.what(), "cut short at 12");
    }
    EXPECT_EQ(shape.GetEdgeCount(), 2) << "still the counted value";

    const std::shared_ptr<SwfShapeData> data = shape.GetShapeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->edges.size(), 2u);
    EXPECT_EQ(shape.GetShapeData(), data);
    EXPECT_EQ(runs, 2);
}

TEST(ShapeCharacter, EdgeCountIsTheCountedValueUntilDecodedThenTheEdgeListSize) {
    SwfShapeCharacter shape(1);
    shape.SetDecoder([] { return ShapeWithEdges(7); }, 5);
    EXPECT_EQ(shape.GetEdgeCount(), 5);
    shape.SetEdgeCount(9);
    EXPECT_EQ(shape.GetEdgeCount(), 9);
    shape.GetShapeData();
    EXPECT_EQ(shape.GetEdgeCount(), 7);
    shape.SetEdgeCount(11);
    EXPECT_EQ(shape.GetEdgeCount(), 7) << "the decoded list wins over a stored count";
}

TEST(ShapeCharacter, SetDecoderMakesADecodedShapePendingAgain) {
    SwfShapeCharacter shape(1);
    shape.SetDecoder([] { return ShapeWithEdges(1); }, 1);
    const std::shared_ptr<SwfShapeData> old = shape.GetShapeData();

    shape.SetDecoder([] { return ShapeWithEdges(4); }, 6);
    EXPECT_EQ(shape.GetEdgeCount(), 6) << "the decoded data was dropped";
    const std::shared_ptr<SwfShapeData> renewed = shape.GetShapeData();
    ASSERT_NE(renewed, nullptr);
    EXPECT_NE(renewed, old);
    EXPECT_EQ(renewed->edges.size(), 4u);
}

TEST(ShapeCharacter, ThreadsAskingAtOnceWaitForOneDecodeAndShareItsResult) {
    constexpr int Threads = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SwfShapeCharacter shape(1);
        std::atomic<int> arrived{0};
        std::atomic<int> runs{0};
        // The decode lasts until every thread has made its call, so any thread that could
        // decode on its own would be inside the decoder too.
        shape.SetDecoder(
            [&] {
                runs.fetch_add(1);
                while (arrived.load() < Threads) std::this_thread::yield();
                return ShapeWithEdges(2);
            },
            2);

        std::vector<std::shared_ptr<SwfShapeData>> results(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                arrived.fetch_add(1);
                results[static_cast<size_t>(t)] = shape.GetShapeData();
            });
        }
        for (std::thread& thread : threads) thread.join();

        EXPECT_EQ(runs.load(), 1);
        ASSERT_NE(results[0], nullptr);
        for (const auto& result : results) EXPECT_EQ(result, results[0]);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/core/FrameCostAverage.h"

namespace {

TEST(FrameCostAverage, AnswersTheCapBeforeAnySample) {
    const FrameCostAverage average;
    EXPECT_EQ(average.FramesPerInterval(1.0 / 30, 5), 5);
    EXPECT_EQ(average.FramesPerInterval(1.0 / 30, 0), 1);
    EXPECT_EQ(average.FramesPerInterval(1.0 / 30, -3), 1);
}

TEST(FrameCostAverage, FitsFramesIntoOneIntervalAtTheRecentCost) {
    struct Case {
        double sample;
        double interval;
        int32_t cap;
        int32_t expected;
    };
    const Case cases[] = {
        {0.005, 1.0 / 30, 10, 6},  // 6.67 frames fit
        {0.005, 1.0 / 30, 4, 4},   // the cap is smaller
        {0.005, 1.0 / 30, 6, 6},   // reaching the cap answers the cap
        {0.050, 1.0 / 30, 10, 1},  // slower than the interval: never 0
        {0.0, 1.0 / 30, 7, 7},     // a zero mean answers the cap
        {0.010, std::numeric_limits<double>::quiet_NaN(), 9, 1},
        {0.010, 0.0, 9, 1},
    };
    for (const Case& c : cases) {
        FrameCostAverage average;
        average.AddSample(c.sample);
        EXPECT_EQ(average.FramesPerInterval(c.interval, c.cap), c.expected)
            << c.sample << " s per frame, interval " << c.interval << ", cap " << c.cap;
    }
}

TEST(FrameCostAverage, AveragesOnlyTheLastNineValidSamples) {
    FrameCostAverage average;
    average.AddSample(1.0);  // pushed out by the nine below
    for (int i = 0; i < 9; ++i) average.AddSample(0.01);
    EXPECT_EQ(average.count, 9);
    EXPECT_EQ(average.next, 1);
    EXPECT_EQ(average.FramesPerInterval(0.1, 100), 10);

    average.AddSample(-0.5);
    average.AddSample(std::numeric_limits<double>::quiet_NaN());
    average.AddSample(std::numeric_limits<double>::infinity());
    average.AddSample(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(average.next, 1) << "invalid samples are not stored";
    EXPECT_EQ(average.FramesPerInterval(0.1, 100), 10);

    average.Reset();
    EXPECT_EQ(average.count, 0);
    EXPECT_EQ(average.next, 0);
    EXPECT_EQ(average.FramesPerInterval(0.1, 100), 100);
}

TEST(FrameCostAverage, OverwritesTheOldestSampleOnceTheRingIsFull) {
    FrameCostAverage average;
    for (int i = 1; i <= 11; ++i) average.AddSample(i);
    EXPECT_EQ(average.count, 9);
    EXPECT_EQ(average.next, 2);
    EXPECT_EQ(average.samples[0], 10.0);
    EXPECT_EQ(average.samples[1], 11.0);
    EXPECT_EQ(average.samples[2], 3.0);
}

TEST(FrameCostAverage, MeansTheSamplesHeldBeforeTheRingIsFull) {
    FrameCostAverage average;
    average.AddSample(0.01);
    average.AddSample(0.03);
    EXPECT_EQ(average.FramesPerInterval(0.1, 100), 5);  // mean 0.02
}

}  // namespace

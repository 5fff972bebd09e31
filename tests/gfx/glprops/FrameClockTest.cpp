#include <gtest/gtest.h>

#include "gfx/FrameClock.h"

namespace {

using Gfx::FrameClock;

TEST(FrameClock, StepsAreTimeSincePreviousFrameClampedAndNeverNegative)
{
    struct Step {
        double host;
        float delta;  // expected deltaTime
        float unscaled;  // expected unscaledDeltaTime
        float time;  // expected sum
    };
    // Start time 10: the first frame has no delta whatever the host time.
    const Step steps[] = {
        {12.0, 0.0f, 0.0f, 0.0f},
        {12.25, 0.25f, 0.25f, 0.25f},
        {14.25, 1.0f / 3.0f, 2.0f, 0.25f + 1.0f / 3.0f},
        {14.0, 0.0f, 0.0f, 0.25f + 1.0f / 3.0f},  // the host clock went back
        {14.5, 0.5f, 0.5f, 0.25f + 1.0f / 3.0f},
    };
    FrameClock clock;
    int32_t frame = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.host);
        clock.Advance(step.host, 10.0);
        ++frame;
        EXPECT_EQ(clock.frameCount, frame);
        EXPECT_DOUBLE_EQ(clock.realtimeSinceStart, step.host - 10.0);
        EXPECT_DOUBLE_EQ(clock.unscaledTime, step.host - 10.0);
        EXPECT_FLOAT_EQ(clock.unscaledDeltaTime, step.unscaled);
        if (step.host == 14.5) {
            // 0.5 s since the step back to 14.0, clamped.
            EXPECT_FLOAT_EQ(clock.deltaTime, 1.0f / 3.0f);
            EXPECT_FLOAT_EQ(clock.time, 0.25f + 2.0f / 3.0f);
        } else {
            EXPECT_FLOAT_EQ(clock.deltaTime, step.delta);
            EXPECT_FLOAT_EQ(clock.time, step.time);
        }
    }
}

TEST(FrameClock, ResetStartsOverWithAFirstFrame)
{
    FrameClock clock;
    clock.Advance(1.0, 0.0);
    clock.Advance(1.1, 0.0);
    clock.Reset();
    EXPECT_EQ(clock.frameCount, 0);
    EXPECT_EQ(clock.time, 0.0f);
    clock.Advance(5.0, 0.0);
    EXPECT_EQ(clock.deltaTime, 0.0f);
    EXPECT_EQ(clock.frameCount, 1);
}

}  // namespace

// The rule of VORBELIN_SPIKE_LOG, the performance report's hitch threshold.

#include <gtest/gtest.h>

#include "devtools/perf/SpikeThreshold.h"

namespace {

TEST(SpikeThresholdRule, ZeroSwitchesOffAndOnlyCompleteDecimalNumbersAboveZeroCount) {
    const struct {
        const char* value;
        double threshold;
    } cases[] = {
        {nullptr, 50.0}, {"0", 0.0},     {"20", 20.0},   {"7.5", 7.5},     {" 12.25\t\n", 12.25},
        {"+8", 8.0},     {"1e2", 100.0}, {"0x40", 50.0}, {"40X", 50.0},    {"word", 50.0},
        {"-3", 50.0},    {"", 50.0},     {"  ", 50.0},   {" 0", 50.0},     {"0.0", 50.0},
        {"12ms", 50.0},  {"inf", 50.0},  {"nan", 50.0},  {"1e400", 50.0},  {"+-3", 50.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Debugging::ReadSpikeThreshold(c.value), c.threshold) << (c.value ? c.value : "(unset)");
}

}  // namespace

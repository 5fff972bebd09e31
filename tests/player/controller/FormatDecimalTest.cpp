#include "player/controller/FormatDecimal.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace {

struct DecimalCase {
    float value;
    int decimals;
    const char* expected;
};

TEST(FormatDecimal, RoundsHalfAwayFromZeroAndTrimsTrailingZeros) {
    const DecimalCase cases[] = {
        {1.8f, 3, "1.8"},        {145.0f, 0, "145"},     {0.5004f, 3, "0.5"},   {-0.0001f, 1, "0"},
        {2.5f, 0, "3"},          {-2.5f, 0, "-3"},       {0.125f, 2, "0.13"},   {-0.125f, 2, "-0.13"},
        {10.0f, 2, "10"},        {100.5f, 1, "100.5"},   {-0.4f, 0, "0"},       {0.0f, 3, "0"},
        {-1.25f, 1, "-1.3"},     {1234.5678f, 2, "1234.57"}, {60.0f, 1, "60"},
    };
    for (const DecimalCase& c : cases) {
        EXPECT_EQ(FormatDecimal(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

TEST(FormatDecimal, KeepsZerosBeforeThePointWhenNoDecimalsAreAsked) {
    EXPECT_EQ(FormatDecimal(100.0f, 0), "100");
    EXPECT_EQ(FormatDecimal(1000.2f, 0), "1000");
}

TEST(FormatDecimal, SurvivesExtremeInputs) {
    EXPECT_EQ(FormatDecimal(1.5f, -3), "2");
    EXPECT_FALSE(FormatDecimal(3.0e38f, 30).empty());
    EXPECT_EQ(FormatDecimal(3.0e38f, 2).find('.'), std::string::npos);
}

}  // namespace

// The Flash-compatible random generator: its seed rule and its sequence.

#include <gtest/gtest.h>

#include "base/core/SwfFlashRandom.h"

TEST(SwfFlashRandomSeed, AcceptsOnlyATrimmedSignedInt32) {
    struct Case {
        const char* text;
        bool accepted;
        int32_t value;
    };
    const Case cases[] = {{"0", true, 0},          {" -5 ", true, -5},         {"+12", true, 12},
                          {"12abc", false, 0},     {"2147483648", false, 0},  {"-2147483648", true, -2147483647 - 1},
                          {"+", false, 0},         {"", false, 0},            {"  ", false, 0},
                          {"7\t\n", true, 7},      {"- 5", false, 0}};
    for (const Case& c : cases) {
        const std::optional<int32_t> seed = SwfFlashRandom::ParseSeed(c.text);
        EXPECT_EQ(seed.has_value(), c.accepted) << '"' << c.text << '"';
        if (seed) {
            EXPECT_EQ(*seed, c.value) << c.text;
        }
    }
}

TEST(SwfFlashRandomSequence, AZeroSeedStepsToTheRegistersFixedStateAndRepeats) {
    SwfFlashRandom first;
    first.state = 0;
    first.seeded = true;
    SwfFlashRandom second = first;
    const int32_t value = first.Next();
    EXPECT_EQ(first.state, 0x48000000u);
    EXPECT_EQ(second.Next(), value);
    for (int i = 0; i < 1000; ++i) {
        const int32_t a = first.Next();
        EXPECT_EQ(second.Next(), a);
        EXPECT_GE(a, 0);
    }
}

TEST(SwfFlashRandomSequence, AnUnseededGeneratorSeedsItselfOnItsFirstDraw) {
    SwfFlashRandom generator;
    generator.seeded = false;
    generator.Next();
    EXPECT_TRUE(generator.seeded);
}

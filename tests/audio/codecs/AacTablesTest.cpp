// The AAC decoder's rule tables: values at known points and the properties the filter
// bank relies on (window symmetry and power complement, unit phase vectors).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/codecs/aac/AacTables.h"
#include "base/core/Exception.h"

namespace {

using namespace Audio::Aac;

TEST(AacTables, InverseQuantisationIsTheFourThirdsPower) {
    const auto& table = InverseQuantisation();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1], 1.0f);
    EXPECT_EQ(table[8], 16.0f);
    EXPECT_EQ(table[27], 81.0f);
    EXPECT_EQ(table[4096], 65536.0f);
    EXPECT_FLOAT_EQ(table[8191], static_cast<float>(std::pow(8191.0, 4.0 / 3.0)));
    for (size_t i = 1; i < table.size(); ++i) ASSERT_GT(table[i], table[i - 1]) << i;
}

TEST(AacTables, WindowsAreSymmetricAndPowerComplementary) {
    const struct {
        const std::vector<float>* window;
        size_t size;
    } cases[] = {{&KbdWindowLong(), 2048}, {&KbdWindowShort(), 256}, {&SineWindowLong(), 2048}, {&SineWindowShort(), 256}};
    for (const auto& c : cases) {
        const std::vector<float>& w = *c.window;
        ASSERT_EQ(w.size(), c.size);
        const size_t half = c.size / 2;
        for (size_t i = 0; i < half; ++i) {
            ASSERT_EQ(w[i], w[c.size - 1 - i]) << i;
            // Princen-Bradley: the overlapping halves add up to unit power.
            ASSERT_NEAR(w[i] * w[i] + w[i + half] * w[i + half], 1.0, 1e-6) << c.size << " " << i;
            if (i > 0) ASSERT_GE(w[i], w[i - 1]) << i;
        }
    }
    EXPECT_FLOAT_EQ(SineWindowShort()[0], static_cast<float>(std::sin(0.5 * std::numbers::pi / 256)));
    // A larger alpha narrows the main lobe: the short window starts lower than the long.
    EXPECT_LT(KbdWindowShort()[0], 1e-4f);
    EXPECT_LT(KbdWindowShort()[10], AacKbdWindow(256, 4.0)[10]);
    EXPECT_THROW(AacKbdWindow(7, 4.0), ArgumentOutOfRangeException);
    EXPECT_THROW(AacSineWindow(0), ArgumentOutOfRangeException);
}

TEST(AacTables, PhaseSmoothingHoldsUnitVectorsOfTheWeightedPhaseSum) {
    const auto& table = PsPhaseSmoothing();
    for (int index = 0; index < 512; ++index) {
        const double re = table[static_cast<size_t>(index)];
        const double im = table[512 + static_cast<size_t>(index)];
        ASSERT_NEAR(re * re + im * im, 1.0, 1e-6) << index;
    }
    // All three phases 0: straight along the real axis.
    EXPECT_FLOAT_EQ(table[0], 1.0f);
    EXPECT_FLOAT_EQ(table[512], 0.0f);
    // p0 = 4, p1 = 4, p2 = 0: -0.25 - 0.5 + 1 = 0.25 on the real axis.
    EXPECT_FLOAT_EQ(table[4 * 64 + 4 * 8 + 0], 1.0f);
    // p2 = 2 (pi/2), the others 0: 0.75 + 1i.
    EXPECT_FLOAT_EQ(table[2], 0.6f);
    EXPECT_FLOAT_EQ(table[512 + 2], 0.8f);
}

TEST(AacTables, FilterBankRotationHoldsTwiceTheCosineThenTheSine) {
    const auto& table = FilterBankRotation();
    for (int i = 0; i < 32; ++i) {
        const double theta = -3.0 * std::numbers::pi * (2 * i + 1) / 256.0;
        EXPECT_FLOAT_EQ(table[static_cast<size_t>(i)], static_cast<float>(2 * std::cos(theta))) << i;
        EXPECT_FLOAT_EQ(table[32 + static_cast<size_t>(i)], static_cast<float>(2 * std::sin(theta))) << i;
    }
    EXPECT_LT(table[32], 0.0f);  // the angles are negative
}

}  // namespace

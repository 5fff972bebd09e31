// ColorTransform::ConcatenateChain: the display list's 8.8 fixed-point fold with 16-bit
// wrap-around, against the plain floating-point product.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/core/ColorTransform.h"

namespace {

ColorTransform Uniform(float multiplier, float offset)
{
    return ColorTransform{multiplier, multiplier, multiplier, multiplier, offset, offset, offset, offset};
}

void ExpectUniform(const ColorTransform& t, float multiplier, float offset)
{
    for (float m : {t.redMultiplier, t.greenMultiplier, t.blueMultiplier, t.alphaMultiplier}) EXPECT_EQ(m, multiplier);
    for (float o : {t.redOffset, t.greenOffset, t.blueOffset, t.alphaOffset}) EXPECT_EQ(o, offset);
}

TEST(ColorTransformChain, FoldsInFixedPointInnermostFirst)
{
    struct Case {
        const char* what;
        std::vector<ColorTransform> chain;
        float multiplier, offset;
    };
    const Case cases[] = {
        {"empty chain", {}, 1.0f, 0.0f},
        {"identities", {ColorTransform{}, ColorTransform{}, ColorTransform{}}, 1.0f, 0.0f},
        {"half, offset 127.5 rounds to even", {Uniform(0.5f, 0.5f)}, 0.5f, 128.0f / 255.0f},
        {"two halves", {Uniform(0.5f, 0), Uniform(0.5f, 0)}, 0.25f, 0.0f},
        {"0.999 truncates", {Uniform(0.999f, 0)}, 255.0f / 256.0f, 0.0f},
        {"0.999 twice", {Uniform(0.999f, 0), Uniform(0.999f, 0)}, 254.0f / 256.0f, 0.0f},
        {"inner offset under an outer half", {Uniform(1, 1), Uniform(0.5f, 0)}, 0.5f, 127.0f / 255.0f},
        {"outer offset is not scaled", {Uniform(0.5f, 0), Uniform(1, 1)}, 0.5f, 1.0f},
        {"200 wraps in 16 bits", {Uniform(200, 0)}, -56.0f, 0.0f},
        {"negative offsets floor down", {Uniform(1, -1), Uniform(0.5f, 0)}, 0.5f, -128.0f / 255.0f},
        {"offset 1.5 rounds to even 382", {Uniform(1, 1.5f)}, 1.0f, 382.0f / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectUniform(ColorTransform::ConcatenateChain(c.chain), c.multiplier, c.offset);
    }
}

TEST(ColorTransformChain, ChannelsFoldIndependently)
{
    const ColorTransform inner{0.5f, 1.0f, 2.0f, 0.25f, 0.0f, 10.0f / 255, -20.0f / 255, 1.0f};
    const ColorTransform outer{2.0f, 0.5f, 0.5f, 1.0f, 1.0f / 255, 0.0f, 0.0f, -1.0f};
    const ColorTransform both[] = {inner, outer};
    const ColorTransform r = ColorTransform::ConcatenateChain(both);
    EXPECT_EQ(r.redMultiplier, 1.0f);
    EXPECT_EQ(r.greenMultiplier, 0.5f);
    EXPECT_EQ(r.blueMultiplier, 1.0f);
    EXPECT_EQ(r.alphaMultiplier, 0.25f);
    EXPECT_EQ(r.redOffset, 1.0f / 255);
    EXPECT_EQ(r.greenOffset, 5.0f / 255);
    EXPECT_EQ(r.blueOffset, -10.0f / 255);
    EXPECT_EQ(r.alphaOffset, 0.0f);
}

TEST(ColorTransformChain, OffsetsWrapInSixteenBits)
{
    // 200 x 255 = 51000 does not fit a signed 16-bit offset: 51000 - 65536.
    const ColorTransform one[] = {Uniform(1, 200)};
    ExpectUniform(ColorTransform::ConcatenateChain(one), 1.0f, -14536.0f / 255.0f);
}

TEST(ColorTransformChain, DiffersFromTheFloatingPointProductWhereScriptsCanSeeIt)
{
    const ColorTransform inner = Uniform(0.999f, 0), outer = Uniform(0.999f, 0);
    const ColorTransform chain[] = {inner, outer};
    const ColorTransform fixed = ColorTransform::ConcatenateChain(chain);
    const ColorTransform floating = ColorTransform::Concatenate(outer, inner);
    EXPECT_NE(fixed.redMultiplier, floating.redMultiplier);
    EXPECT_NEAR(fixed.redMultiplier, floating.redMultiplier, 0.01f);
}

TEST(ColorTransformChain, NonFiniteFactorsGiveDefinedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf, 1e30f, -1e30f}) {
        const ColorTransform one[] = {Uniform(bad, bad), Uniform(bad, bad)};
        const ColorTransform r = ColorTransform::ConcatenateChain(one);
        for (float v : {r.redMultiplier, r.alphaMultiplier, r.redOffset, r.alphaOffset}) EXPECT_TRUE(std::isfinite(v)) << bad;
    }
    const ColorTransform nanOnly[] = {Uniform(nan, nan)};
    ExpectUniform(ColorTransform::ConcatenateChain(nanOnly), 0.0f, 0.0f);  // NaN counts as 0
}

}  // namespace

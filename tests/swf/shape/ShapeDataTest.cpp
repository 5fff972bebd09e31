// Operations of the decoded shape and the gradient ramp.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "avm1/SwfTriangleBatch.h"
#include "display/SwfShapeHitIndex.h"
#include "swf/shape/SwfShapeData.h"
#include "tests/swf/shape/ShapeTestSupport.h"

using namespace ShapeTest;

namespace {

std::shared_ptr<SwfLineStyle> LineOfWidth(int32_t width) {
    auto l = std::make_shared<SwfLineStyle>();
    l->width = width;
    return l;
}

SwfShapeEdge WithLine(SwfShapeEdge e, int32_t line) {
    e.lineStyle = line;
    return e;
}

using Ramp = std::vector<std::array<uint8_t, 4>>;

Ramp BuildRamp(const SwfGradient& g, int count = 256) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4 + 4, 0xCD);
    g.BuildRamp(bytes.data(), count);
    EXPECT_EQ(bytes[static_cast<size_t>(count) * 4], 0xCD) << "wrote past the entries asked for";
    Ramp ramp(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) ramp[i][k] = bytes[static_cast<size_t>(i) * 4 + k];
    return ramp;
}

std::array<uint8_t, 4> Rgba4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a};
}

}  // namespace

TEST(ShapeData, ClearEmptiesEveryMember) {
    SwfShapeData shape;
    shape.triangleBatches.push_back(std::make_shared<SwfTriangleBatch>());
    shape.characterId = 9;
    shape.pendingDecode = [](SwfShapeData&) {};
    shape.usesNonZeroWinding = shape.usesNonScalingStrokes = shape.usesScalingStrokes = true;
    shape.fillStyles.push_back(std::make_shared<SwfFillStyle>());
    shape.lineStyles.push_back(std::make_shared<SwfLineStyle>());
    shape.edges.push_back(SwfShapeEdge{});
    shape.hitIndex = std::make_shared<SwfShapeHitIndex>();
    shape.bounds = SwfRect{1, 2, 3, 4};
    shape.edgeBounds = SwfRect{5, 6, 7, 8};

    shape.Clear();
    EXPECT_TRUE(shape.triangleBatches.empty());
    EXPECT_EQ(shape.characterId, 0);
    EXPECT_FALSE(shape.pendingDecode);
    EXPECT_FALSE(shape.usesNonZeroWinding);
    EXPECT_FALSE(shape.usesNonScalingStrokes);
    EXPECT_FALSE(shape.usesScalingStrokes);
    EXPECT_TRUE(shape.fillStyles.empty());
    EXPECT_TRUE(shape.lineStyles.empty());
    EXPECT_TRUE(shape.edges.empty());
    EXPECT_EQ(shape.hitIndex, nullptr);
    EXPECT_EQ(shape.bounds, SwfRect{});
    EXPECT_EQ(shape.edgeBounds, SwfRect{});
}

TEST(ShapeData, EnsureDecodedRunsThePendingRebuildOnceWithTheSlotAlreadyEmpty) {
    SwfShapeData shape;
    int runs = 0;
    bool slotEmptyWhileRunning = false;
    shape.pendingDecode = [&](SwfShapeData& s) {
        ++runs;
        slotEmptyWhileRunning = !s.pendingDecode;
        s.edges.push_back(Straight(0, 0, 1, 1, -1, -1, -1, 0));
    };
    shape.EnsureDecoded();
    shape.EnsureDecoded();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(slotEmptyWhileRunning);
    EXPECT_EQ(shape.edges.size(), 1u);
}

TEST(ShapeData, EdgeBoundsTakeEndPointsCurveControlsAndBatchVerticesRoundedToEven) {
    SwfShapeData shape;
    EXPECT_EQ(shape.ComputeEdgeBounds(), SwfShapeData::EmptyBounds);

    shape.edges.push_back(Straight(2.5f, -2.5f, 10.0f, 4.0f, -1, -1, -1, 0));  // ties go to even: 2, -2
    // A straight edge's control point never counts, even where it was set oddly.
    SwfShapeEdge odd = Straight(3, 3, 4, 4, -1, -1, -1, 0);
    odd.controlX = 1000;
    shape.edges.push_back(odd);
    shape.edges.push_back(Curve(10, 4, 3.5f, 40.5f, 6, 5, -1, -1, -1, 0));  // 3.5 -> 4, 40.5 -> 40
    EXPECT_EQ(shape.ComputeEdgeBounds(), (SwfRect{2, 10, -2, 40}));

    auto batch = std::make_shared<SwfTriangleBatch>();
    batch->vertices = {{-7.4f, 0}, {0, 99.6f}};
    shape.triangleBatches.push_back(batch);
    EXPECT_EQ(shape.ComputeEdgeBounds(), (SwfRect{-7, 10, -2, 100}));
}

TEST(ShapeData, TightBoundsUseACurvesExtremeInsteadOfItsControlPoint) {
    struct Case {
        const char* name;
        SwfShapeEdge curve;
        SwfRect withControls;
        SwfRect tight;
    };
    const Case cases[] = {
        // y: 0, 20, 0 peaks at t = 0.5 with 10; x is linear (d = 0) and adds its start.
        {"symmetric arch", Curve(0, 0, 10, 20, 20, 0, -1, -1, -1, 0), {0, 20, 0, 20}, {0, 20, 0, 10}},
        // y: 0, -30, 10: d = 70, t = 3/7, extreme -90/7 = -12.857 -> -13.
        {"lopsided dip", Curve(0, 0, 5, -30, 10, 10, -1, -1, -1, 0), {0, 10, -30, 10}, {0, 10, -13, 10}},
        // y: 0, 10, 30: t = -1 lies outside, so the start value stands in.
        {"monotone", Curve(0, 0, 10, 10, 20, 30, -1, -1, -1, 0), {0, 20, 0, 30}, {0, 20, 0, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfShapeData shape;
        shape.edges.push_back(c.curve);
        EXPECT_EQ(shape.ComputeTightEdgeBounds(true), c.withControls);
        EXPECT_EQ(shape.ComputeTightEdgeBounds(true), shape.ComputeEdgeBounds());
        EXPECT_EQ(shape.ComputeTightEdgeBounds(false), c.tight);
    }
}

TEST(ShapeData, StrokeBoundsWidenByTheLineMarginOfStrokedEdgesOnly) {
    SwfShapeData shape;
    shape.lineStyles = {LineOfWidth(40), LineOfWidth(1), LineOfWidth(0)};
    shape.edges.push_back(WithLine(Straight(100, 100, 200, 100, -1, -1, -1, 0), 0));
    shape.edges.push_back(WithLine(Straight(-500, -500, -400, -400, -1, -1, -1, 0), 1));  // 1 / 2 = 0: skipped
    shape.edges.push_back(WithLine(Straight(900, 900, 901, 901, -1, -1, -1, 0), 2));      // width 0
    shape.edges.push_back(WithLine(Straight(-900, 0, -800, 0, -1, -1, -1, 0), 3));        // no such style
    shape.edges.push_back(Straight(0, 9000, 0, 9001, -1, -1, -1, 0));                     // not stroked
    shape.edges.push_back(WithLine(Curve(100, 100, 150, 300, 200, 100, -1, -1, -1, 0), 0));

    const SwfRect start = SwfShapeData::EmptyBounds;
    EXPECT_EQ(shape.ComputeStrokeBounds(start, false, true), (SwfRect{80, 220, 80, 320}));
    // Full width, the width-1 edge now has a margin of 1 and counts too.
    EXPECT_EQ(shape.ComputeStrokeBounds(start, true, true), (SwfRect{-501, 240, -501, 340}));
    // Without controls the curve adds its peak, y = 200.
    EXPECT_EQ(shape.ComputeStrokeBounds(start, false, false), (SwfRect{80, 220, 80, 220}));
    // The start rectangle is kept and widened.
    EXPECT_EQ(shape.ComputeStrokeBounds(SwfRect{0, 1000, 0, 10}, false, true), (SwfRect{0, 1000, 0, 320}));
}

TEST(ShapeData, AFillsOwnWindingRuleWinsOverTheShapes) {
    struct Case {
        bool hasRule, fillNonZero, haveShape, shapeNonZero, expected;
    };
    const Case cases[] = {
        {true, true, false, false, true}, {true, false, true, true, false},  {false, true, true, false, false},
        {false, false, true, true, true}, {false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SwfFillStyle fill;
        fill.hasWindingRule = c.hasRule;
        fill.nonZeroWinding = c.fillNonZero;
        SwfShapeData shape;
        shape.usesNonZeroWinding = c.shapeNonZero;
        EXPECT_EQ(fill.UsesNonZeroRule(c.haveShape ? &shape : nullptr), c.expected)
            << c.hasRule << c.fillNonZero << c.haveShape << c.shapeNonZero;
    }
}

TEST(ShapeData, RoundingTwipsSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(SwfRoundTwips(1e12), 2147483647);
    EXPECT_EQ(SwfRoundTwips(-1e12), -2147483647 - 1);
    EXPECT_EQ(SwfRoundTwips(2147483646.4), 2147483646);
    EXPECT_EQ(SwfRoundTwips(-0.5), 0);
    EXPECT_EQ(SwfRoundTwips(1.5), 2);
}

TEST(GradientRamp, AGradientWithoutStopsIsOpaqueBlack) {
    const Ramp ramp = BuildRamp(SwfGradient{});
    for (const auto& e : ramp) ASSERT_EQ(e, Rgba4(0, 0, 0, 255));
}

TEST(GradientRamp, EntriesBeforeTheFirstStopAndAfterTheLastRepeatTheirColours) {
    SwfGradient g;
    g.records = {{64, Rgba(255, 0, 0, 255)}, {192, Rgba(0, 0, 255, 100)}};
    const Ramp ramp = BuildRamp(g);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(ramp[i], Rgba4(255, 0, 0, 255)) << i;
    // Halfway: (255 * 64 + 0 * 64) / 128 = 127 for red, (0 + 255 * 64) / 128 = 127 for blue.
    EXPECT_EQ(ramp[128], Rgba4(127, 0, 127, 177));
    // One step past the first stop: (0 * 1 + 255 * 127) / 128 = 253; alpha (100 + 255 * 127) / 128 = 253.
    EXPECT_EQ(ramp[65], Rgba4(253, 0, 1, 253));
    for (int i = 192; i < 256; ++i) EXPECT_EQ(ramp[i], Rgba4(0, 0, 255, 100)) << i;
}

TEST(GradientRamp, ABlackToWhiteRampIsTheIdentity) {
    SwfGradient g;
    g.records = {{0, Rgba(0, 0, 0, 0)}, {255, Rgba(255, 255, 255, 255)}};
    const Ramp ramp = BuildRamp(g);
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        ASSERT_EQ(ramp[i], Rgba4(v, v, v, v)) << i;
    }
}

TEST(GradientRamp, AStopBelowTheEntryReachedRepeatsThePreviousColourForOneEntry) {
    SwfGradient g;
    g.records = {{100, Rgba(10, 0, 0, 255)}, {50, Rgba(0, 0, 0, 255)}, {200, Rgba(200, 0, 0, 255)}};
    const Ramp ramp = BuildRamp(g);
    EXPECT_EQ(ramp[100][0], 10);
    EXPECT_EQ(ramp[101][0], 10);  // stop 1 (ratio 50) lies behind: stop 0's colour once
    // Then stop 2 interpolates from stop 1 at ratio 50: (200 * 75 + 0 * 75) / 150 at entry 125.
    EXPECT_EQ(ramp[125][0], 100);
    EXPECT_EQ(ramp[102][0], (200 * 52) / 150);
    EXPECT_EQ(ramp[255][0], 200);
}

TEST(GradientRamp, ShortRampsStopAtTheCountAskedFor) {
    SwfGradient g;
    g.records = {{20, Rgba(1, 2, 3, 4)}, {255, Rgba(9, 9, 9, 9)}};
    const Ramp ramp = BuildRamp(g, 10);
    for (const auto& e : ramp) EXPECT_EQ(e, Rgba4(1, 2, 3, 4));
    std::vector<uint8_t> untouched(8, 0xCD);
    g.BuildRamp(untouched.data(), 0);
    g.BuildRamp(untouched.data(), -3);
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xCD));
}

TEST(GradientRamp, LinearRgbInterpolatesInLinearLightAndLeavesAlphaAlone) {
    SwfGradient g;
    g.interpolationMode = 1;
    g.records = {{0, Rgba(0, 0, 0, 0)}, {255, Rgba(255, 255, 255, 255)}};
    const Ramp ramp = BuildRamp(g);
    EXPECT_EQ(ramp[0], Rgba4(0, 0, 0, 0));
    // 128 in linear light is 1.055 * (128/255)^(1/2.4) - 0.055 = 0.7357 of full in sRGB: 187.
    EXPECT_EQ(ramp[128], Rgba4(187, 187, 187, 128));
    EXPECT_EQ(ramp[255], Rgba4(255, 255, 255, 255));

    // Other modes interpolate the stored values.
    g.interpolationMode = 2;
    EXPECT_EQ(BuildRamp(g)[128], Rgba4(128, 128, 128, 128));
}

TEST(GradientRamp, SrgbTablesKeepBlackAndWhiteAndFollowTheTransferCurves) {
    const SrgbTables& t = SrgbTables::Get();
    EXPECT_EQ(&t, &SrgbTables::Get());
    EXPECT_EQ(t.srgbToLinear[0], 0);
    EXPECT_EQ(t.linearToSrgb[0], 0);
    EXPECT_EQ(t.srgbToLinear[255], 255);
    EXPECT_EQ(t.linearToSrgb[255], 255);
    // ((128/255 + 0.055) / 1.055)^2.4 = 0.2158 -> 55; 10/255 is on the linear segment -> 0.
    EXPECT_EQ(t.srgbToLinear[128], 55);
    EXPECT_EQ(t.srgbToLinear[10], 0);
    // 1/255 is on the linear segment: 12.92 -> 12; 64: 0.5371 -> 137.
    EXPECT_EQ(t.linearToSrgb[1], 12);
    EXPECT_EQ(t.linearToSrgb[64], 137);
    for (int i = 1; i < 256; ++i) {
        ASSERT_GE(t.srgbToLinear[i], t.srgbToLinear[i - 1]) << i;
        ASSERT_GE(t.linearToSrgb[i], t.linearToSrgb[i - 1]) << i;
    }
}

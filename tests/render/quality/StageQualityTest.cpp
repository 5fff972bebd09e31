#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/renderer/GradientSpans.h"
#include "render/renderer/StageQuality.h"

namespace {

using namespace Rendering;

TEST(StageQuality, QualityTextsAskForTheirSampleCountsExactly)
{
    struct Case {
        const char16_t* text;
        int32_t samples;
    } cases[] = {
        {u"LOW", 1},   {u"MEDIUM", 2},    {u"HIGH", 4},        {u"BEST", 4},       {u"best", 4},      {u"low", 4},
        {u"8X8", 8},   {u"16X16", 8},     {u"8X8LINEAR", 4},   {u"16X16LINEAR", 4}, {u"", 4},         {u" LOW", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(SampleCountForQuality(c.text), c.samples);
}

TEST(StageQuality, RequestsReachALevelThatHalvesDownToTheDeviceMaximum)
{
    struct Case {
        int32_t requested, maximum, samples;
    } cases[] = {
        {1, 8, 1}, {-5, 8, 1}, {2, 8, 2}, {3, 8, 2}, {4, 8, 4}, {7, 8, 4}, {8, 8, 8}, {64, 8, 8},
        {8, 4, 4}, {5, 4, 4}, {3, 4, 2}, {2, 4, 2}, {8, 0, 1}, {2, 0, 1}, {4, 1, 1}, {8, 6, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampMsaaSamplesTo(c.requested, c.maximum), c.samples) << c.requested << " on " << c.maximum;
}

int gQueries = 0;
int32_t MaximumFour()
{
    ++gQueries;
    return 4;
}
int32_t NoDeviceYet()
{
    ++gQueries;
    return -1;
}

TEST(StageQuality, TheDeviceIsAskedOncePerLevelAndNotBeforeItExists)
{
    gQueries = 0;
    SetMaxSamplesQuery(&NoDeviceYet);
    EXPECT_EQ(ClampMsaaSamples(8), 1);
    EXPECT_EQ(ClampMsaaSamples(8), 1);
    EXPECT_EQ(gQueries, 2) << "an answer before the device exists is not kept";

    gQueries = 0;
    SetMaxSamplesQuery(&MaximumFour);
    EXPECT_EQ(ClampMsaaSamples(16), 4);
    EXPECT_EQ(ClampMsaaSamples(8), 4);
    EXPECT_EQ(ClampMsaaSamples(5), 4);
    EXPECT_EQ(ClampMsaaSamples(3), 2);
    EXPECT_EQ(ClampMsaaSamples(1), 1);
    EXPECT_EQ(gQueries, 3) << "levels 8, 4 and 2 once each";
    SetMaxSamplesQuery(nullptr);
}

// A ramp whose entry i is (i, 255 - i, 7) with an alpha byte the output ignores.
GradientSpanFiller Filler(int32_t kind, int32_t spread)
{
    GradientSpanFiller filler;
    for (uint32_t i = 0; i < 256; ++i) filler.ramp[i] = i | (255 - i) << 8 | 7u << 16 | 0x10u << 24;
    filler.kind = kind;
    filler.spread = spread;
    return filler;
}

std::vector<uint8_t> Span(const GradientSpanFiller& filler, int32_t y, int32_t x0, int32_t x1)
{
    std::vector<uint8_t> out(static_cast<size_t>(std::max(0, x1 - x0)) * 4, 0xAB);
    filler.GradientSpan(y, x0, x1, out.data());
    return out;
}

TEST(GradientSpans, LinearGradientsSpreadByPadReflectAndRepeat)
{
    // u runs from 0 at x = 0 to 1 at x = 256: one ramp entry per pixel.
    struct Case {
        int32_t spread;
        int32_t x;
        uint8_t entry;
    } cases[] = {
        {0, -20, 0}, {0, 0, 0}, {0, 100, 100}, {0, 255, 255}, {0, 400, 255},
        {1, 300, 212},  // t = 300/256 reflects to 2 - 1.171875 = 0.828125: entry 212
        {2, 300, 44},   // t wraps to 0.171875: entry 44
        {7, 300, 44},   // any other spread repeats
    };
    for (const Case& c : cases) {
        GradientSpanFiller filler = Filler(0, c.spread);
        filler.ux = 1.0 / 256;
        const std::vector<uint8_t> pixel = Span(filler, 0, c.x, c.x + 1);
        EXPECT_EQ(pixel[0], c.entry) << "spread " << c.spread << " x " << c.x;
        EXPECT_EQ(pixel[1], 255 - c.entry);
        EXPECT_EQ(pixel[2], 7);
        EXPECT_EQ(pixel[3], 255) << "always opaque";
    }
}

TEST(GradientSpans, RadialAndFocalGradientsMeasureFromTheCentreOrTheFocus)
{
    // One gradient square of 256 pixels: u = x / 256, v = y / 256; centre at (128, 128).
    GradientSpanFiller radial = Filler(1, 0);
    radial.ux = radial.vy = 1.0 / 256;
    EXPECT_EQ(Span(radial, 128, 128, 129)[0], 0) << "the centre";
    EXPECT_EQ(Span(radial, 128, 192, 193)[0], 128) << "halfway to the edge";
    EXPECT_EQ(Span(radial, 0, 0, 1)[0], 255) << "the corner pads";

    GradientSpanFiller focal = Filler(2, 0);
    focal.ux = focal.vy = 1.0 / 256;
    focal.focal = 0.5;  // the focus sits at U = 0.5: x = 192
    EXPECT_EQ(Span(focal, 128, 192, 193)[0], 0) << "the focal point takes the first entry";
    // On the line through the focus, t runs from the focus (0) to the circle (1).
    const uint8_t towardsNear = Span(focal, 128, 224, 225)[0];  // U = 0.75: t = 0.25 / 0.5
    EXPECT_EQ(towardsNear, 128);

    GradientSpanFiller limited = focal;
    limited.focal = 1.0;
    GradientSpanFiller atLimit = focal;
    atLimit.focal = 0.98;
    EXPECT_EQ(Span(limited, 100, 10, 250), Span(atLimit, 100, 10, 250)) << "a ratio of 1 acts as 0.98";
}

TEST(GradientSpans, EmptySpansWriteNothingAndBadCoordinatesTakeEntryZero)
{
    GradientSpanFiller filler = Filler(0, 0);
    std::vector<uint8_t> out(8, 0xAB);
    filler.GradientSpan(0, 5, 5, out.data());
    filler.GradientSpan(0, 6, 2, out.data());
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0xAB));

    filler.ux = std::nan("");
    EXPECT_EQ(Span(filler, 0, 3, 4)[0], 0);
}

}  // namespace

// Filters drawn by the display renderer on a real GL context, compared with the
// processor filters of bitmap surfaces on the same picture: both must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfBitReader.h"
#include "tests/support/render/RendererScene.h"
#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/PlaceWriter.h"

namespace {

using namespace RenderScene;

constexpr int32_t kChainWidth = 40;
constexpr int32_t kChainHeight = 20;

std::shared_ptr<DisplayFilter> WrapFilter(std::shared_ptr<SwfFilter> filter)
{
    auto entry = std::make_shared<DisplayFilter>();
    entry->filter = std::move(filter);
    return entry;
}

std::shared_ptr<SwfFilter> ChainFilter(uint8_t kind)
{
    auto filter = std::make_shared<SwfFilter>();
    filter->filterId = kind;
    return filter;
}

// Stored words of a surface run bottom-up; the picture runs top-down.
std::shared_ptr<SwfBitmapSurface> SurfaceOf(const Picture& picture)
{
    std::vector<uint32_t> stored(picture.pixels.size());
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            const Color32 c = picture.Pixel(x, y);
            stored[static_cast<size_t>((picture.height - 1 - y) * picture.width + x)] =
                Rgba(c.r, c.g, c.b, c.a);
        }
    return SwfBitmapSurface::FromPixels(picture.width, picture.height, stored, true);
}

class FilterChainReadback : public RendererScene {
protected:
    // Four opaque quadrants over the whole target, in a clip that carries the filters.
    MovieClip* Quadrants()
    {
        MovieClip* clip = MakeClip();
        clip->PlaceChildAtDepth(SolidRect(0, 0, 20, 10, Rgba(255, 0, 0)), 1);
        clip->PlaceChildAtDepth(SolidRect(20, 0, 20, 10, Rgba(0, 0, 255)), 2);
        clip->PlaceChildAtDepth(SolidRect(0, 10, 20, 10, Rgba(0, 200, 40)), 3);
        clip->PlaceChildAtDepth(SolidRect(20, 10, 20, 10, Rgba(250, 250, 250)), 4);
        return clip;
    }

    Picture Render(DisplayObject* object, Rendering::SwfRendererBase* renderer = nullptr, uint32_t clear = 0)
    {
        MovieClip* root = MakeClip();
        root->PlaceChildAtDepth(object, 1);
        return RenderToTarget(renderer != nullptr ? *renderer : Avm1(), root, Matrix4x4::Identity(),
                              ColorTransform{}, kChainWidth, kChainHeight, clear);
    }

    // The filtered picture against the processor's answer on the unfiltered one, away
    // from the target's edges where the two treat the outside differently.
    static void ExpectSameInside(const Picture& gpu, SwfBitmapSurface& cpu, int32_t margin, int tolerance)
    {
        const std::vector<uint32_t> expected = cpu.GetPremultipliedPixels();
        ASSERT_EQ(expected.size(), gpu.pixels.size());
        int mismatches = 0;
        for (int32_t y = margin; y < gpu.height - margin; ++y)
            for (int32_t x = margin; x < gpu.width - margin; ++x) {
                const Color32 want = ToColor32(expected[static_cast<size_t>(y * gpu.width + x)]);
                const Color32 got = gpu.Pixel(x, y);
                const bool close = std::abs(want.r - got.r) <= tolerance && std::abs(want.g - got.g) <= tolerance &&
                                   std::abs(want.b - got.b) <= tolerance && std::abs(want.a - got.a) <= tolerance;
                if (!close && ++mismatches <= 5)
                    ADD_FAILURE() << "at " << x << "," << y << " gpu " << int(got.r) << " " << int(got.g) << " "
                                  << int(got.b) << " " << int(got.a) << " cpu " << int(want.r) << " "
                                  << int(want.g) << " " << int(want.b) << " " << int(want.a);
            }
        EXPECT_EQ(mismatches, 0);
    }
};

TEST_F(FilterChainReadback, ColorMatrixAgreesWithTheProcessorFilter)
{
    MovieClip* clip = Quadrants();
    const Picture plain = Render(clip);
    ASSERT_FALSE(plain.pixels.empty());

    // Red and blue swapped, green halved with an offset, alpha kept.
    const std::vector<float> values = {0, 0, 1, 0, 0,  0, 0.5f, 0, 0, 30,  1, 0, 0, 0, 0,  0, 0, 0, 1, 0};
    auto filter = ChainFilter(SwfFilter::ColorMatrix);
    filter->matrix = values;
    clip->filters = {WrapFilter(filter)};
    const Picture filtered = Render(clip);

    auto cpu = SurfaceOf(plain);
    cpu->ApplyColorMatrix(cpu, {0, 0, kChainWidth, kChainHeight}, {0, 0}, values);
    ExpectSameInside(filtered, *cpu, 0, 1);
    // The swap is visible: the red quadrant is blue now.
    ExpectPixel(filtered, 5, 5, Rgba(0, 30, 255));
}

TEST_F(FilterChainReadback, ConvolutionAgreesWithTheProcessorFilter)
{
    MovieClip* clip = Quadrants();
    const Picture plain = Render(clip);
    ASSERT_FALSE(plain.pixels.empty());

    const std::vector<float> kernel = {0, 1, 0, 1, 2, 1, 0, 1, 0};
    auto filter = ChainFilter(SwfFilter::Convolution);
    filter->matrixX = 3;
    filter->matrixY = 3;
    filter->matrix = kernel;
    filter->divisor = 6;
    filter->bias = 0;
    filter->clamp = true;
    filter->preserveAlpha = false;
    clip->filters = {WrapFilter(filter)};
    const Picture filtered = Render(clip);

    auto cpu = SurfaceOf(plain);
    cpu->ApplyConvolution(cpu, {0, 0, kChainWidth, kChainHeight}, {0, 0}, kernel, 3, 3, 6, 0, false, true);
    ExpectSameInside(filtered, *cpu, 1, 1);
    // At the red/blue seam both colours mix.
    const Color32 seam = filtered.Pixel(19, 5);
    EXPECT_GT(seam.b, 30);
    EXPECT_GT(seam.r, 150);
}

TEST_F(FilterChainReadback, BoxBlurAgreesWithTheProcessorBlurOfTheSameRadius)
{
    MovieClip* clip = Quadrants();
    const Picture plain = Render(clip);
    ASSERT_FALSE(plain.pixels.empty());

    // Five pixels wide: the centre and two whole pixels each side, on both sides.
    auto filter = ChainFilter(SwfFilter::Blur);
    filter->blurX = 5;
    filter->blurY = 5;
    filter->passes = 1;
    clip->filters = {WrapFilter(filter)};
    const Picture filtered = Render(clip);

    auto cpu = SurfaceOf(plain);
    cpu->ApplyBlur(cpu, {0, 0, kChainWidth, kChainHeight}, {0, 0}, 5, 5, 1);
    ExpectSameInside(filtered, *cpu, 2, 1);
    EXPECT_NE(filtered.Pixel(19, 5).b, 0);
}

TEST_F(FilterChainReadback, DropShadowFallsAtItsDistanceAndKnockoutHidesTheObject)
{
    ShapeObject* square = SolidRect(10, 5, 10, 10, Rgba(255, 0, 0));
    auto shadow = ChainFilter(SwfFilter::DropShadow);
    shadow->color = {0, 0, 255, 255};
    shadow->blurX = 1;
    shadow->blurY = 1;
    shadow->distance = 4;
    shadow->angle = 0;
    shadow->strength = 1;
    shadow->passes = 1;
    square->filters = {WrapFilter(shadow)};
    const Picture picture = Render(square, nullptr, Rgba(255, 255, 255));
    ASSERT_FALSE(picture.pixels.empty());
    // Object on top, shadow 4 pixels to the right of it, background beyond.
    ExpectPixel(picture, 15, 10, Rgba(255, 0, 0));
    ExpectPixel(picture, 22, 10, Rgba(0, 0, 255));
    ExpectPixel(picture, 25, 10, Rgba(255, 255, 255));
    ExpectPixel(picture, 8, 10, Rgba(255, 255, 255));

    shadow->knockout = true;
    const Picture knocked = Render(square, nullptr, Rgba(255, 255, 255));
    ExpectPixel(knocked, 15, 10, Rgba(255, 255, 255));
    ExpectPixel(knocked, 22, 10, Rgba(0, 0, 255));
}

TEST_F(FilterChainReadback, InnerGlowColoursOnlyTheObjectsEdge)
{
    ShapeObject* square = SolidRect(10, 0, 20, 20, Rgba(255, 0, 0));
    auto glow = ChainFilter(SwfFilter::Glow);
    glow->color = {0, 255, 0, 255};
    glow->blurX = 5;
    glow->blurY = 5;
    glow->strength = 2;
    glow->passes = 1;
    glow->inner = true;
    square->filters = {WrapFilter(glow)};
    const Picture picture = Render(square, nullptr, Rgba(255, 255, 255));
    ASSERT_FALSE(picture.pixels.empty());
    const Color32 edge = picture.Pixel(10, 10);
    EXPECT_GT(edge.g, 100) << "the inner edge is green";
    ExpectPixel(picture, 20, 10, Rgba(255, 0, 0));
    ExpectPixel(picture, 5, 10, Rgba(255, 255, 255));
}

TEST_F(FilterChainReadback, AColourTransformOverAFilteredImageKeepsClearPixelsClear)
{
    ShapeObject* square = SolidRect(10, 5, 10, 10, Rgba(255, 0, 0));
    auto blur = ChainFilter(SwfFilter::Blur);
    blur->blurX = 3;
    blur->blurY = 3;
    blur->passes = 1;
    square->filters = {WrapFilter(blur)};
    square->colorTransform.alphaOffset = 0.5f;
    square->colorTransform.greenOffset = 1.0f;
    const Picture picture = Render(square);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectPixel(picture, 15, 10, Rgba(255, 255, 0));
    // Inside the layer but outside the blurred object: the offset does not show.
    ExpectPixel(picture, 3, 10, Rgba(0, 0, 0, 0), 0);
}

TEST_F(FilterChainReadback, MalformedAndUnknownFiltersWarnOnceAndTheRestStillApply)
{
    SwfDiagnostics diagnostics;
    diagnostics.verbosity = 0;
    Rendering::Avm1SwfRenderer renderer(Lookup(), &diagnostics);
    ShapeObject* square = SolidRect(0, 0, 40, 20, Rgba(255, 0, 0));
    auto shortMatrix = ChainFilter(SwfFilter::ColorMatrix);
    shortMatrix->matrix.assign(19, 0.0f);
    auto unknown = ChainFilter(12);
    auto swap = ChainFilter(SwfFilter::ColorMatrix);
    swap->matrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    auto wide = ChainFilter(SwfFilter::Convolution);
    wide->matrixX = 33;
    wide->matrixY = 32;
    wide->matrix.assign(33 * 32, 1.0f);
    square->filters = {WrapFilter(shortMatrix), WrapFilter(unknown), WrapFilter(wide), WrapFilter(swap)};
    for (int pass = 0; pass < 2; ++pass) {
        const Picture picture = Render(square, &renderer);
        ASSERT_FALSE(picture.pixels.empty());
        ExpectPixel(picture, 20, 10, Rgba(0, 0, 255));
    }
    const std::string summary = diagnostics.BuildSummary();
    EXPECT_NE(summary.find("ColorMatrixFilter has fewer than 20 coefficients and was left unchanged."),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Unsupported FILTERLIST id 12 was left unchanged."), std::string::npos) << summary;
    EXPECT_NE(summary.find("ConvolutionFilter requires a valid non-empty kernel of at most 1024 cells"),
              std::string::npos)
        << summary;
}

}  // namespace

namespace {

class FilterResultCacheReadback : public RenderScene::RendererScene {
protected:
    Picture RenderWith(Stage* stage) { return RenderStage(Avm1(), stage, 40, 20, RenderScene::Rgba(0, 0, 0)); }
};

TEST_F(FilterResultCacheReadback, AFilteredObjectThatOnlyMovesByWholePixelsIsServedFromTheCache)
{
    using RenderScene::Rgba;
    Stage* stage = MakeStage(40, 20, Rgba(255, 255, 255));
    ShapeObject* square = SolidRect(0, 0, 10, 10, Rgba(255, 0, 0));
    square->SetMatrix(RenderScene::PlaceMatrix(5, 5));
    auto blur = ChainFilter(SwfFilter::Blur);
    blur->blurX = 4;
    blur->blurY = 4;
    blur->passes = 2;
    square->filters = {WrapFilter(blur)};
    stage->PlaceChildAtDepth(square, 1);

    const Picture first = RenderWith(stage);
    ASSERT_FALSE(first.pixels.empty());
    const int32_t drawnFirst = Avm1().GetDrawCount();
    EXPECT_EQ(Avm1().GetFilterCacheSize(), 1u);

    const Picture again = RenderWith(stage);
    EXPECT_LT(Avm1().GetDrawCount(), drawnFirst) << "no content or filter pass is drawn again";
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) ExpectPixel(again, x, y, first.Pixel(x, y), 1);

    square->SetMatrix(RenderScene::PlaceMatrix(15, 7));
    const Picture moved = RenderWith(stage);
    EXPECT_LT(Avm1().GetDrawCount(), drawnFirst);
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 30; ++x) ExpectPixel(moved, x + 10, y + 2, first.Pixel(x, y), 1);

    // A changed filter renders the layer again.
    blur->blurX = 8;
    RenderWith(stage);
    EXPECT_EQ(Avm1().GetDrawCount(), drawnFirst);

    // Not drawn in a pass: the entry and its pixels go at the end of that pass.
    square->SetVisible(false);
    RenderWith(stage);
    EXPECT_EQ(Avm1().GetFilterCacheSize(), 0u);
    EXPECT_EQ(Avm1().GetFilterCachedPixels(), 0);
}

}  // namespace

namespace {

// A filter list as a file stores it, read back and drawn.
DisplayFilterList ReadStoredFilters(const std::vector<TestSwf::Filter>& filters)
{
    TestSwf::BitWriter writer;
    TestSwf::WriteFilterList(writer, filters);
    const std::vector<uint8_t> bytes = writer.Take();
    SwfBitReader reader(bytes.data(), static_cast<int64_t>(bytes.size()));
    DisplayFilterList list;
    for (auto& filter : SwfFilterReader::ReadFilterList(reader)) list.push_back(WrapFilter(std::move(filter)));
    return list;
}

TEST_F(FilterChainReadback, AStoredBevelLightsTheEdgeFacingItsAngleWithTheFirstColour)
{
    TestSwf::Filter bevel;
    bevel.id = SwfFilter::Bevel;
    bevel.color = {255, 255, 255, 255};
    bevel.highlightColor = {0, 0, 0, 255};
    bevel.blurX = bevel.blurY = 2 << 16;
    bevel.angle = static_cast<int32_t>(0.785398 * 65536);
    bevel.distance = 3 << 16;
    bevel.strength = 1 << 8;
    bevel.passes = 1;
    bevel.inner = true;
    ShapeObject* square = SolidRect(8, 3, 24, 14, Rgba(128, 128, 128));
    square->filters = ReadStoredFilters({bevel});
    ASSERT_EQ(square->filters.size(), 1u);
    const Picture picture = Render(square, nullptr, Rgba(0, 0, 255));
    ASSERT_FALSE(picture.pixels.empty());
    const Color32 lit = picture.Pixel(9, 4);
    const Color32 shaded = picture.Pixel(30, 15);
    EXPECT_GT(lit.r, 180) << "the top-left inner edge takes the first colour";
    EXPECT_LT(shaded.r, 80) << "the bottom-right inner edge takes the second colour";
    ExpectPixel(picture, 20, 10, Rgba(128, 128, 128));
    ExpectPixel(picture, 2, 10, Rgba(0, 0, 255));
}

}  // namespace

// Blend modes drawn by the display renderer on a real GL context against the
// per-pixel formula of each mode, and the layer decisions that group content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;

constexpr int32_t kBlendWidth = 20;
constexpr int32_t kBlendHeight = 10;
constexpr Color32 kSource{200, 100, 50, 255};
constexpr Color32 kBelow{60, 180, 120, 255};

struct BlendCase {
    uint8_t mode;
    const char* name;
    std::function<int(int, int)> formula;  // (source, destination) -> result, per channel
};

int Overlay(int s, int d) { return d < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255; }

class BlendLayerReadback : public RendererScene {
protected:
    // The background fills the target; the blended square covers its left half.
    Picture RenderOver(DisplayObject* blended, uint32_t background = Rgba(kBelow.r, kBelow.g, kBelow.b))
    {
        MovieClip* root = MakeClip();
        root->PlaceChildAtDepth(SolidRect(0, 0, kBlendWidth, kBlendHeight, background), 1);
        root->PlaceChildAtDepth(blended, 2);
        return RenderToTarget(Avm1(), root, Matrix4x4::Identity(), ColorTransform{}, kBlendWidth, kBlendHeight,
                              Rgba(0, 0, 0));
    }
};

TEST_F(BlendLayerReadback, EachModeMatchesItsFormulaOverAnOpaqueBackground)
{
    const std::vector<BlendCase> cases = {
        {3, "Multiply", [](int s, int d) { return s * d / 255; }},
        {4, "Screen", [](int s, int d) { return s + d - s * d / 255; }},
        {5, "Lighten", [](int s, int d) { return std::max(s, d); }},
        {6, "Darken", [](int s, int d) { return std::min(s, d); }},
        {7, "Difference", [](int s, int d) { return std::abs(s - d); }},
        {8, "Add", [](int s, int d) { return std::min(255, s + d); }},
        {9, "Subtract", [](int s, int d) { return std::max(0, d - s); }},
        {10, "Invert", [](int, int d) { return 255 - d; }},
        {13, "Overlay", [](int s, int d) { return Overlay(s, d); }},
        {14, "HardLight", [](int s, int d) { return Overlay(d, s); }},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeObject* square = SolidRect(0, 0, 10, kBlendHeight, Rgba(kSource.r, kSource.g, kSource.b));
        square->blendMode = c.mode;
        const Picture picture = RenderOver(square);
        ASSERT_FALSE(picture.pixels.empty());
        const Color32 expected{static_cast<uint8_t>(c.formula(kSource.r, kBelow.r)),
                               static_cast<uint8_t>(c.formula(kSource.g, kBelow.g)),
                               static_cast<uint8_t>(c.formula(kSource.b, kBelow.b)), 255};
        ExpectPixel(picture, 5, 5, expected, 3);
        ExpectPixel(picture, 15, 5, kBelow, 1);
    }
}

TEST_F(BlendLayerReadback, AnAddGroupAddsItsOverlapOnceAndASingleChildDirectly)
{
    MovieClip* group = MakeClip();
    group->PlaceChildAtDepth(SolidRect(0, 0, 12, kBlendHeight, Rgba(40, 0, 0)), 1);
    group->PlaceChildAtDepth(SolidRect(6, 0, 12, kBlendHeight, Rgba(0, 40, 0)), 2);
    group->blendMode = 8;
    const Picture picture = RenderOver(group, Rgba(100, 100, 100));
    ASSERT_FALSE(picture.pixels.empty());
    ExpectPixel(picture, 2, 5, Rgba(140, 100, 100));
    // The overlap shows the upper child only, added once.
    ExpectPixel(picture, 9, 5, Rgba(100, 140, 100));
    ExpectPixel(picture, 19, 5, Rgba(100, 100, 100));
}

TEST_F(BlendLayerReadback, AlphaAndEraseActOnTheLayerOfTheirLayerParent)
{
    for (uint8_t mode : {uint8_t{11}, uint8_t{12}}) {
        SCOPED_TRACE(static_cast<int>(mode));
        MovieClip* parent = MakeClip();
        parent->blendMode = 2;
        parent->PlaceChildAtDepth(SolidRect(0, 0, kBlendWidth, kBlendHeight, Rgba(255, 0, 0)), 1);
        ShapeObject* cutter = SolidRect(0, 0, 10, kBlendHeight, Rgba(0, 0, 0));
        // An invisible object is skipped, so the Alpha cutter keeps a trace of alpha.
        cutter->colorTransform.alphaMultiplier = mode == 11 ? 0.01f : 1.0f;
        cutter->blendMode = mode;
        parent->PlaceChildAtDepth(cutter, 2);
        const Picture picture = RenderOver(parent, Rgba(255, 255, 255));
        ASSERT_FALSE(picture.pixels.empty());
        // Next to no alpha under an Alpha object and full cover under an Erase object clear the left half.
        ExpectPixel(picture, 5, 5, Rgba(255, 255, 255), 4);
        ExpectPixel(picture, 15, 5, Rgba(255, 0, 0));
    }
}

}  // namespace

namespace {

TEST_F(BlendLayerReadback, AFilteredObjectCompositesWithItsBlendModeThroughTheDestinationCopy)
{
    // The filter swaps red and blue; Darken then takes the smaller of each channel.
    auto swap = std::make_shared<SwfFilter>();
    swap->filterId = SwfFilter::ColorMatrix;
    swap->matrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    auto entry = std::make_shared<DisplayFilter>();
    entry->filter = swap;
    for (uint8_t mode : {uint8_t{6}, uint8_t{8}}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ShapeObject* square = SolidRect(0, 0, 10, kBlendHeight, Rgba(kSource.r, kSource.g, kSource.b));
        square->filters = {entry};
        square->blendMode = mode;
        const Picture picture = RenderOver(square);
        ASSERT_FALSE(picture.pixels.empty());
        const int r = kSource.b, g = kSource.g, b = kSource.r;
        const Color32 expected =
            mode == 6 ? Color32{static_cast<uint8_t>(std::min(r, int{kBelow.r})),
                                static_cast<uint8_t>(std::min(g, int{kBelow.g})),
                                static_cast<uint8_t>(std::min(b, int{kBelow.b})), 255}
                      : Color32{static_cast<uint8_t>(std::min(255, r + kBelow.r)),
                                static_cast<uint8_t>(std::min(255, g + kBelow.g)),
                                static_cast<uint8_t>(std::min(255, b + kBelow.b)), 255};
        ExpectPixel(picture, 5, 5, expected, 3);
        ExpectPixel(picture, 15, 5, kBelow, 1);
    }
}

}  // namespace

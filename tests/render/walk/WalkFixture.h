#pragma once
// What the walk tests share: a leaf that shows only its opaque background (so the
// walk can be watched without any leaf drawing of its own), containers, and checks of
// whole pictures against colours worked out here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "tests/support/render/RendererScene.h"

namespace WalkTest {

using RenderScene::Picture;
using RenderScene::Rgba;
using RenderScene::ToColor32;

// A leaf whose only picture is its opaque background over its bounds (pixels).
class Block : public DisplayObject {
public:
    Block(float x, float y, float width, float height, uint32_t rgba)
    {
        bounds = {static_cast<int32_t>(x * 20), static_cast<int32_t>((x + width) * 20), static_cast<int32_t>(y * 20),
                  static_cast<int32_t>((y + height) * 20)};
        hasOpaqueBackground = 1;
        opaqueBackground = rgba;
    }
    const char* TypeName() const override { return "Block"; }
    DisplayRect GetBounds() override { return bounds; }
    DisplayRect bounds;
};

// A plain container (no timeline).
class Group : public DisplayObjectContainer {
public:
    const char* TypeName() const override { return "Group"; }
};

inline Block* MakeBlock(float x, float y, float width, float height, uint32_t rgba)
{
    return GcNew<Block>(x, y, width, height, rgba);
}

inline Group* MakeGroup(std::initializer_list<DisplayObject*> children = {})
{
    auto* group = GcNew<Group>();
    for (DisplayObject* child : children) group->AddChild(child);
    return group;
}

inline Matrix2D Place(float x, float y, float scaleX = 1.0f, float scaleY = 1.0f)
{
    return {scaleX, 0, 0, scaleY, x * 20.0f, y * 20.0f};
}

// Every pixel against the expectation; at most a few mismatches are listed.
inline void ExpectPicture(const Picture& picture, const std::function<Color32(int32_t x, int32_t y)>& expected,
                          int tolerance = 2, const std::string& label = {})
{
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    int mismatches = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const Color32 want = expected(x, y);
            const Color32 got = picture.Pixel(x, y);
            const bool near = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                              std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
            if (!near && ++mismatches <= 4)
                ADD_FAILURE() << label << " pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g)
                              << "," << int(got.b) << "," << int(got.a) << ", expected " << int(want.r) << ","
                              << int(want.g) << "," << int(want.b) << "," << int(want.a);
        }
    }
    EXPECT_EQ(mismatches, 0) << label;
}

struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// One colour inside the boxes (the first that contains the pixel wins), clear elsewhere.
inline std::function<Color32(int32_t, int32_t)> Boxes(std::vector<std::pair<PixelBox, uint32_t>> boxes,
                                                      uint32_t clear = 0)
{
    return [boxes = std::move(boxes), clear](int32_t x, int32_t y) {
        for (const auto& [box, colour] : boxes)
            if (box.Contains(x, y)) return ToColor32(colour);
        return ToColor32(clear);
    };
}

// An opaque straight colour through a colour transform, premultiplied as the vector
// program writes it over transparent black.
inline Color32 Transformed(uint32_t rgba, const ColorTransform& t)
{
    const auto channel = [](uint32_t value, float multiplier, float offset) {
        return std::clamp(static_cast<double>(value) / 255.0 * multiplier + offset, 0.0, 1.0);
    };
    const double r = channel(rgba & 0xff, t.redMultiplier, t.redOffset);
    const double g = channel((rgba >> 8) & 0xff, t.greenMultiplier, t.greenOffset);
    const double b = channel((rgba >> 16) & 0xff, t.blueMultiplier, t.blueOffset);
    const double a = channel(rgba >> 24, t.alphaMultiplier, t.alphaOffset);
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(v * 255.0)); };
    return Color32{byte(r * a), byte(g * a), byte(b * a), byte(a)};
}

}  // namespace WalkTest

// Strokes drawn by DrawShape: the band a line covers at each width and scale, hairlines
// one device pixel wide whatever the scale, and masks that leave strokes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/shape/ShapeObject.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;
using Rendering::StencilMode;

constexpr uint32_t kStrokeBackground = Rgba(0, 0, 0);
constexpr uint32_t kLine = Rgba(250, 200, 0);
constexpr uint32_t kFill = Rgba(0, 90, 220);

class ShapeStroke : public RendererScene {};

TEST_F(ShapeStroke, LinesCoverHalfTheirWidthOnEachSideOfTheEdgeInDevicePixels)
{
    struct Case {
        float lineWidth;  // in the shape's own pixels
        float scale;
    };
    // Each case gives a band 4 device pixels wide around x = 16.
    for (const Case c : {Case{4, 1}, Case{2, 2}, Case{8, 0.5f}}) {
        SCOPED_TRACE("width " + std::to_string(c.lineWidth) + " at scale " + std::to_string(c.scale));
        ShapeObject* shape = StrokedRect(16 / c.scale, 16 / c.scale, 24 / c.scale, 24 / c.scale, c.lineWidth, kLine);
        const Picture picture =
            DrawShapeDirect(Avm1(), shape, Matrix4x4::Scale(c.scale, c.scale, 1), 56, 56, kStrokeBackground);
        for (int x = 10; x < 22; ++x) {
            const bool onLine = x >= 14 && x < 18;
            ExpectPixel(picture, x, 28, onLine ? kLine : kStrokeBackground);
            // The top edge at y = 16, the same band across.
            ExpectPixel(picture, 28, x, onLine ? kLine : kStrokeBackground);
        }
        // Nothing inside: the outline has no fill.
        ExpectPixel(picture, 28, 28, kStrokeBackground);
    }
}

TEST_F(ShapeStroke, HairlinesStayOneDevicePixelWideAtAnyScale)
{
    for (const float scale : {1.0f, 4.0f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ShapeBuilder builder;
        // A horizontal line through the middle of row 10 of the target.
        builder.Polyline({{4 / scale, 10.5f / scale}, {28 / scale, 10.5f / scale}}, builder.AddLine(LineStyle(0, kLine)));
        ShapeObject* shape = MakeShape(builder.Finish());
        const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Scale(scale, scale, 1), 32, 20, kStrokeBackground);
        for (int x = 6; x < 26; x += 4) {
            ExpectPixel(picture, x, 10, kLine);
            ExpectPixel(picture, x, 9, kStrokeBackground);
            ExpectPixel(picture, x, 11, kStrokeBackground);
        }
    }
}

TEST_F(ShapeStroke, MasksAreMadeOfTheFillsOnly)
{
    // A filled square 8..24 with a 4 pixel outline: the outline reaches out to 6.
    ShapeObject* shape = StrokedRect(8, 8, 16, 16, 4, kLine, kFill);
    const Picture content = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 32, 32, kStrokeBackground);
    ExpectPixel(content, 6, 16, kLine);
    ExpectPixel(content, 16, 16, kFill);

    // Drawn as a mask, then a rectangle over everything limited to it.
    const Picture masked = Draw(
        32, 32,
        [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            Avm1().DrawShape(&commands, shape, Matrix4x4::Identity(), {}, 0, StencilMode::MaskWrite, 0);
            Avm1().DrawSolidRect(commands, Matrix4x4::Identity(), {0, 0, 32, 32}, Rgba(0, 200, 0), {}, 1,
                                 StencilMode::Content, 0);
        },
        kStrokeBackground);
    for (int x = 4; x < 28; ++x) {
        const bool inFill = x >= 8 && x < 24;
        ExpectPixel(masked, x, 16, inFill ? Rgba(0, 200, 0) : kStrokeBackground);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>

#include "render/shapes/StrokeStyle.h"
#include "swf/shape/SwfShapeData.h"

using Render::ChooseStrokeSpace;
using Render::LineCap;
using Render::LineJoin;

TEST(StrokeStyle, WidthNeverFallsBelowOnePixelOnScreen) {
    struct Case {
        const char* name;
        int32_t width;
        bool noH, noV;
        float scaleX, scaleY, shear;
        bool device;
        double expected;
    };
    const Case cases[] = {
        {"hairline at scale 1", 0, false, false, 1, 1, 0, false, 20},
        {"hairline at scale 2", 0, false, false, 2, 2, 0, false, 10},
        {"thick line keeps its width", 100, false, false, 2, 2, 0, false, 100},
        {"thin line at scale 0.5", 10, false, false, 0.5f, 0.5f, 0, false, 40},
        {"nan shear is no shear", 60, false, false, 1, 1, std::nanf(""), false, 60},
        {"anisotropic scale", 40, false, false, 2, 1, 0, true, 40 * std::sqrt((4.0 + 1.0) / 2)},
        {"no horizontal scale", 40, true, false, 3, 2, 0, true, 80},
        {"no vertical scale", 40, false, true, 3, 2, 0, true, 120},
        {"no scale at all", 40, true, true, 3, 2, 0, true, 40},
        {"no scale hairline", 0, true, true, 3, 2, 0, true, 20},
        {"sheared", 40, false, false, 1, 1, 0.6f, true, 40 * std::sqrt(((0.6 + 1) * (0.6 + 1) + 0.64) / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfLineStyle style;
        style.width = c.width;
        style.noHScale = c.noH;
        style.noVScale = c.noV;
        const auto space = ChooseStrokeSpace(style, c.scaleX, c.scaleY, c.shear);
        EXPECT_EQ(space.deviceSpace, c.device);
        EXPECT_NEAR(space.widthTwips, c.expected, 1e-3);
        if (!c.device) {
            EXPECT_EQ(space.sPrime, 1.0f);
            EXPECT_EQ(space.o, 0.0f);
            EXPECT_EQ(space.a, 1.0f);
        }
    }
    SwfLineStyle style;
    const auto sheared = ChooseStrokeSpace(style, 2, 3, 0.6f);
    EXPECT_FLOAT_EQ(sheared.sPrime, 2);
    EXPECT_FLOAT_EQ(sheared.o, 0.6f * 3);
    EXPECT_FLOAT_EQ(sheared.a, 0.8f * 3);
}

TEST(StrokeStyle, CapsAndJoinsMapToTheOutlinerKinds) {
    EXPECT_EQ(Render::StrokeCapFor(0), LineCap::Round);
    EXPECT_EQ(Render::StrokeCapFor(1), LineCap::Butt);
    EXPECT_EQ(Render::StrokeCapFor(2), LineCap::Square);
    EXPECT_EQ(Render::StrokeCapFor(3), LineCap::Round);
    EXPECT_EQ(Render::StrokeJoinFor(0, 3), LineJoin::Round);
    EXPECT_EQ(Render::StrokeJoinFor(1, 3), LineJoin::Bevel);
    EXPECT_EQ(Render::StrokeJoinFor(2, 3), LineJoin::MiterClip);
    EXPECT_EQ(Render::StrokeJoinFor(2, 1), LineJoin::MiterClip);
    EXPECT_EQ(Render::StrokeJoinFor(2, 0.99f), LineJoin::Bevel);
    EXPECT_EQ(Render::StrokeJoinFor(7, 2), LineJoin::MiterClip);
}

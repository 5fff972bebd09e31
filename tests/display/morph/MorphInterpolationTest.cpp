#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/shape/MorphInterpolation.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfGradient.h"
#include "swf/shape/SwfShapeData.h"

namespace {

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

SwfShapeEdge Edge(float x0, float y0, float cx, float cy, float x1, float y1, bool curve) {
    SwfShapeEdge e;
    e.startX = x0;
    e.startY = y0;
    e.controlX = cx;
    e.controlY = cy;
    e.endX = x1;
    e.endY = y1;
    e.isCurve = curve;
    return e;
}

// Start: a solid red fill, a 20-twip line, one straight edge (0,0)-(100,0) with
// styles set. End: blue, 25 twips, the edge (100,200)-(300,400) as a curve.
struct Morph {
    SwfMorphShapeCharacter character{42};

    Morph() {
        auto start = std::make_shared<SwfShapeData>();
        auto end = std::make_shared<SwfShapeData>();
        start->usesNonZeroWinding = true;
        auto fill0 = std::make_shared<SwfFillStyle>();
        fill0->color = Rgba(0, 10, 255, 255);
        fill0->matrix = {1, 0, 0, 1, 0, 0};
        fill0->bitmapId = 9;
        auto fill1 = std::make_shared<SwfFillStyle>();
        fill1->color = Rgba(255, 20, 0, 0);
        fill1->matrix = {3, 2, -2, 5, 100, -40};
        start->fillStyles.push_back(fill0);
        end->fillStyles.push_back(fill1);
        auto line0 = std::make_shared<SwfLineStyle>();
        line0->width = 20;
        line0->color = Rgba(0, 0, 0, 255);
        line0->startCap = SwfLineStyle::CapSquare;
        line0->joinStyle = SwfLineStyle::JoinMiter;
        line0->miterLimit = 7.0f;
        line0->noHScale = true;
        line0->noClose = true;
        line0->pixelHinting = true;
        line0->hasFill = true;
        line0->fill = fill0;
        auto line1 = std::make_shared<SwfLineStyle>();
        line1->width = 25;
        line1->color = Rgba(255, 255, 255, 0);
        start->lineStyles.push_back(line0);
        end->lineStyles.push_back(line1);
        SwfShapeEdge s = Edge(0, 0, 50, 0, 100, 0, false);
        s.fillStyle0 = 0;
        s.fillStyle1 = -1;
        s.lineStyle = 0;
        s.subpath = 3;
        s.styleGroup = 1;
        SwfShapeEdge e = Edge(100, 200, 200, 300, 300, 400, true);
        e.fillStyle0 = 5;
        e.lineStyle = 6;
        e.subpath = 7;
        e.styleGroup = 8;
        start->edges.push_back(s);
        end->edges.push_back(e);
        character.startShape = start;
        character.endShape = end;
    }
};

TEST(InterpolateMorphShape, BlendsGeometryColoursAndWidthsAtARatio) {
    const Morph m;
    const auto shape = InterpolateMorphShape(m.character, 0.5f);
    EXPECT_EQ(shape->characterId, 42);
    EXPECT_TRUE(shape->usesNonZeroWinding);
    EXPECT_TRUE(shape->triangleBatches.empty());
    ASSERT_EQ(shape->edges.size(), 1u);
    const SwfShapeEdge& e = shape->edges[0];
    EXPECT_EQ(e, ([] {
                  SwfShapeEdge x = Edge(50, 100, 125, 150, 200, 200, true);
                  x.fillStyle0 = 0;
                  x.lineStyle = 0;
                  x.subpath = 3;
                  x.styleGroup = 1;
                  return x;
              }()));
    ASSERT_EQ(shape->fillStyles.size(), 1u);
    const SwfFillStyle& f = *shape->fillStyles[0];
    EXPECT_EQ(f.color, Rgba(127, 15, 127, 127)) << "bytes truncate";
    EXPECT_EQ(f.matrix, (SwfMatrix{2, 1, -1, 3, 50, -20}));
    EXPECT_EQ(f.bitmapId, 9);
    ASSERT_EQ(shape->lineStyles.size(), 1u);
    const SwfLineStyle& l = *shape->lineStyles[0];
    EXPECT_EQ(l.width, 22) << "22.5 rounds to even";
    EXPECT_EQ(l.color, Rgba(127, 127, 127, 127));
    EXPECT_EQ(l.startCap, SwfLineStyle::CapSquare);
    EXPECT_EQ(l.joinStyle, SwfLineStyle::JoinMiter);
    EXPECT_EQ(l.miterLimit, 7.0f);
    EXPECT_TRUE(l.noHScale);
    EXPECT_TRUE(l.noClose);
    EXPECT_FALSE(l.pixelHinting);
    EXPECT_FALSE(l.hasFill);
    EXPECT_EQ(l.fill, nullptr);
    EXPECT_EQ(shape->edgeBounds, (SwfRect{50, 200, 100, 200})) << "control point counts";
    EXPECT_EQ(shape->bounds, shape->edgeBounds);
}

TEST(InterpolateMorphShape, RatiosOutsideZeroToOneClampToTheEnds) {
    const Morph m;
    struct Case {
        float t;
        float endX;
        int32_t width;
        uint32_t lineColor;
    };
    const std::vector<Case> cases = {
        {0.0f, 100, 20, Rgba(0, 0, 0, 255)},       {-0.2f, 100, 20, Rgba(0, 0, 0, 255)},
        {1.0f, 300, 25, Rgba(255, 255, 255, 0)},   {1.5f, 300, 25, Rgba(255, 255, 255, 0)},
        {0.7f, 240, 24, Rgba(178, 178, 178, 76)},
    };
    for (const Case& c : cases) {
        const auto shape = InterpolateMorphShape(m.character, c.t);
        EXPECT_FLOAT_EQ(shape->edges[0].endX, c.endX) << c.t;
        EXPECT_EQ(shape->lineStyles[0]->width, c.width) << c.t;
        EXPECT_EQ(shape->lineStyles[0]->color, c.lineColor) << c.t;
    }
}

TEST(InterpolateMorphShape, LongerListsAreCutToTheShorterAndBoundsCoverOnlyTheKeptEdges) {
    Morph m;
    SwfShapeData& start = *m.character.startShape;
    SwfShapeData& end = *m.character.endShape;
    start.edges.clear();
    end.edges.clear();
    for (int i = 0; i < 5; ++i) start.edges.push_back(Edge(0, 0, 0, 0, float(i), float(i), false));
    for (int i = 0; i < 4; ++i) end.edges.push_back(Edge(0, 0, 0, 0, float(i), float(i), false));
    start.edges.back().endX = 10000;  // the dropped fifth edge
    start.fillStyles.push_back(std::make_shared<SwfFillStyle>());
    end.lineStyles.push_back(std::make_shared<SwfLineStyle>());
    const auto shape = InterpolateMorphShape(m.character, 0.25f);
    EXPECT_EQ(shape->edges.size(), 4u);
    EXPECT_EQ(shape->fillStyles.size(), 1u);
    EXPECT_EQ(shape->lineStyles.size(), 1u);
    EXPECT_EQ(shape->edgeBounds, (SwfRect{0, 3, 0, 3}));
}

TEST(InterpolateMorphShape, EdgeStyleIndicesPastTheCutTablesBecomeNone) {
    Morph m;
    SwfShapeData& start = *m.character.startShape;
    start.edges[0].fillStyle1 = 1;  // start has one fill style, so the table is cut to 1
    start.edges[0].lineStyle = 3;
    const auto shape = InterpolateMorphShape(m.character, 0.5f);
    EXPECT_EQ(shape->edges[0].fillStyle0, 0);
    EXPECT_EQ(shape->edges[0].fillStyle1, -1);
    EXPECT_EQ(shape->edges[0].lineStyle, -1);
}

TEST(InterpolateMorphShape, MissingShapeGivesNothing) {
    Morph m;
    m.character.endShape = nullptr;
    EXPECT_EQ(InterpolateMorphShape(m.character, 0.5f), nullptr);
}

TEST(InterpolateMorphFill, BlendsGradientRecordsWithRoundedRatios) {
    SwfFillStyle start;
    SwfFillStyle end;
    start.type = end.type = SwfFillStyle::FocalRadialGradient;
    start.gradient = std::make_shared<SwfGradient>();
    start.gradient->spreadMode = 2;
    start.gradient->interpolationMode = 1;
    start.gradient->focalPoint = -0.5f;
    start.gradient->records = {{0, Rgba(0, 0, 0, 0)}, {10, Rgba(255, 255, 255, 255)}, {20, 0}};
    end.gradient = std::make_shared<SwfGradient>();
    end.gradient->focalPoint = 0.5f;
    end.gradient->records = {{255, Rgba(255, 100, 0, 255)}, {11, Rgba(0, 0, 0, 0)}};
    const auto fill = InterpolateMorphFill(start, end, 0.5f);
    ASSERT_NE(fill->gradient, nullptr);
    EXPECT_NE(fill->gradient, start.gradient);
    EXPECT_EQ(fill->gradient->spreadMode, 2);
    EXPECT_EQ(fill->gradient->interpolationMode, 1);
    EXPECT_FLOAT_EQ(fill->gradient->focalPoint, 0.0f);
    const std::vector<SwfGradientRecord> expected = {{128, Rgba(127, 50, 0, 127)},  // 127.5 to even
                                                     {10, Rgba(127, 127, 127, 127)}};  // 10.5 to even
    EXPECT_EQ(fill->gradient->records, expected);
}

TEST(InterpolateMorphFill, KeepsTheStartGradientObjectWhenTheEndHasNone) {
    SwfFillStyle start;
    SwfFillStyle end;
    start.type = SwfFillStyle::LinearGradient;
    start.gradient = std::make_shared<SwfGradient>();
    start.gradient->records = {{0, 1}, {255, 2}};
    const auto fill = InterpolateMorphFill(start, end, 0.5f);
    EXPECT_EQ(fill->gradient, start.gradient);
    EXPECT_EQ(fill->type, SwfFillStyle::LinearGradient);
}

}  // namespace

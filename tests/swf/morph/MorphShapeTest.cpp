// DefineMorphShape and DefineMorphShape2: the two forms with their bounds, the paired
// style tables and edge lists, the edge-count warning and the faults that drop the tag.

#include <gtest/gtest.h>

#include "MorphTestSupport.h"

namespace {

using namespace MorphTest;
using TestSwf::Matrix;
using TestSwf::MorphFill;
using TestSwf::MorphLine;
using TestSwf::MorphShape;
using TestSwf::ShapeWriter;
using TestSwf::StyleChange;
namespace Code = TestSwf::TagCode;

// Straight edges of `count` segments after a move, with or without style selections.
std::vector<uint8_t> Edges(int version, int count, bool withStyles) {
    ShapeWriter w(version);
    w.BeginRecords(withStyles ? 1 : 0, withStyles ? 1 : 0);
    StyleChange move{.moveTo = std::pair<int32_t, int32_t>{0, 0}};
    if (withStyles) {
        move.fill0 = 1;
        move.line = 1;
    }
    w.Change(move);
    for (int i = 0; i < count; ++i) w.StraightEdge(10, i % 2 == 0 ? 0 : 10);
    w.End();
    return w.Take();
}

MorphShape Simple(bool isMorph2, int startEdges, int endEdges) {
    const int version = isMorph2 ? 4 : 3;
    return MorphShape{.id = 4,
                      .isMorph2 = isMorph2,
                      .fills = {MorphFill::Solid({1, 2, 3, 4}, {5, 6, 7, 8})},
                      .lines = {MorphLine{}},
                      .startEdges = Edges(version, startEdges, true),
                      .endEdges = Edges(version, endEdges, false)};
}

TEST(MorphShape, DefineMorphShapeReadsBothFormsWithEveryFillKind) {
    MorphFill focal = MorphFill::Gradient(0x13, {}, {}, 0, 0, {});
    focal.startFocal = 0x80;
    focal.endFocal = -256;
    MorphShape shape{
        .id = 12,
        .startBounds = {.xMin = 0, .xMax = 200, .yMin = -40, .yMax = 40},
        .endBounds = {.xMin = 10, .xMax = 100, .yMin = 30, .yMax = 70},
        .fills =
            {
                MorphFill::Solid({255, 0, 0, 255}, {0, 0, 255, 128}),
                MorphFill::Gradient(0x10, Matrix::Scale(0.5, 0.5, 10, 20), Matrix::Translate(-5, 7), 2, 0,
                                    {{0, {1, 2, 3, 4}, 10, {5, 6, 7, 8}}, {255, {9, 10, 11, 12}, 200, {13, 14, 15, 16}}}),
                MorphFill::Gradient(0x12, {}, {}, 1, 1, {{128, {20, 21, 22, 23}, 64, {24, 25, 26, 27}}}),
                focal,
                MorphFill::Bitmap(0x40, 100, Matrix::Translate(0, 0), Matrix::Scale(2, 2)),
                MorphFill::Bitmap(0x41, 101, Matrix::Translate(1, -1), Matrix::Scale(2, 2)),
                MorphFill::Bitmap(0x42, 102, Matrix::Translate(2, -2), Matrix::Scale(2, 2)),
                MorphFill::Bitmap(0x43, 103, Matrix::Translate(3, -3), Matrix::Scale(2, 2)),
                MorphFill::Bitmap(0x11, 77, Matrix::Translate(1, 2), Matrix::Translate(3, 4)),
            },
        .lines = {{.startWidth = 20, .endWidth = 60, .startColor = {1, 1, 1, 255}, .endColor = {2, 2, 2, 0}},
                  {.startWidth = 0, .endWidth = 65535, .startColor = {3, 4, 5, 6}, .endColor = {7, 8, 9, 10}}},
    };
    ShapeWriter start(3);
    start.BeginRecords(4, 2)
        .Change({.moveTo = std::pair<int32_t, int32_t>{10, 20}, .fill0 = 1, .line = 2})
        .StraightEdge(100, 0)
        .CurvedEdge(10, 10, 20, -5)
        .StraightEdge(0, -50)
        .End();
    shape.startEdges = start.Take();
    ShapeWriter end(3);
    end.BeginRecords(0, 0)
        .Change({.moveTo = std::pair<int32_t, int32_t>{30, 40}})
        .StraightEdge(50, 0)
        .CurvedEdge(0, 10, -10, 10)
        .StraightEdge(-40, -20)
        .End();
    shape.endEdges = end.Take();

    const Parsed p = ParseMorph(shape);
    EXPECT_TRUE(p.ParserIssues().empty());
    EXPECT_TRUE(p.RenderingIssues().empty());
    const auto morph = p.Morph(12);
    ASSERT_TRUE(morph);
    EXPECT_FALSE(morph->isMorph2);
    EXPECT_EQ(morph->startBounds, (SwfRect{0, 200, -40, 40}));
    EXPECT_EQ(morph->endBounds, (SwfRect{10, 100, 30, 70}));
    EXPECT_EQ(morph->startEdgeBounds, morph->startBounds);
    EXPECT_EQ(morph->endEdgeBounds, morph->endBounds);
    ASSERT_TRUE(morph->startShape && morph->endShape);
    const SwfShapeData& s = *morph->startShape;
    const SwfShapeData& e = *morph->endShape;

    for (const SwfShapeData* form : {&s, &e}) {
        EXPECT_EQ(form->characterId, 12);
        EXPECT_FALSE(form->usesNonZeroWinding || form->usesNonScalingStrokes || form->usesScalingStrokes);
        EXPECT_EQ(form->fillStyles.size(), 9u);
        EXPECT_EQ(form->lineStyles.size(), 2u);
    }
    EXPECT_EQ(s.bounds, morph->startBounds);
    EXPECT_EQ(e.bounds, morph->endBounds);
    // Computed from the edges, not the stored bounds.
    EXPECT_EQ(s.edgeBounds, (SwfRect{10, 140, -25, 30}));
    EXPECT_EQ(e.edgeBounds, (SwfRect{30, 80, 40, 60}));

    // The end tables are the very objects of the end form.
    ASSERT_EQ(morph->endFillStyles.size(), 9u);
    ASSERT_EQ(morph->endLineStyles.size(), 2u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(morph->endFillStyles[i], e.fillStyles[i]);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(morph->endLineStyles[i], e.lineStyles[i]);

    // Solid.
    EXPECT_EQ(s.fillStyles[0]->type, 0x00);
    EXPECT_EQ(s.fillStyles[0]->color, Rgba(255, 0, 0, 255));
    EXPECT_EQ(e.fillStyles[0]->color, Rgba(0, 0, 255, 128));
    // Linear gradient: matrices per form, one head byte for both gradients.
    EXPECT_EQ(s.fillStyles[1]->type, 0x10);
    EXPECT_EQ(e.fillStyles[1]->type, 0x10);
    EXPECT_EQ(s.fillStyles[1]->matrix, (SwfMatrix{0.5f, 0, 0, 0.5f, 10, 20}));
    EXPECT_EQ(e.fillStyles[1]->matrix, (SwfMatrix{1, 0, 0, 1, -5, 7}));
    ASSERT_TRUE(s.fillStyles[1]->gradient && e.fillStyles[1]->gradient);
    EXPECT_EQ(s.fillStyles[1]->gradient->spreadMode, 2);
    EXPECT_EQ(e.fillStyles[1]->gradient->spreadMode, 2);
    EXPECT_EQ(s.fillStyles[1]->gradient->records,
              (std::vector<SwfGradientRecord>{{0, Rgba(1, 2, 3, 4)}, {255, Rgba(9, 10, 11, 12)}}));
    EXPECT_EQ(e.fillStyles[1]->gradient->records,
              (std::vector<SwfGradientRecord>{{10, Rgba(5, 6, 7, 8)}, {200, Rgba(13, 14, 15, 16)}}));
    EXPECT_NE(s.fillStyles[1]->gradient, e.fillStyles[1]->gradient) << "each form has its own gradient";
    // Radial gradient.
    EXPECT_EQ(s.fillStyles[2]->type, 0x12);
    EXPECT_EQ(s.fillStyles[2]->gradient->spreadMode, 1);
    EXPECT_EQ(e.fillStyles[2]->gradient->interpolationMode, 1);
    EXPECT_EQ(e.fillStyles[2]->gradient->records, (std::vector<SwfGradientRecord>{{64, Rgba(24, 25, 26, 27)}}));
    EXPECT_FLOAT_EQ(s.fillStyles[2]->gradient->focalPoint, 0.0f);
    // Focal gradient: a focal point per form.
    EXPECT_EQ(s.fillStyles[3]->type, 0x13);
    EXPECT_TRUE(s.fillStyles[3]->gradient->records.empty());
    EXPECT_FLOAT_EQ(s.fillStyles[3]->gradient->focalPoint, 0.5f);
    EXPECT_FLOAT_EQ(e.fillStyles[3]->gradient->focalPoint, -1.0f);
    // Bitmaps, and the unknown type that reads like one.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.fillStyles[4 + k]->type, 0x40 + k);
        EXPECT_EQ(s.fillStyles[4 + k]->bitmapId, 100 + k);
        EXPECT_EQ(e.fillStyles[4 + k]->bitmapId, 100 + k);
        EXPECT_EQ(s.fillStyles[4 + k]->matrix, (SwfMatrix{1, 0, 0, 1, float(k), float(-k)}));
        EXPECT_EQ(e.fillStyles[4 + k]->matrix, (SwfMatrix{2, 0, 0, 2, 0, 0}));
        EXPECT_FALSE(s.fillStyles[4 + k]->gradient);
    }
    EXPECT_EQ(s.fillStyles[8]->type, 0x11);
    EXPECT_EQ(e.fillStyles[8]->type, 0x11);
    EXPECT_EQ(s.fillStyles[8]->bitmapId, 77);
    EXPECT_EQ(s.fillStyles[8]->matrix, (SwfMatrix{1, 0, 0, 1, 1, 2}));
    EXPECT_EQ(e.fillStyles[8]->matrix, (SwfMatrix{1, 0, 0, 1, 3, 4}));

    // Line styles: widths and colours per form, the rest at the defaults.
    EXPECT_EQ(s.lineStyles[0]->width, 20);
    EXPECT_EQ(e.lineStyles[0]->width, 60);
    EXPECT_EQ(s.lineStyles[0]->color, Rgba(1, 1, 1, 255));
    EXPECT_EQ(e.lineStyles[0]->color, Rgba(2, 2, 2, 0));
    EXPECT_EQ(s.lineStyles[1]->width, 0);
    EXPECT_EQ(e.lineStyles[1]->width, 65535);
    EXPECT_EQ(e.lineStyles[1]->color, Rgba(7, 8, 9, 10));
    for (const auto& line : {s.lineStyles[1], e.lineStyles[1]}) {
        EXPECT_FALSE(line->hasFill);
        EXPECT_FALSE(line->fill);
        EXPECT_FLOAT_EQ(line->miterLimit, 3.0f);
        EXPECT_EQ(line->joinStyle, 0);
    }

    EXPECT_EQ(s.edges, (std::vector<SwfShapeEdge>{
                           Straight(10, 20, 110, 20, 0, -1, 1, 2),
                           Curve(110, 20, 120, 30, 140, 25, 0, -1, 1, 2),
                           Straight(140, 25, 140, -25, 0, -1, 1, 2),
                       }));
    EXPECT_EQ(e.edges, (std::vector<SwfShapeEdge>{
                           Straight(30, 40, 80, 40, -1, -1, -1, 1),
                           Curve(80, 40, 80, 50, 70, 60, -1, -1, -1, 1),
                           Straight(70, 60, 30, 40, -1, -1, -1, 1),
                       }));
}

TEST(MorphShape, DefineMorphShape2ReadsEveryLineStyleForm) {
    MorphShape shape{
        .id = 13,
        .isMorph2 = true,
        .startBounds = {.xMin = -100, .xMax = 100, .yMin = -100, .yMax = 100},
        .endBounds = {.xMin = 0, .xMax = 10, .yMin = 0, .yMax = 10},
        .startEdgeBounds = {.xMin = 1, .xMax = 2, .yMin = 3, .yMax = 4},
        .endEdgeBounds = {.xMin = 5, .xMax = 6, .yMin = 7, .yMax = 8},
        .nonScalingStrokes = true,
        .scalingStrokes = true,
        .fills = {MorphFill::Solid({1, 2, 3, 4}, {5, 6, 7, 8})},
        .lines =
            {
                {.startWidth = 10,
                 .endWidth = 30,
                 .startColor = {10, 20, 30, 40},
                 .endColor = {50, 60, 70, 80},
                 .startCap = 1,
                 .joinStyle = 0,
                 .endCap = 2,
                 .noHScale = true,
                 .pixelHinting = true},
                {.startWidth = 40,
                 .endWidth = 40,
                 .startColor = {1, 1, 1, 1},
                 .endColor = {2, 2, 2, 2},
                 .joinStyle = 2,
                 .noVScale = true,
                 .noClose = true,
                 .miterLimit = 0x0280},
                {.startWidth = 5,
                 .endWidth = 6,
                 .joinStyle = 1,
                 .fill = MorphFill::Gradient(0x12, Matrix::Translate(1, 1), Matrix::Translate(2, 2), 3, 0,
                                             {{0, {9, 9, 9, 9}, 255, {8, 8, 8, 8}}})},
                {.startWidth = 7,
                 .endWidth = 8,
                 .startCap = 2,
                 .joinStyle = 2,
                 .endCap = 1,
                 .miterLimit = 0x0100,
                 .fill = MorphFill::Bitmap(0x41, 9, Matrix::Translate(5, 5), Matrix::Translate(6, 6))},
            },
    };
    ShapeWriter start(4);
    start.BeginRecords(1, 3)
        .Change({.moveTo = std::pair<int32_t, int32_t>{0, 0}, .fill1 = 1, .line = 3})
        .StraightEdge(100, 0)
        .StraightEdge(0, 100)
        .End();
    shape.startEdges = start.Take();
    ShapeWriter end(4);
    end.BeginRecords(0, 0).Change({.moveTo = std::pair<int32_t, int32_t>{5, 5}}).StraightEdge(90, 0).StraightEdge(0, 90).End();
    shape.endEdges = end.Take();

    const Parsed p = ParseMorph(shape);
    EXPECT_TRUE(p.ParserIssues().empty());
    const auto morph = p.Morph(13);
    ASSERT_TRUE(morph);
    EXPECT_TRUE(morph->isMorph2);
    EXPECT_EQ(morph->startEdgeBounds, (SwfRect{1, 2, 3, 4}));
    EXPECT_EQ(morph->endEdgeBounds, (SwfRect{5, 6, 7, 8}));
    const SwfShapeData& s = *morph->startShape;
    const SwfShapeData& e = *morph->endShape;
    // Stored edge bounds, not computed ones.
    EXPECT_EQ(s.edgeBounds, (SwfRect{1, 2, 3, 4}));
    EXPECT_EQ(e.edgeBounds, (SwfRect{5, 6, 7, 8}));
    EXPECT_EQ(s.bounds, (SwfRect{-100, 100, -100, 100}));
    EXPECT_FALSE(s.usesNonScalingStrokes || s.usesScalingStrokes) << "the stroke bits are passed over";
    // A line's fill is the line's own: the fill tables hold the fill array alone.
    EXPECT_EQ(s.fillStyles.size(), 1u);
    EXPECT_EQ(e.fillStyles.size(), 1u);
    EXPECT_EQ(morph->endFillStyles.size(), 1u);
    ASSERT_EQ(s.lineStyles.size(), 4u);
    ASSERT_EQ(e.lineStyles.size(), 4u);

    for (const SwfShapeData* form : {&s, &e}) {
        SCOPED_TRACE(form == &s ? "start" : "end");
        const SwfLineStyle& plain = *form->lineStyles[0];
        EXPECT_EQ(plain.startCap, 1);
        EXPECT_EQ(plain.joinStyle, 0);
        EXPECT_EQ(plain.endCap, 2);
        EXPECT_TRUE(plain.noHScale);
        EXPECT_FALSE(plain.noVScale);
        EXPECT_TRUE(plain.pixelHinting);
        EXPECT_FALSE(plain.noClose);
        EXPECT_FALSE(plain.hasFill);
        EXPECT_FLOAT_EQ(plain.miterLimit, 3.0f);

        const SwfLineStyle& miter = *form->lineStyles[1];
        EXPECT_EQ(miter.joinStyle, 2);
        EXPECT_FLOAT_EQ(miter.miterLimit, 2.5f);
        EXPECT_FALSE(miter.noHScale);
        EXPECT_TRUE(miter.noVScale);
        EXPECT_TRUE(miter.noClose);
        EXPECT_FALSE(miter.pixelHinting);

        const SwfLineStyle& gradient = *form->lineStyles[2];
        EXPECT_EQ(gradient.joinStyle, 1);
        EXPECT_TRUE(gradient.hasFill);
        ASSERT_TRUE(gradient.fill);
        EXPECT_EQ(gradient.fill->type, 0x12);
        ASSERT_TRUE(gradient.fill->gradient);
        EXPECT_EQ(gradient.fill->gradient->spreadMode, 3);
        EXPECT_EQ(gradient.color, 0u);

        const SwfLineStyle& bitmap = *form->lineStyles[3];
        EXPECT_EQ(bitmap.startCap, 2);
        EXPECT_EQ(bitmap.endCap, 1);
        EXPECT_FLOAT_EQ(bitmap.miterLimit, 1.0f);
        ASSERT_TRUE(bitmap.fill);
        EXPECT_EQ(bitmap.fill->type, 0x41);
        EXPECT_EQ(bitmap.fill->bitmapId, 9);
    }
    EXPECT_EQ(s.lineStyles[0]->width, 10);
    EXPECT_EQ(e.lineStyles[0]->width, 30);
    EXPECT_EQ(s.lineStyles[0]->color, Rgba(10, 20, 30, 40));
    EXPECT_EQ(e.lineStyles[0]->color, Rgba(50, 60, 70, 80));
    EXPECT_EQ(s.lineStyles[2]->fill->matrix, (SwfMatrix{1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(e.lineStyles[2]->fill->matrix, (SwfMatrix{1, 0, 0, 1, 2, 2}));
    EXPECT_EQ(s.lineStyles[2]->fill->gradient->records, (std::vector<SwfGradientRecord>{{0, Rgba(9, 9, 9, 9)}}));
    EXPECT_EQ(e.lineStyles[2]->fill->gradient->records, (std::vector<SwfGradientRecord>{{255, Rgba(8, 8, 8, 8)}}));
    EXPECT_EQ(s.lineStyles[3]->fill->matrix, (SwfMatrix{1, 0, 0, 1, 5, 5}));
    EXPECT_EQ(e.lineStyles[3]->fill->matrix, (SwfMatrix{1, 0, 0, 1, 6, 6}));
    EXPECT_NE(s.lineStyles[3]->fill, e.lineStyles[3]->fill);

    EXPECT_EQ(s.edges, (std::vector<SwfShapeEdge>{Straight(0, 0, 100, 0, -1, 0, 2, 2),
                                                  Straight(100, 0, 100, 100, -1, 0, 2, 2)}));
    EXPECT_EQ(e.edges, (std::vector<SwfShapeEdge>{Straight(5, 5, 95, 5, -1, -1, -1, 1),
                                                  Straight(95, 5, 95, 95, -1, -1, -1, 1)}));
}

TEST(MorphShape, AFillSelectionPastTheFillArrayMeansNoFillEvenWhenLinesHaveFills) {
    MorphShape shape = Simple(true, 1, 1);
    shape.lines = {{.fill = MorphFill::Solid({1, 1, 1, 1}, {2, 2, 2, 2})}};
    ShapeWriter start(4);
    start.BeginRecords(2, 1)
        .Change({.moveTo = std::pair<int32_t, int32_t>{0, 0}, .fill0 = 2, .fill1 = 1, .line = 1})
        .StraightEdge(10, 0)
        .End();
    shape.startEdges = start.Take();
    const Parsed p = ParseMorph(shape);
    const auto morph = p.Morph(4);
    ASSERT_TRUE(morph);
    ASSERT_EQ(morph->startShape->edges.size(), 1u);
    EXPECT_EQ(morph->startShape->edges[0].fillStyle0, -1);
    EXPECT_EQ(morph->startShape->edges[0].fillStyle1, 0);
    EXPECT_EQ(morph->startShape->edges[0].lineStyle, 0);
    EXPECT_EQ(morph->startShape->fillStyles.size(), 1u);
    ASSERT_TRUE(morph->startShape->lineStyles[0]->fill);
    EXPECT_EQ(morph->startShape->lineStyles[0]->fill->color, Rgba(1, 1, 1, 1));
    EXPECT_EQ(morph->endShape->lineStyles[0]->fill->color, Rgba(2, 2, 2, 2));
}

TEST(MorphShape, AGradientHeadByteServesBothGradients) {
    std::vector<TestSwf::MorphGradientStop> stops;
    for (uint8_t i = 0; i < 15; ++i) {
        stops.push_back({static_cast<uint8_t>(i * 10), {i, 0, 0, 255}, static_cast<uint8_t>(i * 17), {0, i, 0, 255}});
    }
    MorphShape shape = Simple(false, 1, 1);
    shape.fills = {MorphFill::Gradient(0x10, {}, {}, 1, 1, stops)};  // head byte 0x5F
    const std::vector<uint8_t> body = TestSwf::DefineMorphShapeBody(shape);
    ASSERT_NE(std::find(body.begin(), body.end(), 0x5F), body.end());
    const Parsed p = ParseTags({{Code::DefineMorphShape, body}});
    const auto morph = p.Morph(4);
    ASSERT_TRUE(morph);
    for (const SwfShapeData* form : {morph->startShape.get(), morph->endShape.get()}) {
        const SwfGradient& g = *form->fillStyles[0]->gradient;
        EXPECT_EQ(g.spreadMode, 1);
        EXPECT_EQ(g.interpolationMode, 1);
        ASSERT_EQ(g.records.size(), 15u);
    }
    for (uint8_t i = 0; i < 15; ++i) {
        EXPECT_EQ(morph->startShape->fillStyles[0]->gradient->records[i], (SwfGradientRecord{uint8_t(i * 10), Rgba(i, 0, 0, 255)}));
        EXPECT_EQ(morph->endShape->fillStyles[0]->gradient->records[i], (SwfGradientRecord{uint8_t(i * 17), Rgba(0, i, 0, 255)}));
    }
}

TEST(MorphShape, ACountByte0xFFReadsASixteenBitCountInBothVersions) {
    for (bool isMorph2 : {false, true}) {
        SCOPED_TRACE(isMorph2);
        MorphShape shape = Simple(isMorph2, 2, 2);
        shape.fills.push_back(MorphFill::Bitmap(0x40, 3, {}, {}));
        shape.lines.push_back({.startWidth = 99});
        shape.extendedCounts = true;
        const Parsed p = ParseMorph(shape);
        EXPECT_TRUE(p.ParserIssues().empty());
        const auto morph = p.Morph(4);
        ASSERT_TRUE(morph);
        EXPECT_EQ(morph->startShape->fillStyles.size(), 2u);
        EXPECT_EQ(morph->startShape->lineStyles.size(), 2u);
        EXPECT_EQ(morph->startShape->lineStyles[1]->width, 99);
        EXPECT_EQ(morph->startShape->edges.size(), 2u);
    }
}

TEST(MorphShape, DifferentEdgeCountsKeepBothListsAndWarnOnce) {
    const Parsed p = ParseMorph(Simple(false, 10, 8));
    const auto morph = p.Morph(4);
    ASSERT_TRUE(morph);
    EXPECT_EQ(morph->startShape->edges.size(), 10u);
    EXPECT_EQ(morph->endShape->edges.size(), 8u);
    EXPECT_EQ(p.RenderingIssues(), (std::vector<std::string>{EdgeCountWarning(4, 10, 8)}));
    EXPECT_EQ(p.diagnostics->IssueCount(SwfDiagnostics::Category::Rendering, EdgeCountWarning(4, 10, 8)), 1);
    EXPECT_TRUE(p.ParserIssues().empty());
}

TEST(MorphShape, AnEndOffsetOutsideTheTagLeavesTheEndFormEmpty) {
    MorphShape base = Simple(true, 3, 3);
    const size_t bodySize = TestSwf::DefineMorphShapeBody(base).size();
    // The offset field sits after the id, four one-byte empty rectangles and the flags.
    const uint32_t offsetField = 2 + 4 + 1;
    for (uint32_t offset : {static_cast<uint32_t>(bodySize - offsetField - 4), 0xFFFFFFF0u}) {
        SCOPED_TRACE(offset);
        MorphShape shape = base;
        shape.endEdgesOffset = offset;
        const Parsed p = ParseMorph(shape);
        EXPECT_TRUE(p.ParserIssues().empty());
        const auto morph = p.Morph(4);
        ASSERT_TRUE(morph);
        EXPECT_EQ(morph->startShape->edges.size(), 3u);
        EXPECT_TRUE(morph->endShape->edges.empty());
        EXPECT_EQ(morph->endShape->edgeBounds, morph->endEdgeBounds) << "stored, whatever the edges";
        EXPECT_EQ(p.RenderingIssues(), (std::vector<std::string>{EdgeCountWarning(4, 3, 0)}));
    }
}

TEST(MorphShape, TruncatedFieldsDropTheTag) {
    const MorphShape shape = Simple(false, 2, 2);
    const std::vector<uint8_t> whole = TestSwf::DefineMorphShapeBody(shape);
    // id 2, two empty rectangles 2, offset 4, fill count 1, fill type 1, then the colours.
    const size_t stylesAt = 2 + 1 + 1 + 4;
    MorphShape noEnd = shape;
    noEnd.endEdges.pop_back();  // the byte that holds the end record
    const std::vector<uint8_t> noEndRecord = TestSwf::DefineMorphShapeBody(noEnd);

    const std::vector<Tag> tags = {
        {Code::DefineMorphShape, Prefix(whole, 5)},               // inside the offset
        {Code::DefineMorphShape, Prefix(whole, stylesAt + 2 + 3)},  // inside the start colour
        {Code::DefineMorphShape, noEndRecord},                    // end edges without their end record
    };
    const Parsed p = ParseTags(tags);
    EXPECT_FALSE(p.movie->GetCharacter(4));
    auto end = [&](size_t i) { return p.bodyOffsets[i] + static_cast<int32_t>(tags[i].body.size()); };
    auto overrun = [](int count, int32_t at, int32_t end) {
        return "Read of " + std::to_string(count) + " byte(s) at " + std::to_string(at) + " exceeds window end " +
               std::to_string(end) + ".";
    };
    EXPECT_EQ(p.ParserIssues(),
              (std::vector<std::string>{
                  Malformed(Code::DefineMorphShape, p.bodyOffsets[0], overrun(4, end(0) - 1, end(0))),
                  Malformed(Code::DefineMorphShape, p.bodyOffsets[1], overrun(1, end(1), end(1))),
                  Malformed(Code::DefineMorphShape, p.bodyOffsets[2],
                            "Bit read past end of window at " + std::to_string(end(2)) + "."),
              }));
    EXPECT_TRUE(p.RenderingIssues().empty());
}

}  // namespace

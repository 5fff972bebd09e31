// DefineShape bodies, shape records, glyph shapes and edge counting.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "swf/shape/SwfShapeParser.h"
#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/swf/shape/ShapeTestSupport.h"

using namespace ShapeTest;
using TestSwf::FillStyle;
using TestSwf::LineStyle;
using TestSwf::NewStyles;
using TestSwf::Rect;
using TestSwf::ShapeWriter;
using TestSwf::StyleChange;

namespace {

const SwfRect kEmpty = SwfShapeData::EmptyBounds;

LineStyle Line(uint16_t width) {
    LineStyle l;
    l.width = width;
    return l;
}

// A DefineShape body: header, style arrays, then the records that `records` writes
// (BeginRecords included), then the end record.
std::vector<uint8_t> ShapeBody(int version, const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines,
                               int fillBits, int lineBits, const std::function<void(ShapeWriter&)>& records,
                               bool end = true) {
    ShapeWriter w(version);
    w.Header(7, Rect{-100, 900, -50, 700}, Rect{1, 2, 3, 4});
    w.FillStyles(fills).LineStyles(lines).BeginRecords(fillBits, lineBits);
    records(w);
    if (end) w.End();
    return w.Take();
}

std::shared_ptr<SwfShapeData> Parse(int version, const std::vector<uint8_t>& bytes, int64_t expected = 0) {
    SwfBitReader reader = ReaderOver(bytes);
    auto shape = SwfShapeParser::ParseShape(reader, version, 10, expected);
    EXPECT_EQ(reader.Remaining(), 0) << "body left bytes unread";
    return shape;
}

uint32_t Count(int version, const std::vector<uint8_t>& bytes) {
    SwfBitReader reader = ReaderOver(bytes);
    return SwfShapeParser::CountEdges(reader, version);
}

}  // namespace

TEST(ShapeRecords, StraightEdgesOfEveryFormReadBackAsWritten) {
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const auto bytes =
            ShapeBody(version, {FillStyle::Solid({255, 0, 0, 255})}, {Line(20)}, 1, 1, [](ShapeWriter& w) {
                w.Change({.moveTo = {{100, 200}}, .fill1 = 1, .line = 1});
                w.StraightEdge(300, 0);          // horizontal form
                w.StraightEdge(0, -150);         // vertical form
                w.StraightEdge(-40, 70);         // general form
                w.StraightEdge(5, 0, -1, true);  // general form with dy 0
                w.StraightEdge(0, 3, 14);        // wider coordinates than needed
                w.StraightEdge(-65536, 65535);   // the widest deltas (17 bits)
            });
        auto shape = Parse(version, bytes);
        // The move and the line selection each start a subpath.
        const std::vector<SwfShapeEdge> expected = {
            Straight(100, 200, 400, 200, -1, 0, 0, 2), Straight(400, 200, 400, 50, -1, 0, 0, 2),
            Straight(400, 50, 360, 120, -1, 0, 0, 2),  Straight(360, 120, 365, 120, -1, 0, 0, 2),
            Straight(365, 120, 365, 123, -1, 0, 0, 2), Straight(365, 123, -65171, 65658, -1, 0, 0, 2),
        };
        EXPECT_EQ(shape->edges, expected);
        EXPECT_EQ(shape->edges[3].controlX, 362.5f);  // the exact midpoint
        EXPECT_EQ(shape->characterId, 7);
        EXPECT_EQ(shape->bounds, (SwfRect{-100, 900, -50, 700}));
        EXPECT_EQ(Count(version, bytes), expected.size());
    }
}

TEST(ShapeRecords, CurvedEdgesPlaceTheControlPointFromThePenAndTheAnchorFromTheControl) {
    const auto bytes = ShapeBody(3, {FillStyle::Solid({1, 2, 3, 4})}, {}, 1, 0, [](ShapeWriter& w) {
        w.Change({.moveTo = {{-10, 20}}, .fill0 = 1});
        w.CurvedEdge(50, -30, 40, 60);
        w.StraightEdge(-80, 0);
        w.CurvedEdge(0, 0, 0, 0, 9);  // a degenerate curve with wide fields
    });
    auto shape = Parse(3, bytes);
    const std::vector<SwfShapeEdge> expected = {
        Curve(-10, 20, 40, -10, 80, 50, 0, -1, -1, 1),
        Straight(80, 50, 0, 50, 0, -1, -1, 1),
        Curve(0, 50, 0, 50, 0, 50, 0, -1, -1, 1),
    };
    EXPECT_EQ(shape->edges, expected);
    EXPECT_EQ(Count(3, bytes), 3u);
}

TEST(ShapeRecords, EdgeBoundsAreComputedBeforeVersion4AndTakenAsStoredInVersion4) {
    // A move alone widens nothing; curve control points do.
    const auto records = [](ShapeWriter& w) {
        w.Change({.moveTo = {{-5000, -5000}}});
        w.Change({.moveTo = {{10, 20}}, .fill1 = 1});
        w.StraightEdge(100, 0);
        w.CurvedEdge(50, 300, 50, -300);
    };
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        auto shape = Parse(version, ShapeBody(version, {FillStyle::Solid({})}, {}, 1, 0, records));
        EXPECT_EQ(shape->edgeBounds, (version == 4 ? SwfRect{1, 2, 3, 4} : SwfRect{10, 210, 20, 320}));
    }
}

TEST(ShapeRecords, ABodyThatStartsWithTheEndRecordHasNoEdges) {
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const auto bytes = ShapeBody(version, {}, {}, 0, 0, [](ShapeWriter&) {});
        auto shape = Parse(version, bytes);
        EXPECT_TRUE(shape->edges.empty());
        EXPECT_TRUE(shape->fillStyles.empty());
        EXPECT_EQ(shape->edgeBounds, (version == 4 ? SwfRect{1, 2, 3, 4} : kEmpty));
        EXPECT_EQ(Count(version, bytes), 0u);
    }
}

TEST(ShapeRecords, Version4HeaderReadsEdgeBoundsAndEachFlag) {
    struct Case {
        bool nonZero, nonScaling, scaling;
    };
    for (const Case& c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                          Case{true, true, true}, Case{false, false, false}}) {
        ShapeWriter w(4);
        w.Header(0x1234, Rect{0, 10, 0, 20}, Rect{-3, 4, -5, 6}, c.nonZero, c.nonScaling, c.scaling);
        w.FillStyles({}).LineStyles({}).BeginRecords(0, 0).End();
        auto shape = Parse(4, w.Take());
        EXPECT_EQ(shape->characterId, 0x1234);
        EXPECT_EQ(shape->bounds, (SwfRect{0, 10, 0, 20}));
        EXPECT_EQ(shape->edgeBounds, (SwfRect{-3, 4, -5, 6}));
        EXPECT_EQ(shape->usesNonZeroWinding, c.nonZero);
        EXPECT_EQ(shape->usesNonScalingStrokes, c.nonScaling);
        EXPECT_EQ(shape->usesScalingStrokes, c.scaling);
    }
}

TEST(ShapeRecords, SelectionsResolveToTableIndicesAndOutOfRangeOnesToNone) {
    struct Case {
        uint32_t fill0, fill1, line;
        int32_t expectFill0, expectFill1, expectLine;
    };
    // Three fills and two lines; 3-bit fields let selections run past the group.
    const Case cases[] = {
        {0, 0, 0, -1, -1, -1},
        {1, 2, 1, 0, 1, 0},
        {3, 1, 2, 2, 0, 1},
        {4, 7, 3, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fill0 " + std::to_string(c.fill0) + " fill1 " + std::to_string(c.fill1) + " line " +
                     std::to_string(c.line));
        auto shape = Parse(2, ShapeBody(2, {FillStyle::Solid({}), FillStyle::Solid({}), FillStyle::Solid({})},
                                        {Line(1), Line(2)}, 3, 3, [&](ShapeWriter& w) {
                                            w.Change({.fill0 = c.fill0, .fill1 = c.fill1, .line = c.line});
                                            w.StraightEdge(10, 10);
                                        }));
        ASSERT_EQ(shape->edges.size(), 1u);
        EXPECT_EQ(shape->edges[0].fillStyle0, c.expectFill0);
        EXPECT_EQ(shape->edges[0].fillStyle1, c.expectFill1);
        EXPECT_EQ(shape->edges[0].lineStyle, c.expectLine);
    }
}

TEST(ShapeRecords, EdgesBeforeAnySelectionHaveNoStyles) {
    auto shape =
        Parse(1, ShapeBody(1, {FillStyle::Solid({})}, {Line(1)}, 1, 1, [](ShapeWriter& w) { w.StraightEdge(10, 0); }));
    EXPECT_EQ(shape->edges, (std::vector<SwfShapeEdge>{Straight(0, 0, 10, 0, -1, -1, -1, 0)}));
}

TEST(ShapeRecords, NewStylesAppendTablesAndKeptSelectionsResolveAgainstTheNewGroup) {
    for (int version = 2; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::vector<FillStyle> initialFills = {FillStyle::Solid({1, 0, 0, 255}),
                                                     FillStyle::Solid({2, 0, 0, 255})};
        auto shape = Parse(version, ShapeBody(version, initialFills, {Line(10)}, 2, 1, [](ShapeWriter& w) {
                               w.Change({.fill0 = 2, .line = 1});
                               w.StraightEdge(10, 0);
                               NewStyles s;
                               s.fills = {FillStyle::Solid({3, 0, 0, 255}), FillStyle::Solid({4, 0, 0, 255}),
                                          FillStyle::Solid({5, 0, 0, 255})};
                               s.lines = {Line(20), Line(30)};
                               s.fillBits = 3;  // wider than before: later selections use it
                               s.lineBits = 2;
                               w.Change({.fill1 = 3, .newStyles = s});
                               w.StraightEdge(0, 10);
                               w.Change({.fill0 = 4, .line = 2});  // fill 4 is past the new group of three
                               w.StraightEdge(-10, 0);
                           }));
        ASSERT_EQ(shape->fillStyles.size(), 5u);
        ASSERT_EQ(shape->lineStyles.size(), 3u);
        EXPECT_EQ(shape->fillStyles[3]->color, Rgba(4, 0, 0, 255));
        EXPECT_EQ(shape->lineStyles[2]->width, 30);
        const std::vector<SwfShapeEdge> expected = {
            Straight(0, 0, 10, 0, 1, -1, 0, 1, 0),
            // fill0 2 of the new group is table index 3; fill1 3 is index 4; line 1 is index 1.
            Straight(10, 0, 10, 10, 3, 4, 1, 2, 1),
            Straight(10, 10, 0, 10, -1, 4, 2, 3, 1),
        };
        EXPECT_EQ(shape->edges, expected);
    }
}

TEST(ShapeRecords, NewStylesInsideNewStylesKeepCountingGroups) {
    auto shape = Parse(3, ShapeBody(3, {}, {}, 0, 0, [](ShapeWriter& w) {
                           for (int group = 1; group <= 3; ++group) {
                               NewStyles s;
                               s.fills = {FillStyle::Solid({uint8_t(group), 0, 0, 255})};
                               w.Change({.fill1 = 0, .newStyles = s});  // fill bits are 0 here, so this writes nothing
                               w.Change({.fill1 = 1});
                               w.StraightEdge(group, 0);
                           }
                       }));
    ASSERT_EQ(shape->edges.size(), 3u);
    for (int32_t group = 1; group <= 3; ++group) {
        const SwfShapeEdge& e = shape->edges[static_cast<size_t>(group - 1)];
        EXPECT_EQ(e.styleGroup, group);
        EXPECT_EQ(e.fillStyle1, group - 1);
        EXPECT_EQ(shape->fillStyles[static_cast<size_t>(group - 1)]->color, Rgba(uint8_t(group), 0, 0, 255));
    }
}

TEST(ShapeRecords, SubpathsChangeAtMovesNewStylesAndRealLineChangesOnly) {
    auto shape = Parse(3, ShapeBody(3, {FillStyle::Solid({})}, {Line(1), Line(2)}, 1, 2, [](ShapeWriter& w) {
                           w.StraightEdge(1, 0);                           // 0
                           w.Change({.moveTo = {{50, 60}}});               // +1
                           w.StraightEdge(1, 0);                           // 1
                           w.Change({.line = 1});                          // line 0 -> 1: +1
                           w.StraightEdge(1, 0);                           // 2
                           w.Change({.line = 1});                          // same line: no change
                           w.Change({.fill0 = 1, .fill1 = 1});             // fills alone: no change
                           w.StraightEdge(1, 0);                           // 2
                           w.Change({.moveTo = {{0, 0}}, .moveBits = 0});  // MoveBits 0: pen to (0, 0), +1
                           w.StraightEdge(0, 7);                           // 3
                           w.Change({.moveTo = {{9, 9}}, .line = 2});      // move and line change: +2
                           w.StraightEdge(1, 0);                           // 5
                           NewStyles s;
                           w.Change({.line = 0, .newStyles = s});  // new styles and line change: +2
                           w.StraightEdge(1, 0);                   // 7
                       }));
    std::vector<int32_t> subpaths;
    for (const SwfShapeEdge& e : shape->edges) subpaths.push_back(e.subpath);
    EXPECT_EQ(subpaths, (std::vector<int32_t>{0, 1, 2, 2, 3, 5, 7}));
    EXPECT_EQ(shape->edges[4].startX, 0.0f);
    EXPECT_EQ(shape->edges[4].startY, 0.0f);
    EXPECT_EQ(shape->edges[5].startX, 9.0f);
    EXPECT_EQ(shape->edges[5].lineStyle, 1);
    EXPECT_EQ(shape->edges[6].lineStyle, -1);
    EXPECT_EQ(shape->edges[6].styleGroup, 1);
}

TEST(ShapeRecords, ZeroSelectionBitWidthsReadNothingAndSelectNone) {
    auto shape = Parse(1, ShapeBody(1, {FillStyle::Solid({})}, {Line(1)}, 0, 0, [](ShapeWriter& w) {
                           w.Change({.fill0 = 1, .fill1 = 1, .line = 1});  // 0-bit fields: the values are dropped
                           w.StraightEdge(4, 4);
                       }));
    EXPECT_EQ(shape->edges, (std::vector<SwfShapeEdge>{Straight(0, 0, 4, 4, -1, -1, -1, 0)}));
}

TEST(ShapeRecords, ParseShapeReservesTheExpectedEdgeCountAndDecodesTheSameShape) {
    const auto bytes = ShapeBody(2, {FillStyle::Solid({})}, {}, 1, 0, [](ShapeWriter& w) {
        for (int i = 0; i < 40; ++i) w.StraightEdge(i + 1, -i);
    });
    auto plain = Parse(2, bytes);
    auto reserved = Parse(2, bytes, Count(2, bytes));
    EXPECT_EQ(reserved->edges, plain->edges);
    EXPECT_EQ(reserved->edges.capacity(), 40u);
    // A count far beyond what the bytes could hold reserves no more than they could.
    auto overstated = Parse(2, bytes, int64_t{1} << 40);
    EXPECT_EQ(overstated->edges, plain->edges);
    EXPECT_LE(overstated->edges.capacity(), bytes.size());
}

TEST(ShapeRecords, ReadShapeWithStyleReplacesWhatTheShapeHeld) {
    const auto bytes = ShapeBody(3, {}, {}, 0, 0, [](ShapeWriter& w) { w.StraightEdge(3, 0); });
    SwfShapeData shape;
    shape.fillStyles.push_back(std::make_shared<SwfFillStyle>());
    shape.edges.push_back(SwfShapeEdge{});
    shape.usesScalingStrokes = true;
    SwfBitReader reader = ReaderOver(bytes);
    SwfShapeParser::ReadShapeWithStyle(reader, 3, shape);
    EXPECT_TRUE(shape.fillStyles.empty());
    EXPECT_FALSE(shape.usesScalingStrokes);
    EXPECT_EQ(shape.edges, (std::vector<SwfShapeEdge>{Straight(0, 0, 3, 0, -1, -1, -1, 0)}));
}

TEST(ShapeRecords, GlyphShapesSelectTheirWhiteFillAndComputeTheirBounds) {
    ShapeWriter w(3);
    w.BeginRecords(2, 0);
    w.Change({.moveTo = {{0, -700}}, .fill1 = 1});
    w.StraightEdge(500, 0);
    w.CurvedEdge(0, 400, -250, 350);
    w.Change({.fill1 = 2});  // past the one fill: none
    w.StraightEdge(-250, -750);
    w.End();
    SwfBitReader reader = ReaderOver(w.Take());
    auto glyph = SwfShapeParser::ParseGlyphShape(reader);
    EXPECT_EQ(reader.Remaining(), 0);
    ASSERT_EQ(glyph->fillStyles.size(), 1u);
    EXPECT_EQ(glyph->fillStyles[0]->type, 0x00);
    EXPECT_EQ(glyph->fillStyles[0]->color, 0xFFFFFFFFu);
    EXPECT_TRUE(glyph->lineStyles.empty());
    const std::vector<SwfShapeEdge> expected = {
        Straight(0, -700, 500, -700, -1, 0, -1, 1),
        Curve(500, -700, 500, -300, 250, 50, -1, 0, -1, 1),
        Straight(250, 50, 0, -700, -1, -1, -1, 1),
    };
    EXPECT_EQ(glyph->edges, expected);
    EXPECT_EQ(glyph->bounds, (SwfRect{0, 500, -700, 50}));
    EXPECT_EQ(glyph->edgeBounds, glyph->bounds);
}

TEST(ShapeRecords, EdgesOnlyResolveAgainstTablesTheCallerFilledAndLeaveBoundsAlone) {
    for (int version : {3, 4}) {
        ShapeWriter w(version);
        w.BeginRecords(2, 1);
        w.Change({.fill0 = 2, .line = 1});
        w.CurvedEdge(1, 2, 3, 4);
        w.End();
        SwfShapeData shape;
        shape.fillStyles = {std::make_shared<SwfFillStyle>(), std::make_shared<SwfFillStyle>()};
        shape.lineStyles = {std::make_shared<SwfLineStyle>()};
        shape.edgeBounds = SwfRect{5, 6, 7, 8};
        SwfBitReader reader = ReaderOver(w.Take());
        SwfShapeParser::ReadEdgesOnly(reader, shape, version);
        EXPECT_EQ(shape.edges, (std::vector<SwfShapeEdge>{Curve(0, 0, 1, 2, 4, 6, 1, -1, 0, 1)}));
        EXPECT_EQ(shape.edgeBounds, (SwfRect{5, 6, 7, 8}));
    }
}

TEST(ShapeRecords, ShapeRecordsWriteTheirBoundsOnlyWhenAsked) {
    ShapeWriter w(3);
    w.BeginRecords(0, 0);
    w.Change({.moveTo = {{-20, 30}}});
    w.StraightEdge(7, -9);
    w.End();
    const auto bytes = w.Take();
    SwfShapeData shape;
    SwfRect bounds{};
    SwfBitReader reader = ReaderOver(bytes);
    SwfShapeParser::ReadShapeRecords(reader, shape, 3, 0, 0, &bounds);
    EXPECT_EQ(bounds, (SwfRect{-20, -13, 21, 30}));
}

TEST(ShapeRecords, MalformedBodiesFailWithTheReadersMessagesInDecodeAndCountAlike) {
    struct Case {
        const char* name;
        int version;
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        auto b = ShapeBody(
            3, {FillStyle::Solid({})}, {}, 1, 0, [](ShapeWriter& w) { w.StraightEdge(1, 1); }, false);
        // The last byte pads the edge with five zero bits: too few to be an end record.
        const int end = static_cast<int>(b.size());
        cases.push_back({"records without an end record", 3, b, BitOverrun(end)});
    }
    {
        auto b = ShapeBody(
            2, {}, {}, 0, 0, [](ShapeWriter& w) { w.CurvedEdge(1000, 1000, 1000, 1000); }, false);
        b.pop_back();
        cases.push_back({"curve cut in its coordinates", 2, b, BitOverrun(static_cast<int>(b.size()))});
    }
    {
        auto b = ShapeBody(
            1, {}, {}, 0, 0,
            [](ShapeWriter& w) {
                w.Change({.moveTo = {{100000, -100000}}});
            },
            false);
        b.resize(b.size() - 2);
        cases.push_back({"move cut in its coordinates", 1, b, BitOverrun(static_cast<int>(b.size()))});
    }
    {
        ShapeWriter w(3);
        w.Header(1, Rect{0, 1000, 0, 1000});
        auto b = w.Take();
        b.resize(3);
        cases.push_back({"bounds cut", 3, b, BitOverrun(3)});
    }
    {
        ShapeWriter w(4);
        w.Header(1, Rect{0, 0, 0, 0}, Rect{0, 0, 0, 0});
        auto b = w.Take();
        b.pop_back();  // the flag byte
        cases.push_back({"version 4 flags missing", 4, b, BitOverrun(static_cast<int>(b.size()))});
    }
    {
        ShapeWriter w(1);
        w.Header(1, Rect{});
        auto b = w.Take();
        b.push_back(1);  // one fill style, no type byte
        cases.push_back(
            {"style array cut", 1, b, ByteOverrun(1, static_cast<int>(b.size()), static_cast<int>(b.size()))});
    }
    {
        FillStyle bad;
        bad.type = 0x11;
        auto b = ShapeBody(3, {}, {}, 0, 0, [&](ShapeWriter& w) {
            NewStyles s;
            s.fills = {bad};
            w.Change({.newStyles = s});
        });
        cases.push_back({"unknown fill in new styles", 3, b, "Unknown fill style type 0x11."});
    }
    {
        auto b = ShapeBody(
            4, {}, {}, 0, 0, [](ShapeWriter& w) { w.StraightEdge(1, 2); }, false);
        cases.push_back({"end record missing in version 4", 4, b, BitOverrun(static_cast<int>(b.size()))});
    }
    { cases.push_back({"empty body", 2, {}, ByteOverrun(2, 0, 0)}); }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFailure([&] { Parse(c.version, c.bytes); }), c.expected);
        EXPECT_EQ(ReadFailure([&] { Count(c.version, c.bytes); }), c.expected);
    }
}

TEST(ShapeRecords, FailuresNameAbsoluteOffsetsInsideALargerBuffer) {
    auto body = ShapeBody(
        3, {FillStyle::Solid({})}, {}, 1, 0, [](ShapeWriter& w) { w.StraightEdge(5, 5); }, false);
    std::vector<uint8_t> buffer(100, 0xAA);
    buffer.insert(buffer.end(), body.begin(), body.end());
    buffer.insert(buffer.end(), 20, 0xFF);  // bytes after the window that must not be read
    const int end = 100 + static_cast<int>(body.size());
    EXPECT_EQ(ReadFailure([&] {
                  SwfBitReader r = ReaderOver(buffer);
                  r.SetWindow(100, static_cast<int64_t>(body.size()));
                  SwfShapeParser::ParseShape(r, 3, 10, 0);
              }),
              BitOverrun(end));
}

TEST(ShapeRecords, CountingAgreesWithDecodingOverAMixedShape) {
    for (int version = 1; version <= 4; ++version) {
        const auto bytes =
            ShapeBody(version, {FillStyle::Solid({}), FillStyle::Bitmap(0x41, 3, TestSwf::Matrix::Scale(2, 2))},
                      {Line(5)}, 2, 1, [](ShapeWriter& w) {
                          for (int i = 0; i < 10; ++i) {
                              w.Change({.moveTo = {{i * 100, -i}}, .fill0 = uint32_t(i % 3), .line = uint32_t(i % 2)});
                              w.StraightEdge(i, 0);
                              w.CurvedEdge(1, 2, 3, -4);
                              NewStyles s;
                              TestSwf::Gradient g;
                              g.stops = {{0, {}}, {255, {}}};
                              s.fills = {FillStyle::GradientFill(0x13, TestSwf::Matrix{}, g)};
                              s.lines = {Line(uint16_t(i))};
                              if (i % 4 == 0) w.Change({.newStyles = s});
                          }
                      });
        EXPECT_EQ(Count(version, bytes), Parse(version, bytes)->edges.size());
        EXPECT_EQ(Count(version, bytes), 20u);
    }
}

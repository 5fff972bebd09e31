// The MovieClip drawing members run as byte code: what they record into the clip's drawn
// shape (styles, edges, closing edges, path and group numbers) and the bounds the shape
// then reports.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "avm1/display/Avm1GraphicsSurface.h"
#include "avm1/objects/Avm1Function.h"
#include "display/shape/ShapeObject.h"
#include "swf/shape/SwfShapeData.h"
#include "tests/avm1/actions/ActionMachine.h"
#include "tests/avm1/drawing/DrawingScript.h"

namespace Avm1DrawingTest {
namespace {

using Avm1ActionsTest::ActionMachine;

constexpr uint32_t Red = 0xFF0000FFu;  // RGBA word, red in the lowest byte

ShapeObject* DrawnShape(MovieClip* clip) { return dynamic_cast<ShapeObject*>(clip->GetChildAtDepth(-16384)); }

SwfShapeData& Drawn(ActionMachine& machine) {
    ShapeObject* shape = DrawnShape(machine.root);
    EXPECT_NE(shape, nullptr) << "no drawn shape";
    static SwfShapeData none;
    if (!shape || !shape->shapeData) return none;
    shape->shapeData->EnsureDecoded();
    return *shape->shapeData;
}

struct EdgeText {
    float x0, y0, x1, y1;
    int32_t fill, line;
    bool operator==(const EdgeText&) const = default;
};

std::vector<EdgeText> Edges(const SwfShapeData& shape) {
    std::vector<EdgeText> out;
    for (const SwfShapeEdge& e : shape.edges) out.push_back({e.startX, e.startY, e.endX, e.endY, e.fillStyle1, e.lineStyle});
    return out;
}

void PrintTo(const EdgeText& e, std::ostream* out) {
    *out << "(" << e.x0 << "," << e.y0 << ")->(" << e.x1 << "," << e.y1 << ") fill " << e.fill << " line " << e.line;
}

TEST(Avm1DrawingRecords, AnOpenFillIsClosedAtEveryMomentAndStaysClosedAfterEndFill) {
    ActionMachine machine(8);
    machine.Run(Call("lineStyle", {"2"}) + Call("beginFill", {"16711680"}) + Call("moveTo", {"0", "0"}) +
                Call("lineTo", {"100", "0"}) + Call("lineTo", {"100", "100"}));
    const std::vector<EdgeText> closed = {
        {0, 0, 2000, 0, 0, 0}, {2000, 0, 2000, 2000, 0, 0}, {2000, 2000, 0, 0, 0, 0}};
    EXPECT_EQ(Edges(Drawn(machine)), closed) << "the closing edge carries the fill and the line";
    ASSERT_EQ(Drawn(machine).fillStyles.size(), 1u);
    EXPECT_EQ(Drawn(machine).fillStyles[0]->color, Red);
    ASSERT_EQ(Drawn(machine).lineStyles.size(), 1u);
    EXPECT_EQ(Drawn(machine).lineStyles[0]->width, 40);

    machine.Run(Call("endFill", {}));
    EXPECT_EQ(Edges(Drawn(machine)), closed);
    machine.Run(Call("lineTo", {"0", "100"}));
    ASSERT_EQ(Drawn(machine).edges.size(), 4u) << "the old closing edge stays; no new one without a fill";
    EXPECT_EQ(Edges(Drawn(machine))[3], (EdgeText{2000, 2000, 0, 2000, -1, 0})) << "from the pen";
    EXPECT_NE(Drawn(machine).edges[3].subpath, Drawn(machine).edges[2].subpath) << "endFill starts a new path";
}

TEST(Avm1DrawingRecords, EachEdgeReplacesTheClosingEdgeAndOneEndingAtTheStartAddsNone) {
    ActionMachine machine(8);
    machine.Run(Call("beginFill", {"255"}) + Call("moveTo", {"10", "10"}) + Call("lineTo", {"20", "10"}));
    EXPECT_EQ(Edges(Drawn(machine)), (std::vector<EdgeText>{{200, 200, 400, 200, 0, -1}, {400, 200, 200, 200, 0, -1}}));
    machine.Run(Call("curveTo", {"20", "20", "10", "20"}));
    EXPECT_EQ(Edges(Drawn(machine)), (std::vector<EdgeText>{{200, 200, 400, 200, 0, -1},
                                                           {400, 200, 200, 400, 0, -1},
                                                           {200, 400, 200, 200, 0, -1}}));
    EXPECT_TRUE(Drawn(machine).edges[1].isCurve);
    EXPECT_EQ(Drawn(machine).edges[1].controlX, 400.0f);
    machine.Run(Call("lineTo", {"10.02", "10"}));
    EXPECT_EQ(Drawn(machine).edges.size(), 3u) << "an end within half a twip of the start closes the contour";
}

TEST(Avm1DrawingRecords, EdgesWithoutStylesStillCountAndCoordinatesSaturate) {
    ActionMachine machine(8);
    machine.Run(Call("moveTo", {"NaN", "5"}) + Call("lineTo", {"1e20", "0"}) + Call("lineTo", {"-1e20", "-3.99"}));
    const SwfShapeData& shape = Drawn(machine);
    ASSERT_EQ(shape.edges.size(), 2u);
    EXPECT_EQ(Edges(shape)[0], (EdgeText{0, 100, 2147483648.0f, 0, -1, -1}));
    EXPECT_EQ(Edges(shape)[1], (EdgeText{2147483648.0f, 0, -2147483648.0f, -79, -1, -1})) << "truncated toward zero";
    EXPECT_EQ(shape.edgeBounds.yMin, -79);
    EXPECT_EQ(shape.edgeBounds.yMax, 100);
    EXPECT_EQ(shape.edgeBounds.xMax, 2147483647) << "held in the int32 range";
}

TEST(Avm1DrawingRecords, LineStyleArgumentsAreConverted) {
    struct Case {
        std::string call;
        int32_t width;
        bool noH, noV;
        uint8_t caps, join;
        float miter;
        uint32_t color;
    };
    const Case cases[] = {
        {Call("lineStyle", {"Infinity"}), 0, false, false, 0, 0, 3.0f, 0xFF000000u},
        {Call("lineStyle", {"NaN"}), 0, false, false, 0, 0, 3.0f, 0xFF000000u},
        {Call("lineStyle", {"-3"}), 0, false, false, 0, 0, 3.0f, 0xFF000000u},
        {Call("lineStyle", {"1.04"}), 20, false, false, 0, 0, 3.0f, 0xFF000000u},
        {Call("lineStyle", {"1.99"}), 39, false, false, 0, 0, 3.0f, 0xFF000000u},
        {Call("lineStyle", {"null"}), 0, false, false, 0, 0, 3.0f, 0xFF000000u},
        {Call("lineStyle", {"2", "0", "100", "false", "\"none\"", "\"square\"", "\"miter\"", "NaN"}), 40, true, true,
         2, 2, 3.0f, 0xFF000000u},
        {Call("lineStyle", {"2", "255", "50", "true", "\"Vertical\"", "\"none\"", "\"bevel\"", "-1"}), 40, false,
         false, 1, 1, 0.0f, 0x80FF0000u},
        {Call("lineStyle", {"2", "0", "0", "0", "\"vertical\"", "\"Square\"", "\"round\"", "7.5"}), 40, true, false,
         0, 0, 7.5f, 0x00000000u},
        {Call("lineStyle", {"2", "0", "100", "0", "\"horizontal\""}), 40, false, true, 0, 0, 3.0f, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ActionMachine machine(8);
        machine.Run(c.call);
        const SwfShapeData& shape = Drawn(machine);
        ASSERT_EQ(shape.lineStyles.size(), 1u);
        const SwfLineStyle& style = *shape.lineStyles[0];
        EXPECT_EQ(style.width, c.width);
        EXPECT_EQ(style.noHScale, c.noH);
        EXPECT_EQ(style.noVScale, c.noV);
        EXPECT_EQ(style.startCap, c.caps);
        EXPECT_EQ(style.endCap, c.caps);
        EXPECT_EQ(style.joinStyle, c.join);
        EXPECT_EQ(style.miterLimit, c.miter);
        EXPECT_EQ(style.color, c.color);
    }
    ActionMachine machine(8);
    machine.Run(Call("lineStyle", {"3"}) + Call("lineTo", {"1", "1"}) + Call("lineStyle", {}) + Call("lineTo", {"2", "2"}) +
                Call("lineStyle", {"undefined"}) + Call("lineTo", {"3", "3"}));
    EXPECT_EQ(Drawn(machine).lineStyles.size(), 1u) << "lineStyle() and lineStyle(undefined) add no style";
    EXPECT_EQ(Edges(Drawn(machine))[1].line, -1);
    EXPECT_EQ(Edges(Drawn(machine))[2].line, -1);
}

TEST(Avm1DrawingRecords, BeginFillColoursAndAlphas) {
    struct Case {
        std::string arguments;
        uint32_t color;
    };
    const Case cases[] = {
        {Call("beginFill", {"16711680"}), Red},
        {Call("beginFill", {"16711680", "50"}), 0x800000FFu},  // 127.5 rounds to even
        {Call("beginFill", {"16711680", "NaN"}), 0x000000FFu},
        {Call("beginFill", {"16711680", "250"}), Red},
        {Call("beginFill", {"4294967295d"}), 0xFF000000u},  // not wrapped: black
        {Call("beginFill", {"-1"}), 0xFFFFFFFFu},
        {Call("beginFill", {"null"}), 0xFF000000u},
        {Call("beginFill", {"\"65280\""}), 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ActionMachine machine(8);
        machine.Run(c.arguments);
        ASSERT_EQ(Drawn(machine).fillStyles.size(), 1u);
        EXPECT_EQ(Drawn(machine).fillStyles[0]->color, c.color);
        EXPECT_EQ(Drawn(machine).fillStyles[0]->type, SwfFillStyle::Solid);
    }
    ActionMachine machine(8);
    machine.Run(Call("beginFill", {"255"}) + Call("beginFill", {}) + Call("lineTo", {"5", "5"}) +
                Call("beginFill", {"255"}) + Call("beginFill", {"undefined"}) + Call("lineTo", {"9", "0"}));
    EXPECT_EQ(Edges(Drawn(machine)), (std::vector<EdgeText>{{0, 0, 100, 100, -1, -1}, {100, 100, 180, 0, -1, -1}}))
        << "beginFill() and beginFill(undefined) end the fill";
}

TEST(Avm1DrawingRecords, AFillBegunAfterLinesStartsANewStyleGroup) {
    ActionMachine machine(8);
    machine.Run(Call("beginFill", {"1"}) + Call("lineTo", {"5", "0"}) + Call("beginFill", {"2"}) +
                Call("lineTo", {"5", "5"}) + Call("lineStyle", {"1"}) + Call("lineTo", {"0", "5"}) +
                Call("beginFill", {"3"}) + Call("lineTo", {"0", "0"}));
    std::vector<int32_t> groups;
    for (const SwfShapeEdge& e : Drawn(machine).edges)
        if (e.startX != e.endX || e.startY != e.endY) groups.push_back(e.styleGroup);
    // Fill 1's edge and its closing edge, fill 2's edge, the lined edge and its closing
    // edge in the group of fills begun before any line; fill 3's edge and closing edge after.
    EXPECT_EQ(groups, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1}));
}

TEST(Avm1DrawingRecords, BoundsFollowTheOlderRulesBeforeSwf8) {
    for (const int32_t version : {7, 8}) {
        SCOPED_TRACE(version);
        ActionMachine machine(version);
        machine.Run(Call("moveTo", {"0", "0"}) + Call("curveTo", {"50", "100", "100", "0"}));
        ShapeObject* shape = DrawnShape(machine.root);
        ASSERT_NE(shape, nullptr);
        const DisplayRect curve = shape->GetBounds();
        EXPECT_EQ(curve.yMax, version == 7 ? 2000 : 1000) << "the control point, or the curve's extreme";
        machine.Run(Call("clear", {}) + Call("lineStyle", {"0.5"}) + Call("moveTo", {"10", "10"}) +
                    Call("lineTo", {"20", "10"}));
        const DisplayRect line = shape->GetBounds();
        const int32_t margin = version == 7 ? 10 : 5;
        EXPECT_EQ(line.xMin, 200 - margin);
        EXPECT_EQ(line.xMax, 400 + margin);
        EXPECT_EQ(line.yMin, 200 - margin);
        EXPECT_EQ(line.yMax, 200 + margin);
        const DisplayRect clip = DisplayObject::ComputeBounds(machine.root, Matrix2D{}, false);
        EXPECT_EQ(clip, line) << "the clip's bounds hold its drawing";
    }
}

TEST(Avm1DrawingRecords, ClearEmptiesTheShapeAndReusesItsFillStyles) {
    ActionMachine machine(8);
    machine.Run(Call("lineStyle", {"1"}) + Call("beginFill", {"1"}) + Call("lineTo", {"5", "5"}));
    ShapeObject* shape = DrawnShape(machine.root);
    ASSERT_NE(shape, nullptr);
    const std::shared_ptr<SwfFillStyle> first = Drawn(machine).fillStyles.at(0);
    const int32_t revision = shape->revision;
    machine.Run(Call("clear", {}));
    EXPECT_GT(shape->revision, revision);
    EXPECT_TRUE(Drawn(machine).edges.empty());
    EXPECT_TRUE(Drawn(machine).fillStyles.empty());
    EXPECT_TRUE(Drawn(machine).lineStyles.empty());
    EXPECT_TRUE(shape->GetBounds().IsEmpty());
    machine.Run(Call("lineTo", {"1", "0"}) + Call("beginFill", {"2"}) + Call("lineTo", {"1", "1"}));
    EXPECT_EQ(Edges(Drawn(machine)), (std::vector<EdgeText>{{0, 0, 20, 0, -1, -1}, {20, 0, 20, 20, 0, -1}, {20, 20, 20, 0, 0, -1}}))
        << "no line and no fill after clear, the pen back at (0, 0)";
    EXPECT_EQ(Drawn(machine).fillStyles.at(0), first) << "the fill-style object made before the clear";
    EXPECT_EQ(first->color, 0xFF020000u);
}

TEST(Avm1DrawingRecords, ClearOnAClipThatNeverDrewMakesAnEmptyShapeAtTheDrawingDepth) {
    ActionMachine machine(8);
    EXPECT_EQ(DrawnShape(machine.root), nullptr);
    machine.Run(Call("clear", {}));
    ASSERT_NE(DrawnShape(machine.root), nullptr);
    EXPECT_TRUE(Drawn(machine).edges.empty());
    EXPECT_TRUE(DrawnShape(machine.root)->GetBounds().IsEmpty());
}

TEST(Avm1DrawingRecords, MembersAreHiddenBeforeSwf6AndDoNothingForOtherReceivers) {
    const char* typeOf = R"(
        Push "_root"
        GetVariable
        Push "lineTo"
        GetMember
        TypeOf
        Trace
        Push "_root"
        GetVariable
        Push "beginBitmapFill"
        GetMember
        TypeOf
        Trace
    )";
    EXPECT_EQ(ActionMachine(5).Run(typeOf), (std::vector<std::string>{"undefined", "undefined"}));
    EXPECT_EQ(ActionMachine(7).Run(typeOf), (std::vector<std::string>{"function", "undefined"}));
    EXPECT_EQ(ActionMachine(8).Run(typeOf), (std::vector<std::string>{"function", "function"}));

    ActionMachine machine(8);
    auto* lineTo = dynamic_cast<Avm1Function*>(machine.context->GetMovieClipPrototype()->GetMember(u"lineTo", machine.context.Get()).AsObject());
    ASSERT_NE(lineTo, nullptr);
    Avm1Object* plain = Avm1Object::Create();
    EXPECT_TRUE(lineTo->InvokeAsScriptFrame(machine.context.Get(), Avm1Value::FromObject(plain),
                                            {Avm1Value::FromNumber(5), Avm1Value::FromNumber(5)})
                    .IsUndefined());
    EXPECT_EQ(DrawnShape(machine.root), nullptr) << "no surface for a receiver that is not a clip";
}

TEST(Avm1DrawingRecords, ThousandsOfSegmentsKeepOneClosingEdge) {
    ActionMachine machine(8);
    std::string loop = Call("beginFill", {"255"}) + R"(
        Push "i", 0
        DefineLocal
      top:
        Push "i"
        GetVariable
        Push 5000
        Less2
        Not
        If done
        Push "i"
        GetVariable
        Push 2
        Modulo
        Push "i"
        GetVariable
        Push 2, "_root"
        GetVariable
        Push "lineTo"
        CallMethod
        Pop
        Push "i", "i"
        GetVariable
        Increment
        SetVariable
        Jump top
      done:
    )";
    machine.Run(loop);
    const SwfShapeData& shape = Drawn(machine);
    EXPECT_EQ(shape.edges.size(), 5001u) << "5000 edges and one closing edge";
    EXPECT_EQ(shape.edges.back().endX, 0.0f);
    EXPECT_EQ(shape.edgeBounds.xMax, 4999 * 20);
    EXPECT_EQ(shape.edgeBounds.yMax, 20);
}

TEST(Avm1DrawingRecords, ADuplicatedClipDrawsOnAnIndependentCopy) {
    ActionMachine machine(8);
    machine.Run(Call("lineStyle", {"1"}) + Call("beginFill", {"255"}) + Call("lineTo", {"10", "0"}) +
                Call("lineTo", {"10", "10"}));
    auto* duplicate = GcNew<MovieClip>(nullptr, nullptr);
    machine.stage->PlaceChildAtDepth(duplicate, 5);
    machine.context->CopyGraphicsSurface(machine.root, duplicate);
    Avm1GraphicsSurface* copy = machine.context->GetGraphicsSurface(duplicate);
    ASSERT_NE(copy, nullptr);
    ShapeObject* copied = DrawnShape(duplicate);
    ASSERT_NE(copied, nullptr);
    copied->shapeData->EnsureDecoded();
    EXPECT_EQ(copied->shapeData->edges, Drawn(machine).edges);
    ASSERT_EQ(copied->shapeData->fillStyles.size(), 1u);
    EXPECT_NE(copied->shapeData->fillStyles[0], Drawn(machine).fillStyles[0]) << "styles are deep copies";
    EXPECT_NE(copied->shapeData->lineStyles[0], Drawn(machine).lineStyles[0]);
    EXPECT_GT(copied->revision, 0);

    copy->LineTo(0, 10);
    copied->shapeData->EnsureDecoded();
    EXPECT_EQ(copied->shapeData->edges.size(), 4u) << "the copy's closing edge was replaced, as in the original";
    EXPECT_EQ(Drawn(machine).edges.size(), 3u) << "the original is untouched";
    copied->shapeData->fillStyles[0]->color = 0;
    EXPECT_EQ(Drawn(machine).fillStyles[0]->color, 0xFFFF0000u);
}

}  // namespace
}  // namespace Avm1DrawingTest

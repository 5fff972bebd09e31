// Gradient and bitmap fills and gradient lines of the drawing members, run as byte code:
// the fill records they make from script arrays and matrix objects, the calls they refuse,
// and the blend-mode names of the display builtins.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/builtins/Avm1DrawingApi.h"
#include "avm1/objects/Avm1BitmapDataObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/shape/ShapeObject.h"
#include "swf/shape/SwfShapeData.h"
#include "tests/avm1/actions/ActionMachine.h"
#include "tests/avm1/drawing/DrawingScript.h"

namespace Avm1DrawingTest {
namespace {

using Avm1ActionsTest::ActionMachine;

const std::string Box100 =
    Object({{"matrixType", "\"box\""}, {"w", "100"}, {"h", "100"}, {"r", "0"}, {"x", "0"}, {"y", "0"}});

SwfShapeData* Shape(ActionMachine& machine) {
    auto* shape = dynamic_cast<ShapeObject*>(machine.root->GetChildAtDepth(-16384));
    if (!shape || !shape->shapeData) return nullptr;
    shape->shapeData->EnsureDecoded();
    return shape->shapeData.get();
}

// The fill styles recorded after running the text in a new machine of that version.
std::vector<SwfFillStyle> FillsAfter(int32_t version, const std::string& text) {
    ActionMachine machine(version);
    machine.Run(text);
    std::vector<SwfFillStyle> fills;
    if (SwfShapeData* shape = Shape(machine))
        for (const auto& style : shape->fillStyles) fills.push_back(*style);
    return fills;
}

std::string Gradient(const std::string& type, const std::vector<std::string>& more = {}) {
    std::string text;
    const std::vector<std::string> base = {type, Array({"16711680", "255"}), Array({"100", "50"}), Array({"0", "255"}),
                                           Box100};
    std::vector<std::string> all = base;
    all.insert(all.end(), more.begin(), more.end());
    // Call() takes an initializer list; build the call by hand for a variable count.
    for (auto it = all.rbegin(); it != all.rend(); ++it) text += it->back() == '\n' ? *it : Value(*it);
    return text + "Push " + std::to_string(all.size()) + ", \"_root\"\nGetVariable\nPush \"beginGradientFill\"\nCallMethod\nPop\n";
}

TEST(Avm1DrawingFills, GradientFillFromArraysAndABoxMatrix) {
    const std::vector<SwfFillStyle> fills = FillsAfter(8, Gradient("\"linear\""));
    ASSERT_EQ(fills.size(), 1u);
    const SwfFillStyle& fill = fills[0];
    EXPECT_EQ(fill.type, SwfFillStyle::LinearGradient);
    EXPECT_FLOAT_EQ(fill.matrix.a, 100.0f / 1638.4f);
    EXPECT_FLOAT_EQ(fill.matrix.d, 100.0f / 1638.4f);
    EXPECT_EQ(fill.matrix.b, 0.0f);
    EXPECT_EQ(fill.matrix.c, 0.0f);
    EXPECT_EQ(fill.matrix.tx, 1000.0f);
    EXPECT_EQ(fill.matrix.ty, 1000.0f);
    ASSERT_NE(fill.gradient, nullptr);
    EXPECT_EQ(fill.gradient->records,
              (std::vector<SwfGradientRecord>{{0, SwfPackRgba(255, 0, 0, 255)}, {255, SwfPackRgba(0, 0, 255, 127)}}));
    EXPECT_EQ(fill.gradient->spreadMode, 0);
    EXPECT_EQ(fill.gradient->interpolationMode, 0);
}

TEST(Avm1DrawingFills, GradientArgumentsAndTheirRefusals) {
    const std::string keep = Call("beginFill", {"1"});
    struct Case {
        int32_t version;
        std::string text;
        uint8_t type;  // 0: the solid fill begun first is still the only fill
        float focal = 0.0f;
        uint8_t spread = 0;
        uint8_t interpolation = 0;
    };
    const Case cases[] = {
        {7, keep + Gradient("\"linear\"", {"\"pad\""}), 0},  // six arguments need SWF 8
        {8, keep + Gradient("\"linear\"", {"\"reflect\"", "\"linearRGB\""}), 0x10, 0.0f, 1, 1},
        {8, keep + Gradient("\"linear\"", {"\"REFLECT\"", "\"linearrgb\""}), 0x10, 0.0f, 0, 0},
        {8, keep + Gradient("\"linear\"", {"\"repeat\""}), 0x10, 0.0f, 2},
        {8, keep + Gradient("\"Linear\""), 0},
        {8, keep + Gradient("\"radial\"", {"\"pad\"", "\"rgb\"", "0.001"}), 0x12},
        {8, keep + Gradient("\"radial\"", {"\"pad\"", "\"rgb\"", "0.5"}), 0x13, 0.5f},
        {8, keep + Gradient("\"radial\"", {"\"pad\"", "\"rgb\"", "5"}), 0x13, 1.0f},
        {8, keep + Gradient("\"radial\"", {"\"pad\"", "\"rgb\"", "-0.3"}), 0x13, -76.0f / 256.0f},
        {8, keep + Gradient("\"linear\"", {"1", "2", "3", "4"}), 0},  // nine arguments
        {8, keep + Call("beginGradientFill", {"\"linear\"", Array({"1"}), Array({"1"}), Array({"1"}), "5"}), 0},
        {8, keep + Call("beginGradientFill", {"\"linear\"", Array({"1"}), Array({"1"}), Array({"1"})}), 0},
        {8, keep + Call("beginGradientFill", {"\"linear\"", Array({"1", "2"}), Array({"1"}), Array({"1", "2"}), Box100}), 0},
        {8, keep + Call("beginGradientFill", {"\"linear\"", Array({"1"}), Array({"1"}), Array({"256"}), Box100}), 0},
        {8, keep + Call("beginGradientFill", {"\"linear\"", Array({"1"}), Array({"1"}), Array({"-1"}), Box100}), 0},
        {8, keep + Call("beginGradientFill", {"\"linear\"", "7", Array({"1"}), Array({"1"}), Box100}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<SwfFillStyle> fills = FillsAfter(c.version, c.text);
        if (c.type == 0) {
            EXPECT_EQ(fills.size(), 1u) << "the call is refused";
            continue;
        }
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[1].type, c.type);
        ASSERT_NE(fills[1].gradient, nullptr);
        EXPECT_EQ(fills[1].gradient->focalPoint, c.focal);
        EXPECT_EQ(fills[1].gradient->spreadMode, c.spread);
        EXPECT_EQ(fills[1].gradient->interpolationMode, c.interpolation);
    }

    ActionMachine machine(8);
    machine.Run(keep + Call("beginGradientFill", {}) + Call("lineTo", {"1", "1"}));
    ASSERT_NE(Shape(machine), nullptr);
    EXPECT_EQ(Shape(machine)->edges.at(0).fillStyle1, -1) << "no arguments end the fill";
}

TEST(Avm1DrawingFills, GradientRecordsFromArrayLikeObjects) {
    struct Case {
        std::string colors, alphas, ratios;
        std::vector<SwfGradientRecord> records;  // empty: refused
    };
    const Case cases[] = {
        {Array({"255"}), Array({"100"}), Array({"255.9"}), {{255, SwfPackRgba(0, 0, 255, 255)}}},
        {Array({"255"}), Array({"100"}), Array({"-0.5"}), {{0, SwfPackRgba(0, 0, 255, 255)}}},
        {Array({"255"}), Array({"100"}), Array({"NaN"}), {{0, SwfPackRgba(0, 0, 255, 255)}}},
        {Object({{"length", "2"}, {"0", "16711680"}, {"1", "65280"}}), Array({"100", "0"}), Array({"0", "255"}),
         {{0, SwfPackRgba(255, 0, 0, 255)}, {255, SwfPackRgba(0, 255, 0, 0)}}},
        // No member 1: the alpha is the colour number, and the ratio that alpha.
        {Array({"16711680", "40"}), Object({{"length", "2"}, {"0", "100"}}), Object({{"length", "2"}, {"0", "0"}}),
         {{0, SwfPackRgba(255, 0, 0, 255)}, {40, SwfPackRgba(0, 0, 40, 102)}}},
        {Array({"16711680", "255"}), Array({"100"}), Array({"0", "255"}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colors + c.alphas + c.ratios);
        const std::vector<SwfFillStyle> fills =
            FillsAfter(8, Call("beginGradientFill", {"\"linear\"", c.colors, c.alphas, c.ratios, Box100}));
        if (c.records.empty()) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].gradient->records, c.records);
    }
}

TEST(Avm1DrawingFills, GradientMatrixForms) {
    struct Case {
        int32_t version;
        std::string matrix;
        SwfMatrix expected;
    };
    const Case cases[] = {
        {8, Object({{"a", "2"}, {"b", "0"}, {"c", "0.5"}, {"d", "3"}, {"tx", "10"}, {"ty", "20"}}),
         {2, 0, 0.5f, 3, 200, 400}},
        // Before SWF 8 the same members are read as the three-by-three form.
        {7, Object({{"a", "1638.4"}, {"b", "0"}, {"c", "0"}, {"d", "0"}, {"tx", "10"}, {"ty", "20"}}),
         {1, 0, 0, 0, 0, 0}},
        {8, Object({{"a", "1638.4"}, {"b", "0"}, {"d", "0"}, {"e", "3276.8"}, {"g", "5"}, {"h", "6"}}),
         {1, 0, 0, 2, 100, 120}},
        {8, Object({{"a", "Infinity"}, {"b", "0"}, {"c", "0"}, {"d", "1"}, {"tx", "1"}, {"ty", "1"}}),
         {INFINITY, 0, 1.0f / 1638.4f, 0, 0, 0}},  // not finite: the three-by-three form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix);
        const std::vector<SwfFillStyle> fills = FillsAfter(
            c.version, Call("beginGradientFill", {"\"linear\"", Array({"1"}), Array({"1"}), Array({"1"}), c.matrix}));
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_FLOAT_EQ(fills[0].matrix.a, c.expected.a);
        EXPECT_FLOAT_EQ(fills[0].matrix.b, c.expected.b);
        EXPECT_FLOAT_EQ(fills[0].matrix.c, c.expected.c);
        EXPECT_FLOAT_EQ(fills[0].matrix.d, c.expected.d);
        EXPECT_FLOAT_EQ(fills[0].matrix.tx, c.expected.tx);
        EXPECT_FLOAT_EQ(fills[0].matrix.ty, c.expected.ty);
    }
}

TEST(Avm1DrawingFills, LineGradientStyleGivesLaterEdgesAGradientLine) {
    const std::string gradientLine =
        Call("lineGradientStyle", {"\"radial\"", Array({"255"}), Array({"100"}), Array({"0"}), "null", "\"pad\"",
                                   "\"rgb\"", "0.5"});
    {
        ActionMachine machine(8);
        machine.Run(gradientLine + Call("lineTo", {"1", "0"}));
        ASSERT_NE(Shape(machine), nullptr);
        EXPECT_TRUE(Shape(machine)->lineStyles.empty()) << "no line style to change";
    }
    ActionMachine machine(8);
    machine.Run(Call("lineStyle", {"3", "255"}) + Call("lineTo", {"1", "0"}) + gradientLine +
                Call("lineTo", {"2", "0"}) +
                Call("lineGradientStyle", {"\"Linear\"", Array({"1"}), Array({"1"}), Array({"1"}), "null"}) +
                Call("lineGradientStyle", {"\"linear\"", Array({"1"}), Array({"1"}), Array({"1"})}));
    SwfShapeData* shape = Shape(machine);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->lineStyles.size(), 2u) << "refused calls add nothing";
    EXPECT_EQ(shape->edges.at(0).lineStyle, 0);
    EXPECT_EQ(shape->edges.at(1).lineStyle, 1);
    EXPECT_FALSE(shape->lineStyles[0]->hasFill);
    const SwfLineStyle& line = *shape->lineStyles[1];
    EXPECT_EQ(line.width, 60) << "the rest of the style is copied";
    EXPECT_EQ(line.color, 0xFFFF0000u);
    ASSERT_TRUE(line.hasFill);
    ASSERT_NE(line.fill, nullptr);
    EXPECT_EQ(line.fill->type, SwfFillStyle::FocalRadialGradient);
    EXPECT_EQ(line.fill->gradient->focalPoint, 0.5f);
    EXPECT_EQ(line.fill->matrix, SwfMatrix{}) << "null gives the identity";
}

TEST(Avm1DrawingFills, BitmapFillsNameTheBitmapByTheIdTheRuntimeGives) {
    ActionMachine machine(8);
    std::vector<uint16_t> ids = {0, 42, 42, 42};
    size_t asked = 0;
    machine.context->getSurfaceTextureId = [&](const std::shared_ptr<SwfBitmapSurface>&) {
        return asked < ids.size() ? ids[asked++] : uint16_t(42);
    };
    auto* bitmap = GcNew<Avm1BitmapDataObject>(std::make_shared<SwfBitmapSurface>(4, 4, true, 0), nullptr);
    Avm1Object* rootObject = machine.context->WrapDisplayObject(machine.root);
    ASSERT_NE(rootObject, nullptr);
    rootObject->SetMember(u"bmp", Avm1Value::FromObject(bitmap), machine.context.Get());
    const std::string bmp = "Push \"bmp\"\nGetVariable\n";
    machine.Run(Call("beginBitmapFill", {bmp}) +  // no free id: nothing
                Call("beginBitmapFill", {bmp}) +
                Call("beginBitmapFill", {bmp, "null", "false", "true"}) +
                Call("beginBitmapFill", {bmp, Object({{"a", "2"}, {"tx", "true"}})}) +
                Call("beginBitmapFill", {Object({{"a", "2"}})}));
    SwfShapeData* shape = Shape(machine);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->fillStyles.size(), 3u);
    EXPECT_EQ(shape->fillStyles[0]->type, SwfFillStyle::RepeatingBitmapHard);
    EXPECT_EQ(shape->fillStyles[0]->bitmapId, 42);
    EXPECT_EQ(shape->fillStyles[0]->matrix, (SwfMatrix{20, 0, 0, 20, 0, 0}));
    EXPECT_EQ(shape->fillStyles[1]->type, SwfFillStyle::ClippedBitmap);
    EXPECT_EQ(shape->fillStyles[2]->matrix, (SwfMatrix{40, 0, 0, 20, 20, 0}));

    bitmap->Dispose();
    machine.Run(Call("beginBitmapFill", {bmp}));
    EXPECT_EQ(Shape(machine)->fillStyles.size(), 3u) << "a disposed BitmapData draws nothing";
}

TEST(Avm1DrawingFills, BlendModeNamesBothWays) {
    using namespace Avm1DisplayBuiltins;
    EXPECT_EQ(BlendModeName(0), u"normal");
    EXPECT_EQ(BlendModeName(1), u"normal");
    EXPECT_EQ(BlendModeName(3), u"multiply");
    EXPECT_EQ(BlendModeName(14), u"hardlight");
    EXPECT_EQ(BlendModeName(15), u"");
    EXPECT_EQ(BlendModeName(16), u"normal");
    EXPECT_EQ(BlendModeName(255), u"normal");

    struct Case {
        Avm1Value value;
        bool accepted;
        uint8_t mode;
        bool special;
        bool usable;  // TryParseBlendMode
    };
    const Case cases[] = {
        {Avm1Value::Undefined(), true, 0, false, true},
        {Avm1Value::Null(), true, 0, false, true},
        {Avm1Value::FromString(u"screen"), true, 4, false, true},
        {Avm1Value::FromString(u"hardlight"), true, 14, false, true},
        {Avm1Value::FromString(u"Screen"), false, 0, false, false},
        {Avm1Value::FromString(u"4"), false, 0, false, false},
        {Avm1Value::FromNumber(1), true, 0, false, true},
        {Avm1Value::FromNumber(0), true, 0, true, true},
        {Avm1Value::FromNumber(15), true, 15, true, false},
        {Avm1Value::FromNumber(259), true, 3, false, true},
        {Avm1Value::FromNumber(-253), true, 3, false, true},
        {Avm1Value::FromNumber(3.9), true, 3, false, true},
        {Avm1Value::FromNumber(16), false, 0, false, false},
        {Avm1Value::FromNumber(NAN), true, 0, true, true},
        {Avm1Value::FromNumber(1e300), true, 0, true, true},
        {Avm1Value::FromBoolean(true), false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.IsNumber() ? std::to_string(c.value.GetNumber()) : std::to_string(int(c.value.Kind())));
        const BlendModeValue parsed = ParseBlendModeValue(c.value);
        EXPECT_EQ(parsed.accepted, c.accepted);
        EXPECT_EQ(parsed.mode, c.mode);
        EXPECT_EQ(parsed.special, c.special);
        uint8_t mode = 99;
        EXPECT_EQ(TryParseBlendMode(c.value, mode), c.usable);
    }
}

}  // namespace
}  // namespace Avm1DrawingTest

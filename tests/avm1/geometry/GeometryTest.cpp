// flash.geom's Point, Rectangle, Matrix and ColorTransform, called as scripts would call
// them: members are read back through the ordinary member reads and printed as scripts
// print them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

using Values = std::vector<Avm1Value>;

class Geometry {
public:
    explicit Geometry(int32_t version = 8) : machine(version), context(machine.context.Get()) {}

    Avm1Object* Class(const char16_t* name) {
        Avm1Object* flash = context->GetGlobalObject()->GetMember(u"flash", context).AsObject();
        Avm1Object* geom = flash ? flash->GetMember(u"geom", context).AsObject() : nullptr;
        return geom ? geom->GetMember(name, context).AsObject() : nullptr;
    }
    Avm1Object* New(const char16_t* name, const Values& arguments = {}) {
        auto* function = static_cast<Avm1Function*>(Class(name));
        return function->Construct(context, arguments).AsObject();
    }
    Avm1Value Call(const Avm1Value& receiver, const char16_t* method, const Values& arguments = {}) {
        auto* function = static_cast<Avm1Function*>(receiver.AsObject()->GetMember(method, context).AsObject());
        return function->InvokeAsScriptFrame(context, receiver, arguments);
    }
    // A prototype's method on any receiver, as Function.call would run it.
    Avm1Value CallOn(const char16_t* className, const char16_t* method, const Avm1Value& receiver, const Values& arguments = {}) {
        Avm1Object* prototype = Get(Class(className), u"prototype").AsObject();
        auto* function = static_cast<Avm1Function*>(Get(prototype, method).AsObject());
        return function->InvokeAsScriptFrame(context, receiver, arguments);
    }
    Avm1Value Call(Avm1Object* receiver, const char16_t* method, const Values& arguments = {}) {
        return Call(Avm1Value::FromObject(receiver), method, arguments);
    }
    Avm1Value Get(Avm1Object* object, const char16_t* name) { return object->GetMember(name, context); }
    void Set(Avm1Object* object, const char16_t* name, const Avm1Value& value) { object->SetMember(name, value, context); }
    std::string Text(const Avm1Value& value) {
        if (value.IsString()) return "\"" + Utf16ToUtf8(Avm1Value::AsString(value)) + "\"";
        return Utf16ToUtf8(Avm1Value::ConvertToString(value, context));
    }
    std::string Fields(Avm1Object* object, std::initializer_list<const char16_t*> names) {
        std::string out;
        for (const char16_t* name : names) out += (out.empty() ? "" : " ") + Text(Get(object, name));
        return out;
    }
    std::string String(const Avm1Value& receiver) { return Utf16ToUtf8(Avm1Value::AsString(Call(receiver, u"toString"))); }
    std::string String(Avm1Object* receiver) { return String(Avm1Value::FromObject(receiver)); }

    ActionMachine machine;
    Avm1Context* context;
};

Avm1Value N(double value) { return Avm1Value::FromNumber(value); }
Avm1Value S(const char16_t* text) { return Avm1Value::FromString(text); }

TEST(Avm1Geometry, PackageIsForSwf8AndLater) {
    Geometry seven(7);
    EXPECT_EQ(seven.machine.Run("Push \"flash\"\nGetVariable\nTrace\nPush \"_global\"\nGetVariable\nPush \"flash\"\nGetMember\nTrace"),
              (std::vector<std::string>{"undefined", "undefined"}));
    Geometry eight(8);
    for (const char16_t* name : {u"Point", u"Rectangle", u"Matrix", u"ColorTransform"})
        EXPECT_TRUE(dynamic_cast<Avm1Function*>(eight.Class(name))) << Utf16ToUtf8(name);
    // Scripts of SWF 8 reach the classes by name.
    EXPECT_EQ(eight.machine.Run("Push \"flash.geom.Point\"\nGetVariable\nPush \"prototype\"\nGetMember\n"
                                "Push \"clone\"\nGetMember\nTrace"),
              std::vector<std::string>{"[type Function]"});
}

TEST(Avm1Geometry, PointMembers) {
    Geometry g;
    Avm1Object* origin = g.New(u"Point");
    EXPECT_EQ(g.Fields(origin, {u"x", u"y"}), "0 0");
    EXPECT_EQ(g.String(origin), "(x=0, y=0)");
    EXPECT_EQ(g.Fields(g.New(u"Point", {N(5)}), {u"x", u"y"}), "5 undefined");
    EXPECT_EQ(g.Fields(g.New(u"Point", {S(u"3"), S(u"4")}), {u"x", u"y"}), "\"3\" \"4\"");

    Avm1Object* p = g.New(u"Point", {N(3), N(4)});
    EXPECT_EQ(g.Text(g.Get(p, u"length")), "5");
    Avm1Object* strings = g.New(u"Point", {S(u"1"), S(u"2")});
    Avm1Object* more = g.New(u"Point", {S(u"3"), S(u"4")});
    EXPECT_EQ(g.Fields(g.Call(strings, u"add", {Avm1Value::FromObject(more)}).AsObject(), {u"x", u"y"}), "\"13\" \"24\"");
    EXPECT_EQ(g.Fields(g.Call(strings, u"subtract", {Avm1Value::FromObject(more)}).AsObject(), {u"x", u"y"}), "-2 -2");

    g.Call(p, u"normalize", {N(10)});
    EXPECT_EQ(g.Fields(p, {u"x", u"y"}), "6 8");
    g.Call(origin, u"normalize", {N(10)});
    EXPECT_EQ(g.Fields(origin, {u"x", u"y"}), "0 0");
    Avm1Object* q = g.New(u"Point", {N(3), N(4)});
    g.Call(q, u"normalize");
    EXPECT_EQ(g.Fields(q, {u"x", u"y"}), "NaN NaN");

    Avm1Object* undefinedX = g.New(u"Point", {Avm1Value::Undefined(), N(1)});
    EXPECT_EQ(g.Text(g.Get(undefinedX, u"length")), "NaN");

    // equals: only objects that inherit from Point.prototype, compared loosely.
    Avm1Object* plain = Avm1Object::Create();
    g.Set(plain, u"x", N(1));
    g.Set(plain, u"y", N(2));
    Avm1Object* one = g.New(u"Point", {N(1), N(2)});
    EXPECT_EQ(g.Text(g.Call(one, u"equals", {Avm1Value::FromObject(plain)})), "false");
    Avm1Object* sub = Avm1Object::Create();
    sub->SetPrototype(g.Get(g.Class(u"Point"), u"prototype").AsObject());
    Avm1Object* derived = Avm1Object::Create();
    derived->SetPrototype(sub);
    g.Set(derived, u"x", S(u"1"));
    g.Set(derived, u"y", N(2));
    EXPECT_EQ(g.Text(g.Call(one, u"equals", {Avm1Value::FromObject(derived)})), "true");

    Avm1Object* point = g.Class(u"Point");
    EXPECT_EQ(g.Text(g.Call(point, u"distance", {Avm1Value::FromObject(g.New(u"Point", {N(0), N(0)})),
                                                 Avm1Value::FromObject(g.New(u"Point", {N(3), N(4)}))})),
              "5");
    EXPECT_EQ(g.Text(g.Call(point, u"distance", {N(1), N(2)})), "undefined");
    EXPECT_EQ(g.Fields(g.Call(point, u"polar", {N(2), N(0)}).AsObject(), {u"x", u"y"}), "2 0");
    EXPECT_EQ(g.Fields(g.Call(point, u"interpolate", {Avm1Value::FromObject(g.New(u"Point", {N(10), N(0)})),
                                                      Avm1Value::FromObject(g.New(u"Point", {N(0), N(0)})), N(0.5)})
                           .AsObject(),
                       {u"x", u"y"}),
              "5 0");
    // Receivers that are not objects: offset does nothing, toString prints undefined members.
    EXPECT_EQ(g.Text(g.CallOn(u"Point", u"offset", N(3), {N(1), N(1)})), "undefined");
    EXPECT_EQ(g.Text(g.CallOn(u"Point", u"toString", N(3))), "\"(x=undefined, y=undefined)\"");
}

TEST(Avm1Geometry, PointMembersEnumerateAfterInstallation) {
    Geometry g;
    Avm1Object* prototype = g.Get(g.Class(u"Point"), u"prototype").AsObject();
    EXPECT_EQ(prototype->GetMemberAttributes(u"clone", g.context) & Avm1Object::DontEnum, 0u);
    EXPECT_NE(prototype->GetMemberAttributes(u"constructor", g.context) & Avm1Object::DontEnum, 0u);
    Avm1Object* colorPrototype = g.Get(g.Class(u"ColorTransform"), u"prototype").AsObject();
    EXPECT_EQ(colorPrototype->GetMemberAttributes(u"concat", g.context) & Avm1Object::DontEnum, 0u);
}

TEST(Avm1Geometry, RectangleMembers) {
    Geometry g;
    Avm1Object* empty = g.New(u"Rectangle");
    EXPECT_EQ(g.String(empty), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(g.Fields(g.New(u"Rectangle", {N(1)}), {u"x", u"y", u"width", u"height"}), "1 undefined undefined undefined");
    EXPECT_EQ(g.String(g.New(u"Rectangle", {N(1), N(2), N(3), N(4)})), "(x=1, y=2, w=3, h=4)");

    Avm1Object* mixed = g.New(u"Rectangle", {S(u"10"), N(0), N(5), N(5)});
    EXPECT_EQ(g.Text(g.Get(mixed, u"right")), "\"105\"");
    Avm1Object* stringWidth = g.New(u"Rectangle", {N(10), N(0), S(u"5"), N(5)});
    g.Set(stringWidth, u"left", N(0));
    EXPECT_EQ(g.Text(g.Get(stringWidth, u"width")), "\"510\"");

    struct EmptyCase {
        Avm1Value width, height;
        const char* expected;
    };
    for (const EmptyCase& c : {EmptyCase{N(NAN), N(1), "true"}, {Avm1Value::Undefined(), N(1), "true"}, {N(0), N(1), "true"},
                               {N(1), N(-1), "true"}, {N(1), N(1), "false"}}) {
        Avm1Object* r = g.New(u"Rectangle", {N(0), N(0), c.width, c.height});
        EXPECT_EQ(g.Text(g.Call(r, u"isEmpty")), c.expected);
    }

    Avm1Object* box = g.New(u"Rectangle", {N(0), N(0), N(10), N(10)});
    struct ContainsCase {
        double x, y;
        const char* expected;
    };
    for (const ContainsCase& c : {ContainsCase{0, 0, "true"}, {10, 5, "false"}, {NAN, 5, "undefined"}, {-1, 5, "false"}})
        EXPECT_EQ(g.Text(g.Call(box, u"contains", {N(c.x), N(c.y)})), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(g.Text(g.Call(box, u"containsRectangle", {N(5)})), "undefined");
    EXPECT_EQ(g.Text(g.Call(box, u"intersects", {N(5)})), "false");

    const auto rect = [&](double x, double y, double w, double h) { return Avm1Value::FromObject(g.New(u"Rectangle", {N(x), N(y), N(w), N(h)})); };
    EXPECT_EQ(g.String(g.Call(box, u"intersection", {rect(10, 0, 10, 10)})), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(g.String(g.Call(box, u"intersection", {rect(5, 5, 10, 10)})), "(x=5, y=5, w=5, h=5)");
    EXPECT_EQ(g.String(g.Call(box, u"union", {rect(20, 20, 0, 0)})), "(x=0, y=0, w=20, h=20)");
    EXPECT_EQ(g.Text(g.Call(box, u"intersects", {rect(10, 0, 5, 5)})), "false");  // touching edges
    EXPECT_EQ(g.Text(g.Call(box, u"containsRectangle", {rect(1, 1, 2, 2)})), "true");

    EXPECT_EQ(g.Text(g.Call(box, u"equals", {rect(0, 0, 10, 10)})), "true");
    EXPECT_EQ(g.Text(g.Call(box, u"equals", {Avm1Value::FromObject(g.New(u"Rectangle", {S(u"0"), N(0), N(10), N(10)}))})), "false");

    Avm1Object* sized = g.New(u"Rectangle", {N(0), N(0), N(1), N(1)});
    g.Set(sized, u"size", N(5));
    EXPECT_EQ(g.Fields(sized, {u"width", u"height"}), "undefined undefined");

    Avm1Object* moved = g.New(u"Rectangle", {N(1), N(2), N(10), N(20)});
    g.Set(moved, u"topLeft", Avm1Value::FromObject(g.New(u"Point", {N(0), N(0)})));
    EXPECT_EQ(g.String(moved), "(x=0, y=0, w=11, h=22)");
    EXPECT_EQ(g.String(g.Get(moved, u"bottomRight")), "(x=11, y=22)");

    // A missing dy is NaN from SWF 7 and 0 before.
    Avm1Object* eight = g.New(u"Rectangle", {N(0), N(0), N(10), N(10)});
    g.Call(eight, u"inflate", {N(2)});
    EXPECT_EQ(g.Fields(eight, {u"x", u"y", u"width", u"height"}), "-2 NaN 14 NaN");
}

TEST(Avm1Geometry, MatrixMembers) {
    Geometry g;
    Avm1Object* identity = g.New(u"Matrix");
    EXPECT_EQ(g.String(identity), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    EXPECT_EQ(g.Fields(g.New(u"Matrix", {N(2)}), {u"a", u"b", u"ty"}), "2 undefined undefined");

    g.Call(identity, u"translate", {N(5)});
    EXPECT_EQ(g.Fields(identity, {u"tx", u"ty"}), "5 0");
    Avm1Object* scaled = g.New(u"Matrix");
    g.Call(scaled, u"scale", {N(2)});
    EXPECT_EQ(g.Fields(scaled, {u"a", u"d"}), "2 1");

    // scale and rotate need a concat function on the receiver; translate does not.
    Avm1Object* byHand = Avm1Object::Create();
    for (const char16_t* name : {u"a", u"d"}) g.Set(byHand, name, N(1));
    g.CallOn(u"Matrix", u"scale", Avm1Value::FromObject(byHand), {N(3)});
    g.CallOn(u"Matrix", u"rotate", Avm1Value::FromObject(byHand), {N(1)});
    EXPECT_EQ(g.Fields(byHand, {u"a", u"d"}), "1 1");
    g.CallOn(u"Matrix", u"translate", Avm1Value::FromObject(byHand), {N(3), N(4)});
    EXPECT_EQ(g.Fields(byHand, {u"tx", u"ty"}), "3 4");

    Avm1Object* m = g.New(u"Matrix", {N(2), N(0), N(0), N(2), N(10), N(10)});
    g.Call(m, u"invert");
    EXPECT_EQ(g.String(m), "(a=0.5, b=0, c=0, d=0.5, tx=-5, ty=-5)");
    Avm1Object* singular = g.New(u"Matrix", {N(1), N(2), N(2), N(4), N(0), N(0)});
    g.Call(singular, u"invert");
    EXPECT_EQ(g.String(singular), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");

    Avm1Object* box = g.New(u"Matrix");
    g.Call(box, u"createBox", {N(2), N(3)});
    EXPECT_EQ(g.String(box), "(a=NaN, b=NaN, c=NaN, d=NaN, tx=0, ty=0)");
    g.Call(box, u"createBox", {N(2), N(3), N(0)});
    EXPECT_EQ(g.Fields(box, {u"a", u"b", u"c", u"d"}), "2 0 0 3");

    Avm1Object* gradient = g.New(u"Matrix");
    g.Call(gradient, u"createGradientBox", {N(1638.4), N(819.2)});
    EXPECT_EQ(g.String(gradient), "(a=1, b=0, c=0, d=0.5, tx=819.2, ty=409.6)");
    EXPECT_TRUE(std::signbit(g.Get(gradient, u"c").GetNumber()));
    g.Call(gradient, u"createGradientBox", {N(1638.4), N(819.2), N(0), S(u"10")});
    EXPECT_EQ(g.Text(g.Get(gradient, u"tx")), "\"10819.2\"");

    Avm1Object* moveBy = g.New(u"Matrix", {N(1), N(0), N(0), N(1), N(10), N(20)});
    const Avm1Value unit = Avm1Value::FromObject(g.New(u"Point", {N(1), N(1)}));
    EXPECT_EQ(g.String(g.Call(moveBy, u"transformPoint", {unit})), "(x=11, y=21)");
    EXPECT_EQ(g.String(g.Call(moveBy, u"deltaTransformPoint", {unit})), "(x=1, y=1)");

    Avm1Object* first = g.New(u"Matrix", {N(2), N(0), N(0), N(2), N(1), N(1)});
    g.Call(first, u"concat", {Avm1Value::FromObject(g.New(u"Matrix", {N(1), N(0), N(0), N(1), N(5), N(0)}))});
    EXPECT_EQ(g.String(first), "(a=2, b=0, c=0, d=2, tx=6, ty=1)");
}

TEST(Avm1Geometry, MatrixDisplayConversions) {
    Geometry g;
    Avm1Object* matrixPrototype = g.Get(g.Class(u"Matrix"), u"prototype").AsObject();
    Avm1Object* object = g.New(u"Matrix", {N(1.0 / 3), N(0), N(0), N(1), N(INFINITY), N(2.5)});
    const Matrix2D read = Avm1DisplayBuiltins::ReadMatrixObject(object, g.context);
    EXPECT_EQ(read.tx, 0.0f);
    EXPECT_EQ(read.ty, 50.0f);
    Avm1Object* back = Avm1DisplayBuiltins::MakeMatrixObject(read, matrixPrototype);
    EXPECT_EQ(g.Get(back, u"a").GetNumber(), 21845.0 / 65536);
    EXPECT_EQ(g.Get(back, u"ty").GetNumber(), 2.5);
    const Matrix2D none = Avm1DisplayBuiltins::ReadMatrixObject(nullptr, g.context);
    EXPECT_EQ(none.a, 1.0f);
    EXPECT_EQ(none.d, 1.0f);
}

TEST(Avm1Geometry, ColorTransformMembers) {
    Geometry g;
    const char* defaults =
        "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
        "blueOffset=0, alphaOffset=0)";
    EXPECT_EQ(g.String(g.New(u"ColorTransform")), defaults);
    EXPECT_EQ(g.String(g.New(u"ColorTransform", {N(2), N(2), N(2)})), defaults);

    Avm1Object* red = g.New(u"ColorTransform", {N(1), N(1), N(1), N(1), N(255), N(0), N(0), N(0)});
    EXPECT_EQ(g.Text(g.Get(red, u"rgb")), "16711680");
    g.Set(red, u"rgb", N(0x00FF00));
    EXPECT_EQ(g.Fields(red, {u"redOffset", u"greenOffset", u"blueOffset", u"redMultiplier", u"greenMultiplier",
                             u"blueMultiplier", u"alphaMultiplier"}),
              "0 255 0 0 0 0 1");
    Avm1Object* negative = g.New(u"ColorTransform", {N(1), N(1), N(1), N(1), N(-1), N(0), N(0), N(0)});
    EXPECT_EQ(g.Text(g.Get(negative, u"rgb")), "4294901760");

    Avm1Object* ct = g.New(u"ColorTransform");
    g.Set(ct, u"redMultiplier", S(u"2"));
    EXPECT_EQ(g.Text(g.Get(ct, u"redMultiplier")), "2");
    Avm1Object* prototype = g.Get(g.Class(u"ColorTransform"), u"prototype").AsObject();
    EXPECT_EQ(g.Text(g.Get(prototype, u"redMultiplier")), "undefined");

    Avm1Object* base = g.New(u"ColorTransform", {N(2), N(1), N(1), N(1), N(10), N(0), N(0), N(0)});
    g.Call(base, u"concat", {Avm1Value::FromObject(g.New(u"ColorTransform", {N(1), N(1), N(1), N(1), N(5), N(0), N(0), N(0)}))});
    EXPECT_EQ(g.Fields(base, {u"redOffset", u"redMultiplier"}), "20 2");
    Avm1Object* plain = Avm1Object::Create();
    g.Set(plain, u"redOffset", N(100));
    g.Call(base, u"concat", {Avm1Value::FromObject(plain)});
    EXPECT_EQ(g.Fields(base, {u"redOffset", u"redMultiplier"}), "20 2");

    ColorTransform display;
    display.redMultiplier = 0.5f;
    display.redOffset = 100.0f / 255.0f;
    display.greenMultiplier = 0.99999994f;
    Avm1Object* made = Avm1DisplayBuiltins::MakeColorTransformObject(display, prototype);
    EXPECT_EQ(g.Fields(made, {u"redMultiplier", u"redOffset", u"greenMultiplier"}), "0.5 100 1");

    Avm1Object* reader = Avm1Object::Create();
    g.Set(reader, u"a", N(1.5));
    g.Set(reader, u"b", N(200));
    EXPECT_EQ(Avm1DisplayBuiltins::ReadColorMultiplier(reader, g.context, u"a"), 1.5f);
    EXPECT_EQ(Avm1DisplayBuiltins::ReadColorMultiplier(reader, g.context, u"b"), -56.0f);
    EXPECT_EQ(Avm1DisplayBuiltins::ReadColorMultiplier(reader, g.context, u"none"), 1.0f);
    EXPECT_EQ(Avm1DisplayBuiltins::ReadColorOffset(reader, g.context, u"none"), 0.0f);
}

TEST(Avm1Geometry, LoopingPrototypeChainsEnd) {
    Geometry g;
    Avm1Object* a = Avm1Object::Create();
    Avm1Object* b = Avm1Object::Create();
    a->SetPrototype(b);
    b->SetPrototype(a);
    Avm1Object* ct = g.New(u"ColorTransform");
    g.Call(ct, u"concat", {Avm1Value::FromObject(a)});
    Avm1Object* box = g.New(u"Rectangle", {N(0), N(0), N(1), N(1)});
    EXPECT_EQ(g.Text(g.Call(box, u"equals", {Avm1Value::FromObject(a)})), "false");
    EXPECT_EQ(g.Text(g.Call(g.New(u"Point"), u"equals", {Avm1Value::FromObject(a)})), "false");
}

}  // namespace

}  // namespace Avm1ActionsTest

namespace Avm1ActionsTest {

namespace {

struct TransformStage {
    Geometry g;
    MovieClip* parent = GcNew<MovieClip>(nullptr, nullptr);
    MovieClip* clip = GcNew<MovieClip>(nullptr, nullptr);

    TransformStage() {
        parent->SetName(u"p");
        g.machine.root->PlaceChildAtDepth(parent, 1);
        clip->SetName(u"c");
        parent->PlaceChildAtDepth(clip, 1);
    }
    Avm1Value ClipValue(DisplayObject* object) { return Avm1Value::FromObject(g.context->WrapDisplayObject(object)); }
    Avm1Object* Bound(DisplayObject* object) { return g.New(u"Transform", {ClipValue(object)}); }
};

}  // namespace

TEST(Avm1GeometryTransform, BindsOnlyToDisplayObjects) {
    TransformStage s;
    Avm1Object* transform = s.Bound(s.clip);
    ASSERT_NE(transform, nullptr);
    auto* function = static_cast<Avm1Function*>(s.g.Class(u"Transform"));
    EXPECT_TRUE(function->Construct(s.g.context, {N(5)}).IsUndefined());
    EXPECT_TRUE(function->Construct(s.g.context, {}).IsUndefined());
    EXPECT_TRUE(function->InvokeAsScriptFrame(s.g.context, Avm1Value::Undefined(), {s.ClipValue(s.clip)}).IsUndefined());
    // An unbound object answers nothing and takes nothing.
    Avm1Object* prototype = s.g.Get(function, u"prototype").AsObject();
    EXPECT_TRUE(s.g.Get(prototype, u"matrix").IsUndefined());
}

TEST(Avm1GeometryTransform, MatrixIsExactUntilTheDisplayListChangesIt) {
    TransformStage s;
    Avm1Object* transform = s.Bound(s.clip);
    s.g.Set(transform, u"matrix", Avm1Value::FromObject(s.g.New(u"Matrix", {N(1.0 / 3), N(0), N(0), N(1), N(10.03), N(0)})));
    Avm1Object* exact = s.g.Get(transform, u"matrix").AsObject();
    EXPECT_EQ(s.g.Get(exact, u"a").GetNumber(), static_cast<double>(static_cast<float>(1.0 / 3)));
    EXPECT_EQ(s.g.Get(exact, u"tx").GetNumber(), 10.05);
    EXPECT_EQ(s.clip->scriptMoved, 1);
    s.clip->SetX(20);  // moving keeps the exact report
    EXPECT_EQ(s.g.Get(s.g.Get(transform, u"matrix").AsObject(), u"a").GetNumber(), static_cast<double>(static_cast<float>(1.0 / 3)));
    s.clip->SetScaleX(50);
    const double rounded = s.g.Get(s.g.Get(transform, u"matrix").AsObject(), u"a").GetNumber();
    EXPECT_EQ(rounded * 65536, std::nearbyint(rounded * 65536));

    // An object that only inherits "ty" changes nothing.
    Avm1Object* base = Avm1Object::Create();
    s.g.Set(base, u"ty", N(99));
    Avm1Object* partial = Avm1Object::Create();
    partial->SetPrototype(base);
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"tx"}) s.g.Set(partial, name, N(0));
    const Matrix2D before = s.clip->GetMatrix();
    s.g.Set(transform, u"matrix", Avm1Value::FromObject(partial));
    EXPECT_EQ(s.clip->GetMatrix(), before);
}

TEST(Avm1GeometryTransform, ColorTransformsAndBounds) {
    TransformStage s;
    Avm1Object* clipTransform = s.Bound(s.clip);
    Avm1Object* plain = Avm1Object::Create();
    for (const char16_t* name : {u"redMultiplier", u"greenMultiplier", u"blueMultiplier", u"alphaMultiplier"}) s.g.Set(plain, name, N(0.5));
    s.g.Set(clipTransform, u"colorTransform", Avm1Value::FromObject(plain));
    EXPECT_EQ(s.clip->GetColorTransform().redMultiplier, 1.0f);

    s.g.Set(clipTransform, u"colorTransform",
            Avm1Value::FromObject(s.g.New(u"ColorTransform", {N(0.3), N(1), N(1), N(1), N(100), N(0), N(0), N(0)})));
    Avm1Object* read = s.g.Get(clipTransform, u"colorTransform").AsObject();
    EXPECT_EQ(s.g.Fields(read, {u"redMultiplier", u"redOffset"}), "0.296875 100");

    // The parent's multiplier of 0.5 halves the concatenated one.
    ColorTransform half;
    half.redMultiplier = 0.5f;
    s.parent->SetColorTransform(half);
    s.clip->SetColorTransform(ColorTransform{});
    EXPECT_EQ(s.g.Text(s.g.Get(s.g.Get(clipTransform, u"concatenatedColorTransform").AsObject(), u"redMultiplier")), "0.5");
    s.clip->SetColorTransform(half);
    EXPECT_EQ(s.g.Text(s.g.Get(s.g.Get(clipTransform, u"concatenatedColorTransform").AsObject(), u"redMultiplier")), "0.25");

    // An empty clip has empty stage bounds: all zero.
    EXPECT_EQ(s.g.String(s.g.Get(clipTransform, u"pixelBounds")), "(x=0, y=0, w=0, h=0)");
}

TEST(Avm1GeometryTransform, HiddenBeforeSwf8) {
    Geometry seven(7);
    MovieClip* clip = GcNew<MovieClip>(nullptr, nullptr);
    seven.machine.root->PlaceChildAtDepth(clip, 1);
    Avm1Object* flash = seven.context->GetGlobalObject()->GetOwnMemberValue(u"flash", nullptr).AsObject();
    Avm1Object* geom = flash->GetOwnMemberValue(u"geom", nullptr).AsObject();
    auto* function = static_cast<Avm1Function*>(geom->GetOwnMemberValue(u"Transform", nullptr).AsObject());
    Avm1Object* transform = function->Construct(seven.context, {Avm1Value::FromObject(seven.context->WrapDisplayObject(clip))}).AsObject();
    ASSERT_NE(transform, nullptr);
    EXPECT_TRUE(transform->GetMember(u"matrix", seven.context).IsUndefined());
}

}  // namespace Avm1ActionsTest

// flash.geom.Rectangle: four script-visible members and operator semantics throughout, so a
// string member concatenates and a NaN edge makes comparisons undefined.

#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"

namespace Avm1DisplayBuiltins {

namespace {

// The truth of a value under the running code's SWF version.
bool ScriptTruth(Avm1Context* context, const Avm1Value& value) {
    return Avm1Value::ToBoolean(value, context ? context->GetSwfVersion() : 7);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

Avm1Value Number(double value) { return Avm1Value::FromNumber(value); }

// undefined is NaN in every version; a value that is not an object reads all NaN.
double EdgeRead(Avm1Context* context, Avm1Object* object, const std::u16string& name) {
    if (!object) return kNaN;
    return NumberOrNaN(context, object->GetMember(name, context));
}

Avm1Value ScriptLess(Avm1Context* context, const Avm1Value& a, const Avm1Value& b) {
    if (context && context->interpreter) return context->interpreter->LessThan(a, b);
    const double x = NumberFastPath(context, a);
    const double y = NumberFastPath(context, b);
    if (std::isnan(x) || std::isnan(y)) return Avm1Value::Undefined();
    return Avm1Value::FromBoolean(x < y);
}

bool ScriptNot(Avm1Context* context, const Avm1Value& value) { return !ScriptTruth(context, value); }

double NanMax(double a, double b) { return std::isnan(a) || std::isnan(b) ? kNaN : std::max(a, b); }
double NanMin(double a, double b) { return std::isnan(a) || std::isnan(b) ? kNaN : std::min(a, b); }

using Coordinate = std::function<Avm1Value()>;
using Native = std::function<Avm1Value(Avm1Context*, const Avm1Value&, const Arguments&)>;

// x >= this.x && x < this.x + this.width && y >= this.y && y < this.y + this.height, as
// the interpreter evaluates it.
Avm1Value RectangleContains(Avm1Context* context, const Avm1Value& self, const Coordinate& x, const Coordinate& y) {
    Avm1Value a = x();
    if (!ScriptNot(context, ScriptLess(context, a, ScriptMemberRead(context, self, u"x")))) return Avm1Value::FromBoolean(false);
    a = x();
    Avm1Value sum = ScriptAddition(context, ScriptMemberRead(context, self, u"x"), ScriptMemberRead(context, self, u"width"));
    Avm1Value less = ScriptLess(context, a, sum);
    if (!(less.IsBoolean() && less.GetBoolean())) return less;
    Avm1Value b = y();
    if (!ScriptNot(context, ScriptLess(context, b, ScriptMemberRead(context, self, u"y")))) return Avm1Value::FromBoolean(false);
    b = y();
    sum = ScriptAddition(context, ScriptMemberRead(context, self, u"y"), ScriptMemberRead(context, self, u"height"));
    return ScriptLess(context, b, sum);
}

}  // namespace

Edges ReadRectangleEdges(Avm1Object* object, Avm1Context* context) {
    const double x = EdgeRead(context, object, u"x");
    const double y = EdgeRead(context, object, u"y");
    const double width = EdgeRead(context, object, u"width");
    const double height = EdgeRead(context, object, u"height");
    return {x, y, width + x, height + y};
}

std::array<double, 2> ReadPointCoordinates(Avm1Object* object, Avm1Context* context) {
    const double x = EdgeRead(context, object, u"x");
    const double y = EdgeRead(context, object, u"y");
    return {x, y};
}

Avm1Object* MakeRectangleObject(Avm1Object* prototype, double x, double y, double width, double height) {
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(prototype);
    object->ReserveMembers(4);
    SetRectangleFields(object, x, y, width, height);
    return object;
}

void SetRectangleFields(Avm1Object* object, double x, double y, double width, double height) {
    if (!object) return;
    object->SetMember(u"x", Number(x), nullptr);
    object->SetMember(u"y", Number(y), nullptr);
    object->SetMember(u"width", Number(width), nullptr);
    object->SetMember(u"height", Number(height), nullptr);
}

void InstallRectangleMembers(Avm1Context* context, Avm1Object* rectanglePrototype, Avm1Object* pointPrototype) {
    Avm1Object* const prototype = rectanglePrototype;
    const auto accessor = [context, prototype](const std::u16string& name, Native getter, Native setter,
                                               Avm1Object* retained) {
        Avm1Function* get = Avm1Builtins::CreateNativeFunction(context, name, std::move(getter));
        Avm1Function* set = Avm1Builtins::CreateNativeFunction(context, name, std::move(setter));
        if (retained) {
            get->retained.push_back(retained);
            set->retained.push_back(retained);
        }
        prototype->DefineAccessor(name, get, set, context);
        prototype->MarkDontEnum(name, context);
    };

    DefineMethod(prototype, u"clone", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        Avm1Object* copy = Avm1Object::Create();
        copy->SetPrototype(prototype);
        copy->ReserveMembers(4);
        for (const std::u16string& name : RectangleFields()) copy->SetMember(name, ScriptMemberRead(ctx, self, name), nullptr);
        return Avm1Value::FromObject(copy);
    }, context);
    DefineMethod(prototype, u"setEmpty", [](Avm1Context*, const Avm1Value& self, const Arguments&) {
        SetRectangleFields(self.AsObject(), 0, 0, 0, 0);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"isEmpty", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        const Avm1Value width = ScriptMemberRead(ctx, self, u"width");
        if (ScriptNot(ctx, ScriptLess(ctx, Number(0), width))) return Avm1Value::FromBoolean(true);
        const Avm1Value height = ScriptMemberRead(ctx, self, u"height");
        return Avm1Value::FromBoolean(ScriptNot(ctx, ScriptLess(ctx, Number(0), height)));
    }, context);

    // left/top and right/bottom: the near edge moves the origin and keeps the far edge.
    for (const auto& [nearName, origin, extent] :
         {std::tuple<const char16_t*, const char16_t*, const char16_t*>{u"left", u"x", u"width"}, {u"top", u"y", u"height"}}) {
        const std::u16string o = origin;
        const std::u16string e = extent;
        accessor(
            nearName, [o](Avm1Context* ctx, const Avm1Value& self, const Arguments&) { return ScriptMemberRead(ctx, self, o); },
            [o, e](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
                Avm1Object* object = self.AsObject();
                if (!object) return Avm1Value::Undefined();
                const Avm1Value v = Argument(arguments, 0);
                const Avm1Value size = ScriptMemberRead(ctx, self, e);
                const Avm1Value start = ScriptMemberRead(ctx, self, o);
                const double d = NumberFastPath(ctx, start) - NumberFastPath(ctx, v);
                object->SetMember(e, ScriptAddition(ctx, size, Number(d)), ctx);
                object->SetMember(o, v, ctx);
                return Avm1Value::Undefined();
            },
            nullptr);
    }
    for (const auto& [farName, origin, extent] :
         {std::tuple<const char16_t*, const char16_t*, const char16_t*>{u"right", u"x", u"width"}, {u"bottom", u"y", u"height"}}) {
        const std::u16string o = origin;
        const std::u16string e = extent;
        accessor(
            farName,
            [o, e](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
                return ScriptAddition(ctx, ScriptMemberRead(ctx, self, o), ScriptMemberRead(ctx, self, e));
            },
            [o, e](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
                Avm1Object* object = self.AsObject();
                if (!object) return Avm1Value::Undefined();
                const Avm1Value start = ScriptMemberRead(ctx, self, o);
                object->SetMember(e, Number(NumberFastPath(ctx, Argument(arguments, 0)) - NumberFastPath(ctx, start)), ctx);
                return Avm1Value::Undefined();
            },
            nullptr);
    }

    accessor(
        u"topLeft",
        [pointPrototype](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
            return Avm1Value::FromObject(MakePointObject(pointPrototype, ScriptMemberRead(ctx, self, u"x"), ScriptMemberRead(ctx, self, u"y")));
        },
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            const Avm1Value p = Argument(arguments, 0);
            const Avm1Value px = ScriptMemberRead(ctx, p, u"x");
            const Avm1Value py = ScriptMemberRead(ctx, p, u"y");
            Avm1Object* object = self.AsObject();
            if (!object) return Avm1Value::Undefined();
            Avm1Value width = ScriptMemberRead(ctx, self, u"width");
            Avm1Value x = ScriptMemberRead(ctx, self, u"x");
            object->SetMember(u"width", ScriptAddition(ctx, width, Number(NumberFastPath(ctx, x) - NumberFastPath(ctx, px))), ctx);
            Avm1Value height = ScriptMemberRead(ctx, self, u"height");
            Avm1Value y = ScriptMemberRead(ctx, self, u"y");
            object->SetMember(u"height", ScriptAddition(ctx, height, Number(NumberFastPath(ctx, y) - NumberFastPath(ctx, py))), ctx);
            object->SetMember(u"x", px, ctx);
            object->SetMember(u"y", py, ctx);
            return Avm1Value::Undefined();
        },
        pointPrototype);
    accessor(
        u"bottomRight",
        [pointPrototype](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
            const Avm1Value right = ScriptAddition(ctx, ScriptMemberRead(ctx, self, u"x"), ScriptMemberRead(ctx, self, u"width"));
            const Avm1Value bottom = ScriptAddition(ctx, ScriptMemberRead(ctx, self, u"y"), ScriptMemberRead(ctx, self, u"height"));
            return Avm1Value::FromObject(MakePointObject(pointPrototype, right, bottom));
        },
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            Avm1Object* object = self.AsObject();
            if (!object) return Avm1Value::Undefined();
            const Avm1Value p = Argument(arguments, 0);
            const Avm1Value px = ScriptMemberRead(ctx, p, u"x");
            object->SetMember(u"width", Number(NumberFastPath(ctx, px) - NumberFastPath(ctx, ScriptMemberRead(ctx, self, u"x"))), ctx);
            const Avm1Value py = ScriptMemberRead(ctx, p, u"y");
            object->SetMember(u"height", Number(NumberFastPath(ctx, py) - NumberFastPath(ctx, ScriptMemberRead(ctx, self, u"y"))), ctx);
            return Avm1Value::Undefined();
        },
        pointPrototype);
    accessor(
        u"size",
        [pointPrototype](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
            return Avm1Value::FromObject(
                MakePointObject(pointPrototype, ScriptMemberRead(ctx, self, u"width"), ScriptMemberRead(ctx, self, u"height")));
        },
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            Avm1Object* object = self.AsObject();
            if (!object) return Avm1Value::Undefined();
            Avm1Object* p = Argument(arguments, 0).AsObject();
            object->SetMember(u"width", p ? p->GetMember(u"x", ctx) : Avm1Value::Undefined(), ctx);
            object->SetMember(u"height", p ? p->GetMember(u"y", ctx) : Avm1Value::Undefined(), ctx);
            return Avm1Value::Undefined();
        },
        pointPrototype);

    DefineMethod(prototype, u"inflate", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const double dx = NumberFastPath(ctx, Argument(arguments, 0));
        const double dy = NumberFastPath(ctx, Argument(arguments, 1));
        const double x = EdgeRead(ctx, self.AsObject(), u"x");
        const double y = EdgeRead(ctx, self.AsObject(), u"y");
        const double width = EdgeRead(ctx, self.AsObject(), u"width");
        const double height = EdgeRead(ctx, self.AsObject(), u"height");
        SetRectangleFields(self.AsObject(), x - dx, y - dy, (dx + dx) + width, (dy + dy) + height);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"inflatePoint", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* p = Argument(arguments, 0).AsObject();
        const std::array<double, 2> point = p ? ReadPointCoordinates(p, ctx) : std::array<double, 2>{kNaN, kNaN};
        Avm1Object* object = self.AsObject();
        const double x = EdgeRead(ctx, object, u"x");
        const double y = EdgeRead(ctx, object, u"y");
        const double w = EdgeRead(ctx, object, u"width");
        const double h = EdgeRead(ctx, object, u"height");
        SetRectangleFields(object, x - point[0], y - point[1], point[0] * 2 + w, point[1] * 2 + h);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"offset", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        const double x = EdgeRead(ctx, object, u"x");
        const double dx = NumberFastPath(ctx, Argument(arguments, 0));
        if (object) object->SetMember(u"x", Number(dx + x), nullptr);
        const double y = EdgeRead(ctx, object, u"y");
        const double dy = NumberFastPath(ctx, Argument(arguments, 1));
        if (object) object->SetMember(u"y", Number(dy + y), nullptr);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"offsetPoint", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const std::array<double, 2> point = ReadPointCoordinates(Argument(arguments, 0).AsObject(), ctx);
        Avm1Object* object = self.AsObject();
        if (!object) return Avm1Value::Undefined();
        object->SetMember(u"x", Number(EdgeRead(ctx, object, u"x") + point[0]), nullptr);
        object->SetMember(u"y", Number(EdgeRead(ctx, object, u"y") + point[1]), nullptr);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"contains", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        return RectangleContains(ctx, self, [&] { return Argument(arguments, 0); }, [&] { return Argument(arguments, 1); });
    }, context);
    DefineMethod(prototype, u"containsPoint", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const Avm1Value p = Argument(arguments, 0);
        return RectangleContains(ctx, self, [&] { return ScriptMemberRead(ctx, p, u"x"); },
                                 [&] { return ScriptMemberRead(ctx, p, u"y"); });
    }, context);
    DefineMethod(prototype, u"containsRectangle", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* other = Argument(arguments, 0).AsObject();
        if (!other) return Avm1Value::Undefined();
        const Edges t = ReadRectangleEdges(self.AsObject(), ctx);
        const Edges r = ReadRectangleEdges(other, ctx);
        if (std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom)) return Avm1Value::Undefined();
        return Avm1Value::FromBoolean(r.left >= t.left && r.right <= t.right && r.top >= t.top && r.bottom <= t.bottom);
    }, context);
    DefineMethod(prototype, u"intersects", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* other = Argument(arguments, 0).AsObject();
        if (!other) return Avm1Value::FromBoolean(false);
        const Edges t = ReadRectangleEdges(self.AsObject(), ctx);
        const Edges r = ReadRectangleEdges(other, ctx);
        return Avm1Value::FromBoolean(r.right > t.left && t.right > r.left && r.bottom > t.top && t.bottom > r.top);
    }, context);
    DefineMethod(prototype, u"intersection", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* other = Argument(arguments, 0).AsObject();
        const Edges t = ReadRectangleEdges(self.AsObject(), ctx);
        const Edges r = ReadRectangleEdges(other, ctx);
        double left = NanMax(t.left, r.left);
        double top = NanMax(t.top, r.top);
        double right = NanMin(t.right, r.right);
        double bottom = NanMin(t.bottom, r.bottom);
        if (!other || std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom) || left >= right ||
            top >= bottom)
            left = top = right = bottom = 0;
        return Avm1Value::FromObject(MakeRectangleObject(prototype, left, top, right - left, bottom - top));
    }, context);
    DefineMethod(prototype, u"union", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const Edges t = ReadRectangleEdges(self.AsObject(), ctx);
        const Edges r = ReadRectangleEdges(Argument(arguments, 0).AsObject(), ctx);
        const double left = NanMin(t.left, r.left);
        const double top = NanMin(t.top, r.top);
        const double right = NanMax(t.right, r.right);
        const double bottom = NanMax(t.bottom, r.bottom);
        return Avm1Value::FromObject(MakeRectangleObject(prototype, left, top, right - left, bottom - top));
    }, context);
    DefineMethod(prototype, u"equals", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* other = Argument(arguments, 0).AsObject();
        Avm1Object* object = self.AsObject();
        if (!other || !object) return Avm1Value::FromBoolean(false);
        if (!HasPrototypeOnChain(other, prototype)) return Avm1Value::FromBoolean(false);
        for (const std::u16string& name : RectangleFields())
            if (!Avm1Value::StrictEquals(object->GetMember(name, ctx), other->GetMember(name, ctx))) return Avm1Value::FromBoolean(false);
        return Avm1Value::FromBoolean(true);
    }, context);
    DefineMethod(prototype, u"toString", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        return Avm1Value::FromString(FormatFields(self.AsObject(), RectangleFields(), ctx, &RectangleLabels()));
    }, context);
    for (const char16_t* name : {u"clone", u"intersection", u"union", u"equals"}) RetainObjectsForMember(prototype, name, {prototype});
}

}  // namespace Avm1DisplayBuiltins

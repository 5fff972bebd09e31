// flash.geom for ActionScript 1/2: the shared conventions, Point, Matrix and ColorTransform,
// and the installer. Rectangle has its own file.

#include <cmath>
#include <limits>
#include <typeinfo>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"

namespace Avm1DisplayBuiltins {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

Avm1Value Number(double value) { return Avm1Value::FromNumber(value); }

using Native = std::function<Avm1Value(Avm1Context*, const Avm1Value&, const Arguments&)>;

// An accessor of natives whose functions keep the given objects alive.
void DefineNativeAccessor(Avm1Object* object, const std::u16string& name, Avm1Context* context, Native getter,
                          Native setter, const std::vector<Avm1Object*>& retained = {}) {
    Avm1Function* get = getter ? Avm1Builtins::CreateNativeFunction(context, name, std::move(getter)) : nullptr;
    Avm1Function* set = setter ? Avm1Builtins::CreateNativeFunction(context, name, std::move(setter)) : nullptr;
    for (Avm1Object* kept : retained) {
        if (get) get->retained.push_back(kept);
        if (set) set->retained.push_back(kept);
    }
    object->DefineAccessor(name, get, set, context);
}

}  // namespace

// ---- field lists ----

const FieldList& PointFields() {
    static const FieldList list = {u"x", u"y"};
    return list;
}
const FieldList& RectangleFields() {
    static const FieldList list = {u"x", u"y", u"width", u"height"};
    return list;
}
const FieldList& RectangleLabels() {
    static const FieldList list = {u"x", u"y", u"w", u"h"};
    return list;
}
const FieldList& MatrixFields() {
    static const FieldList list = {u"a", u"b", u"c", u"d", u"tx", u"ty"};
    return list;
}
const FieldList& ColorTransformAccessorOrder() {
    static const FieldList list = {u"alphaMultiplier", u"redMultiplier", u"greenMultiplier", u"blueMultiplier",
                                   u"alphaOffset",     u"redOffset",     u"greenOffset",     u"blueOffset"};
    return list;
}
const FieldList& ColorTransformFields() {
    static const FieldList list = {u"redMultiplier", u"greenMultiplier", u"blueMultiplier", u"alphaMultiplier",
                                   u"redOffset",     u"greenOffset",     u"blueOffset",     u"alphaOffset"};
    return list;
}

// ---- conventions ----

Avm1Value ScriptMemberRead(Avm1Context* context, const Avm1Value& value, const std::u16string& name) {
    if (context && context->interpreter) return context->interpreter->GetValueMember(value, name);
    if (Avm1Object* object = value.AsObject()) return object->GetMember(name, context);
    return Avm1Value::Undefined();
}

Avm1Value ObjectMemberRead(Avm1Context* context, Avm1Object* object, const std::u16string& name) {
    return object ? object->GetMember(name, context) : Avm1Value::Undefined();
}

Avm1Value ScriptAddition(Avm1Context* context, const Avm1Value& left, const Avm1Value& right) {
    if (context && context->interpreter) return context->interpreter->AddValues(left, right);
    return Number(NumberFastPath(context, left) + NumberFastPath(context, right));
}

double NumberFastPath(Avm1Context* context, const Avm1Value& value) {
    if (value.IsBoolean() || value.IsNumber()) return value.GetNumber();
    return Avm1Value::ToNumber(value, context);
}

double NumberOrNaN(Avm1Context* context, const Avm1Value& value) {
    if (value.IsUndefined()) return kNaN;
    return NumberFastPath(context, value);
}

double NumberOrZero(Avm1Context* context, const Avm1Value& value) {
    if (value.IsUndefined()) return 0;
    return NumberFastPath(context, value);
}

double NumberOrOne(Avm1Context* context, const Avm1Value& value) {
    if (value.IsUndefined()) return 1;
    return NumberFastPath(context, value);
}

bool HasPrototypeOnChain(Avm1Object* object, Avm1Object* prototype, int32_t limit) {
    // A script can make a chain loop: a second walker at half speed meeting the first ends it.
    Avm1Object* slow = object ? object->GetPrototype() : nullptr;
    int32_t links = 0;
    for (Avm1Object* link = slow; link && links < limit; link = link->GetPrototype(), ++links) {
        if (link == prototype) return true;
        if (links % 2 == 1) {
            slow = slow->GetPrototype();
            if (slow == link->GetPrototype()) return false;
        }
    }
    return false;
}

bool IsExactFunction(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    return object && typeid(*object) == typeid(Avm1Function);
}

// ---- registration ----

Avm1Function* Constructor(const std::u16string& name, Avm1Object* prototype, Avm1Context* context,
                          ConstructorBody body) {
    Avm1Function* function = Avm1Builtins::CreateNativeFunction(
        context, name, [prototype, body = std::move(body)](Avm1Context* ctx, const Avm1Value& thisValue,
                                                          const Arguments& arguments) {
            Avm1Object* receiver = thisValue.AsObject();
            if (!receiver) receiver = Avm1Object::Create();
            if (!receiver->GetPrototype()) receiver->SetPrototype(prototype);
            body(ctx, receiver, arguments);
            return Avm1Value::FromObject(receiver);
        });
    function->retained.push_back(prototype);
    function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(function), context);
    prototype->MarkDontEnum(u"constructor", context);
    return function;
}

Avm1Function* DefineMethod(Avm1Object* object, const std::u16string& name, Native body, Avm1Context* context,
                           int32_t minimumVersion) {
    return Avm1Builtins::AddMethod(object, name, std::move(body), context, minimumVersion);
}

Avm1Function* DefineVisibleMethod(Avm1Object* object, const std::u16string& name, Native body, Avm1Context* context) {
    Avm1Function* function = Avm1Builtins::CreateNativeFunction(context, name, std::move(body));
    object->SetOwnMember(name, Avm1Value::FromObject(function), context);
    return function;
}

void RetainObjectsForMember(Avm1Object* object, const std::u16string& name, const std::vector<Avm1Object*>& objects) {
    const Avm1Value value = object->GetOwnMemberValue(name, nullptr);
    auto* function = dynamic_cast<Avm1Function*>(value.AsObject());
    if (!function) return;
    function->retained.insert(function->retained.end(), objects.begin(), objects.end());
}

void UnhideMembers(Avm1Object* object, Avm1Context* context) {
    for (const std::u16string& name : object->GetOwnMemberNames(context)) {
        if (name == u"__proto__" || name == u"constructor") continue;
        object->SetMemberAttributes(name, 0, Avm1Object::DontEnum, context);
    }
}

Avm1Object* EnsurePackage(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
    // Without a context: a package hidden from the running version still counts.
    if (Avm1Object* existing = object->GetOwnMemberValue(name, nullptr).AsObject()) return existing;
    Avm1Object* package = Avm1Object::Create();
    if (Avm1Object* prototype = context ? context->GetObjectPrototype() : nullptr) package->SetPrototype(prototype);
    object->SetOwnMember(name, Avm1Value::FromObject(package), context);
    return package;
}

Avm1Object* EnsureGlobalPackage(Avm1Context* context, const std::u16string& name) {
    return EnsurePackage(context->GetGlobalObject(), name, context);
}

// ---- shared natives' helpers ----

void AssignConstructorFields(Avm1Object* receiver, const Arguments& arguments, const FieldList& fields,
                             double defaultNumber) {
    if (!receiver) return;
    if (arguments.empty()) {
        for (auto name = fields.rbegin(); name != fields.rend(); ++name) receiver->SetOwnMember(*name, Number(defaultNumber));
        return;
    }
    for (size_t i = 0; i < fields.size(); ++i) receiver->SetOwnMember(fields[i], Argument(arguments, i));
}

bool CallScriptOverride(Avm1Context* context, Avm1Object* receiver, const std::u16string& name) {
    if (!receiver) return false;
    const Avm1Value member = receiver->GetMember(name, context);
    if (!IsExactFunction(member)) return false;
    auto* function = static_cast<Avm1Function*>(member.AsObject());
    if (function->IsNative()) return false;
    function->InvokeAsScriptFrame(context, Avm1Value::FromObject(receiver), {});
    return true;
}

std::u16string FormatFields(Avm1Object* receiver, const FieldList& fields, Avm1Context* context,
                            const FieldList* labels) {
    const auto text = [context](const Avm1Value& value) { return Avm1Value::ConvertToString(value, context); };
    Avm1Value accumulated = Avm1Value::FromString(u"(");
    for (size_t i = 0; i < fields.size(); ++i) {
        std::u16string label = i == 0 ? u"" : u", ";
        label += labels && i < labels->size() ? (*labels)[i] : fields[i];
        label += u"=";
        accumulated = Avm1Value::FromString(text(accumulated) + label);
        accumulated = ScriptAddition(context, accumulated, ObjectMemberRead(context, receiver, fields[i]));
    }
    accumulated = ScriptAddition(context, accumulated, Avm1Value::FromString(u")"));
    return text(accumulated);
}

Avm1Object* FindGeomPrototype(Avm1Context* context, const std::u16string& className) {
    if (!context) return nullptr;
    Avm1Object* global = context->GetGlobalObject();
    Avm1Object* flash = global ? global->GetMember(u"flash", context).AsObject() : nullptr;
    Avm1Object* geom = flash ? flash->GetMember(u"geom", context).AsObject() : nullptr;
    const Avm1Value classValue = geom ? geom->GetMember(className, context) : Avm1Value::Undefined();
    if (!IsExactFunction(classValue)) return nullptr;
    return classValue.AsObject()->GetMember(u"prototype", context).AsObject();
}

float ReadNumberMember(Avm1Object* object, Avm1Context* context, const std::u16string& name, float defaultValue) {
    const Avm1Value value = ObjectMemberRead(context, object, name);
    if (value.IsUndefined()) return defaultValue;
    if (value.IsBoolean() || value.IsNumber()) return static_cast<float>(value.GetNumber());
    return static_cast<float>(Avm1Value::ToNumber(value, context));
}

// ---- Point ----

Avm1Object* MakePointObject(Avm1Object* prototype, const Avm1Value& x, const Avm1Value& y) {
    Avm1Object* point = Avm1Object::Create();
    point->SetPrototype(prototype);
    point->ReserveMembers(2);
    point->SetMember(u"x", x, nullptr);
    point->SetMember(u"y", y, nullptr);
    return point;
}

void SetPointFields(Avm1Object* object, double x, double y) {
    if (!object) return;
    object->ReserveMembers(2);
    object->SetMember(u"x", Number(x), nullptr);
    object->SetMember(u"y", Number(y), nullptr);
}

Avm1Value InterpolateField(Avm1Context* context, const Avm1Value& p1, const Avm1Value& p2, const Avm1Value& f,
                           const std::u16string& name) {
    const Avm1Value a = ScriptMemberRead(context, p2, name);
    const Avm1Value b = ScriptMemberRead(context, p1, name);
    const Avm1Value c = ScriptMemberRead(context, p2, name);
    const double d = (NumberFastPath(context, b) - NumberFastPath(context, c)) * NumberFastPath(context, f);
    return ScriptAddition(context, a, Number(d));
}

namespace {

void InstallPoint(Avm1Context* context, Avm1Object* prototype, Avm1Function* point) {
    DefineMethod(prototype, u"clone", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        const Avm1Value x = ScriptMemberRead(ctx, self, u"x");
        const Avm1Value y = ScriptMemberRead(ctx, self, u"y");
        return Avm1Value::FromObject(MakePointObject(prototype, x, y));
    }, context);
    DefineMethod(prototype, u"offset", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object) return Avm1Value::Undefined();
        const Avm1Value dx = Argument(arguments, 0);
        object->SetMember(u"x", ScriptAddition(ctx, ScriptMemberRead(ctx, self, u"x"), dx), ctx);
        const Avm1Value dy = Argument(arguments, 1);
        object->SetMember(u"y", ScriptAddition(ctx, ScriptMemberRead(ctx, self, u"y"), dy), ctx);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"add", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const Avm1Value v = Argument(arguments, 0);
        const Avm1Value a = ScriptMemberRead(ctx, self, u"x");
        const Avm1Value b = ScriptMemberRead(ctx, v, u"x");
        const Avm1Value x = ScriptAddition(ctx, a, b);
        const Avm1Value c = ScriptMemberRead(ctx, self, u"y");
        const Avm1Value d = ScriptMemberRead(ctx, v, u"y");
        const Avm1Value y = ScriptAddition(ctx, c, d);
        return Avm1Value::FromObject(MakePointObject(prototype, x, y));
    }, context);
    DefineMethod(prototype, u"subtract", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const Avm1Value v = Argument(arguments, 0);
        const Avm1Value a = ScriptMemberRead(ctx, self, u"x");
        const Avm1Value b = ScriptMemberRead(ctx, v, u"x");
        const double x = NumberFastPath(ctx, a) - NumberFastPath(ctx, b);
        const Avm1Value c = ScriptMemberRead(ctx, self, u"y");
        const Avm1Value d = ScriptMemberRead(ctx, v, u"y");
        const double y = NumberFastPath(ctx, c) - NumberFastPath(ctx, d);
        return Avm1Value::FromObject(MakePointObject(prototype, Number(x), Number(y)));
    }, context);
    DefineMethod(prototype, u"equals", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const Avm1Value other = Argument(arguments, 0);
        if (!HasPrototypeOnChain(other.AsObject(), prototype, 1024)) return Avm1Value::FromBoolean(false);
        if (!Avm1Value::LooseEquals(ScriptMemberRead(ctx, self, u"x"), ScriptMemberRead(ctx, other, u"x"), ctx))
            return Avm1Value::FromBoolean(false);
        return Avm1Value::FromBoolean(
            Avm1Value::LooseEquals(ScriptMemberRead(ctx, self, u"y"), ScriptMemberRead(ctx, other, u"y"), ctx));
    }, context);
    DefineNativeAccessor(prototype, u"length", context, [context](Avm1Context*, const Avm1Value& self, const Arguments&) {
        Avm1Object* object = self.AsObject();
        if (!object) return Number(kNaN);
        const double x = NumberOrNaN(context, object->GetMember(u"x", context));
        const double y = NumberOrNaN(context, object->GetMember(u"y", context));
        return Number(std::sqrt(x * x + y * y));
    }, nullptr);
    prototype->MarkDontEnum(u"length", context);
    DefineMethod(prototype, u"normalize", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const double length = NumberFastPath(ctx, ScriptMemberRead(ctx, self, u"length"));
        if (!(length > 0)) return Avm1Value::Undefined();
        const double thickness = NumberFastPath(ctx, Argument(arguments, 0));
        Avm1Object* object = self.AsObject();
        if (!object) return Avm1Value::Undefined();
        const double k = thickness / length;
        const double x = NumberFastPath(ctx, ScriptMemberRead(ctx, self, u"x"));
        object->SetMember(u"x", Number(x * k), ctx);
        const double y = NumberFastPath(ctx, ScriptMemberRead(ctx, self, u"y"));
        object->SetMember(u"y", Number(y * k), ctx);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"toString", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        return Avm1Value::FromString(FormatFields(self.AsObject(), PointFields(), ctx, nullptr));
    }, context);

    DefineMethod(point, u"distance", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        Avm1Object* first = Argument(arguments, 0).AsObject();
        if (!first) return Avm1Value::Undefined();
        const Avm1Value subtract = first->GetMember(u"subtract", ctx);
        if (!IsExactFunction(subtract)) return Avm1Value::Undefined();
        const Avm1Value difference = static_cast<Avm1Function*>(subtract.AsObject())
                                         ->InvokeAsScriptFrame(ctx, Avm1Value::FromObject(first), {Argument(arguments, 1)});
        Avm1Object* result = difference.AsObject();
        return result ? result->GetMember(u"length", ctx) : Avm1Value::Undefined();
    }, context);
    DefineMethod(point, u"polar", [prototype](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const double length = NumberFastPath(ctx, Argument(arguments, 0));
        const double angle = NumberFastPath(ctx, Argument(arguments, 1));
        Avm1Object* result = Avm1Object::Create();
        result->SetPrototype(prototype);
        SetPointFields(result, std::cos(angle) * length, std::sin(angle) * length);
        return Avm1Value::FromObject(result);
    }, context);
    DefineMethod(point, u"interpolate", [prototype](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const Avm1Value p1 = Argument(arguments, 0);
        const Avm1Value p2 = Argument(arguments, 1);
        const Avm1Value f = Argument(arguments, 2);
        const Avm1Value x = InterpolateField(ctx, p1, p2, f, u"x");
        const Avm1Value y = InterpolateField(ctx, p1, p2, f, u"y");
        return Avm1Value::FromObject(MakePointObject(prototype, x, y));
    }, context);
    for (const char16_t* name : {u"clone", u"add", u"subtract", u"equals"}) RetainObjectsForMember(prototype, name, {prototype});
    for (const char16_t* name : {u"polar", u"interpolate"}) RetainObjectsForMember(point, name, {prototype});
}

}  // namespace

// ---- Matrix ----

void SetMatrixFields(Avm1Object* object, double a, double b, double c, double d, double tx, double ty) {
    if (!object) return;
    object->ReserveMembers(6);
    const double values[6] = {a, b, c, d, tx, ty};
    for (size_t i = 0; i < 6; ++i) object->SetMember(MatrixFields()[i], Number(values[i]), nullptr);
}

Avm1Object* CloneMatrixObject(Avm1Object* receiver, Avm1Object* prototype, Avm1Context* context) {
    Avm1Object* copy = Avm1Object::Create();
    copy->SetPrototype(prototype);
    Avm1Value values[6];
    for (size_t i = 0; i < 6; ++i) values[i] = ObjectMemberRead(context, receiver, MatrixFields()[i]);
    for (size_t i = 0; i < 6; ++i) copy->SetOwnMember(MatrixFields()[i], values[i]);
    return copy;
}

Matrix2D ReadMatrixObject(Avm1Object* object, Avm1Context* context) {
    Matrix2D matrix;
    if (!object) return matrix;
    matrix.a = ReadNumberMember(object, context, u"a", 1);
    matrix.b = ReadNumberMember(object, context, u"b", 0);
    matrix.c = ReadNumberMember(object, context, u"c", 0);
    matrix.d = ReadNumberMember(object, context, u"d", 1);
    matrix.tx = ReadNumberMember(object, context, u"tx", 0);
    matrix.ty = ReadNumberMember(object, context, u"ty", 0);
    if (!std::isfinite(matrix.tx)) matrix.tx = 0;
    if (!std::isfinite(matrix.ty)) matrix.ty = 0;
    matrix.tx *= 20.0f;
    matrix.ty *= 20.0f;
    return matrix;
}

Avm1Object* MakeMatrixObject(const Matrix2D& matrix, Avm1Object* prototype) {
    const auto factor = [](float value) { return std::nearbyint(static_cast<double>(value) * 65536.0) / 65536.0; };
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(prototype);
    SetMatrixFields(object, factor(matrix.a), factor(matrix.b), factor(matrix.c), factor(matrix.d),
                    std::nearbyint(static_cast<double>(matrix.tx)) / 20.0,
                    std::nearbyint(static_cast<double>(matrix.ty)) / 20.0);
    return object;
}

namespace {

// Reads the named members of the receiver under number or zero (0 without an object).
void ReadMembers(Avm1Context* context, Avm1Object* object, std::initializer_list<const char16_t*> names, double* out,
                 double (*rule)(Avm1Context*, const Avm1Value&)) {
    for (const char16_t* name : names) *out++ = object ? rule(context, object->GetMember(name, context)) : rule(context, Avm1Value::Undefined());
}

void InstallMatrix(Avm1Context* context, Avm1Object* prototype, Avm1Object* pointPrototype) {
    DefineMethod(prototype, u"toString", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        return Avm1Value::FromString(FormatFields(self.AsObject(), MatrixFields(), ctx, nullptr));
    }, context);
    DefineMethod(prototype, u"identity", [](Avm1Context*, const Avm1Value& self, const Arguments&) {
        SetMatrixFields(self.AsObject(), 1, 0, 0, 1, 0, 0);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"clone", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        return Avm1Value::FromObject(CloneMatrixObject(self.AsObject(), prototype, ctx));
    }, context);
    RetainObjectsForMember(prototype, u"clone", {prototype});
    DefineMethod(prototype, u"translate", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        const char16_t* names[2] = {u"tx", u"ty"};
        for (size_t i = 0; i < 2; ++i) {
            const double t = object ? NumberOrZero(ctx, object->GetMember(names[i], ctx)) : 0;
            const double delta = NumberOrZero(ctx, Argument(arguments, i));
            if (object) object->SetMember(names[i], Number(delta + t), nullptr);
        }
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"scale", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        if (!IsExactFunction(ScriptMemberRead(ctx, self, u"concat"))) return Avm1Value::Undefined();
        const double s = NumberOrOne(ctx, Argument(arguments, 0));
        const double u = NumberOrOne(ctx, Argument(arguments, 1));
        Avm1Object* object = self.AsObject();
        if (!object) return Avm1Value::Undefined();
        for (const char16_t* name : {u"a", u"c", u"tx"})
            object->SetMember(name, Number(NumberOrZero(ctx, object->GetMember(name, ctx)) * s), nullptr);
        for (const char16_t* name : {u"b", u"d", u"ty"})
            object->SetMember(name, Number(NumberOrZero(ctx, object->GetMember(name, ctx)) * u), nullptr);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"rotate", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        if (!IsExactFunction(ScriptMemberRead(ctx, self, u"concat"))) return Avm1Value::Undefined();
        const double q = NumberOrZero(ctx, Argument(arguments, 0));
        const double co = std::cos(q);
        const double si = std::sin(q);
        double m[6];
        ReadMembers(ctx, self.AsObject(), {u"a", u"b", u"c", u"d", u"tx", u"ty"}, m, NumberOrZero);
        SetMatrixFields(self.AsObject(), m[0] * co - m[1] * si, m[0] * si + m[1] * co, m[2] * co - m[3] * si,
                        m[2] * si + m[3] * co, m[4] * co - m[5] * si, m[4] * si + m[5] * co);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"concat", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object) return Avm1Value::Undefined();
        double t[6];
        double m[6];
        ReadMembers(ctx, object, {u"a", u"b", u"c", u"d", u"tx", u"ty"}, t, NumberOrNaN);
        ReadMembers(ctx, Argument(arguments, 0).AsObject(), {u"a", u"b", u"c", u"d", u"tx", u"ty"}, m, NumberOrNaN);
        SetMatrixFields(object, t[0] * m[0] + t[1] * m[2], t[0] * m[1] + t[1] * m[3], t[2] * m[0] + t[3] * m[2],
                        t[2] * m[1] + t[3] * m[3], (t[4] * m[0] + t[5] * m[2]) + m[4], (t[4] * m[1] + t[5] * m[3]) + m[5]);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"invert", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        Avm1Object* object = self.AsObject();
        double m[6];
        ReadMembers(ctx, object, {u"a", u"b", u"c", u"d", u"tx", u"ty"}, m, NumberOrNaN);
        const double a = m[0], b = m[1], c = m[2], d = m[3], tx = m[4], ty = m[5];
        const double det = d * a - c * b;
        if (det == 0) {
            SetMatrixFields(object, 1, 0, 0, 1, 0, 0);
            return Avm1Value::Undefined();
        }
        const double g = 1 / det;
        double newTx;
        double newTy;
        if (IsExactFunction(ScriptMemberRead(ctx, self, u"deltaTransformPoint"))) {
            newTx = (ty * c - tx * d) * g;
            newTy = (tx * b - ty * a) * g;
        } else {
            newTx = newTy = -Avm1Value::ToNumber(Avm1Value::Undefined(), ctx);
        }
        SetMatrixFields(object, g * d, (-b) * g, (-c) * g, g * a, newTx, newTy);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"createBox", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const bool guard = IsExactFunction(ScriptMemberRead(ctx, self, u"identity")) &&
                           IsExactFunction(ScriptMemberRead(ctx, self, u"rotate")) &&
                           IsExactFunction(ScriptMemberRead(ctx, self, u"scale"));
        Avm1Object* object = self.AsObject();
        if (guard) {
            const double sx = NumberFastPath(ctx, Argument(arguments, 0));
            const double sy = NumberFastPath(ctx, Argument(arguments, 1));
            const double r = NumberFastPath(ctx, Argument(arguments, 2));
            const double co = std::cos(r);
            const double si = std::sin(r);
            if (object) {
                object->SetMember(u"a", Number(co * sx), nullptr);
                object->SetMember(u"b", Number(r == 0 ? 0 : si * sy), nullptr);
                object->SetMember(u"c", Number(r == 0 ? 0 : (-si) * sx), nullptr);
                object->SetMember(u"d", Number(co * sy), nullptr);
            }
        }
        if (object) {
            object->SetMember(u"tx", arguments.size() >= 4 ? arguments[3] : Number(0), ctx);
            object->SetMember(u"ty", arguments.size() >= 5 ? arguments[4] : Number(0), ctx);
        }
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"createGradientBox", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        if (!IsExactFunction(ScriptMemberRead(ctx, self, u"createBox"))) return Avm1Value::Undefined();
        const double w = NumberFastPath(ctx, Argument(arguments, 0));
        const double h = NumberFastPath(ctx, Argument(arguments, 1));
        const double r = arguments.size() >= 3 ? NumberFastPath(ctx, arguments[2]) : 0;
        const Avm1Value txValue = arguments.size() >= 4 ? arguments[3] : Number(0);
        const Avm1Value tyValue = arguments.size() >= 5 ? arguments[4] : Number(0);
        const double sw = w / 1638.4;
        const double sh = h / 1638.4;
        const double co = std::cos(r);
        const double si = std::sin(r);
        Avm1Object* object = self.AsObject();
        if (!object) return Avm1Value::Undefined();
        object->SetMember(u"a", Number(co * sw), nullptr);
        object->SetMember(u"b", Number(si * sh), nullptr);
        object->SetMember(u"c", Number((-si) * sw), nullptr);
        object->SetMember(u"d", Number(co * sh), nullptr);
        object->SetMember(u"tx", ScriptAddition(ctx, txValue, Number(w * 0.5)), ctx);
        object->SetMember(u"ty", ScriptAddition(ctx, tyValue, Number(h * 0.5)), ctx);
        return Avm1Value::Undefined();
    }, context);
    DefineMethod(prototype, u"transformPoint", [pointPrototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        double p[2];
        ReadMembers(ctx, Argument(arguments, 0).AsObject(), {u"x", u"y"}, p, NumberOrNaN);
        double m[6];
        ReadMembers(ctx, self.AsObject(), {u"a", u"c", u"tx", u"b", u"d", u"ty"}, m, NumberOrNaN);
        Avm1Object* result = Avm1Object::Create();
        result->SetPrototype(pointPrototype);
        SetPointFields(result, (m[1] * p[1] + m[0] * p[0]) + m[2], (m[4] * p[1] + m[3] * p[0]) + m[5]);
        return Avm1Value::FromObject(result);
    }, context);
    DefineMethod(prototype, u"deltaTransformPoint", [pointPrototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        double p[2];
        ReadMembers(ctx, Argument(arguments, 0).AsObject(), {u"x", u"y"}, p, NumberOrNaN);
        double m[4];
        ReadMembers(ctx, self.AsObject(), {u"a", u"c", u"b", u"d"}, m, NumberOrNaN);
        Avm1Object* result = Avm1Object::Create();
        result->SetPrototype(pointPrototype);
        SetPointFields(result, m[1] * p[1] + m[0] * p[0], m[3] * p[1] + m[2] * p[0]);
        return Avm1Value::FromObject(result);
    }, context);
    RetainObjectsForMember(prototype, u"transformPoint", {pointPrototype});
    RetainObjectsForMember(prototype, u"deltaTransformPoint", {pointPrototype});
}

}  // namespace

// ---- ColorTransform ----

namespace {

// Truncation of a display conversion: NaN 0; the player version decides the range.
int64_t DisplayInteger(double x, Avm1Context* context) {
    if (std::isnan(x)) return 0;
    if (!context || context->playerVersion >= 10) {
        if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int64_t>(std::trunc(x));
        return INT32_MIN;
    }
    if (x > -9.2e18 && x < 9.2e18) return static_cast<int64_t>(std::trunc(x));
    return 0;
}

double* ColorNumbers(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    return object && object->HasNativeNumbers() ? object->GetNativeNumbers() : nullptr;
}

// Index of a field in the native numbers.
int32_t ColorIndex(const std::u16string& name) {
    const FieldList& fields = ColorTransformFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == name) return static_cast<int32_t>(i);
    return 0;
}

void InstallColorTransform(Avm1Context* context, Avm1Object* prototype) {
    for (const std::u16string& name : ColorTransformAccessorOrder()) {
        const int32_t index = ColorIndex(name);
        DefineNativeAccessor(
            prototype, name, context,
            [index](Avm1Context*, const Avm1Value& self, const Arguments&) {
                double* numbers = ColorNumbers(self);
                return numbers ? Number(numbers[index]) : Avm1Value::Undefined();
            },
            [index, context](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
                if (double* numbers = ColorNumbers(self)) numbers[index] = NumberFastPath(context, Argument(arguments, 0));
                return Avm1Value::Undefined();
            });
    }
    DefineNativeAccessor(
        prototype, u"rgb", context,
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
            if (!ColorNumbers(self)) return Avm1Value::Undefined();
            Avm1Object* object = self.AsObject();
            const uint32_t r = static_cast<uint32_t>(Avm1Value::ToInt32(object->GetMember(u"redOffset", ctx), ctx));
            const uint32_t g = static_cast<uint32_t>(Avm1Value::ToInt32(object->GetMember(u"greenOffset", ctx), ctx));
            const uint32_t b = static_cast<uint32_t>(Avm1Value::ToInt32(object->GetMember(u"blueOffset", ctx), ctx));
            return Number(static_cast<double>((r * 256u + g) * 256u + b));
        },
        [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            const int32_t v = Avm1Value::ToInt32(Argument(arguments, 0), ctx);
            Avm1Object* object = self.AsObject();
            if (!object) return Avm1Value::Undefined();
            object->SetMember(u"redMultiplier", Number(0), nullptr);
            object->SetMember(u"greenMultiplier", Number(0), nullptr);
            object->SetMember(u"blueMultiplier", Number(0), nullptr);
            object->SetMember(u"redOffset", Number((v >> 16) & 255), nullptr);
            object->SetMember(u"greenOffset", Number((v >> 8) & 255), nullptr);
            object->SetMember(u"blueOffset", Number(v & 255), nullptr);
            return Avm1Value::Undefined();
        });
    DefineVisibleMethod(prototype, u"concat", [prototype](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        Avm1Object* second = Argument(arguments, 0).AsObject();
        if (!object || !second || !HasPrototypeOnChain(second, prototype))
            return Avm1Value::Undefined();
        static const char16_t* const kChannels[4] = {u"red", u"green", u"blue", u"alpha"};
        double multipliers[4];
        for (int i = 0; i < 4; ++i)
            multipliers[i] = NumberOrZero(ctx, object->GetMember(std::u16string(kChannels[i]) + u"Multiplier", ctx));
        for (int i = 0; i < 4; ++i) {
            const std::u16string name = std::u16string(kChannels[i]) + u"Offset";
            const double s = NumberOrZero(ctx, second->GetMember(name, ctx));
            const double o = NumberOrZero(ctx, object->GetMember(name, ctx));
            object->SetMember(name, Number(o + s * multipliers[i]), nullptr);
        }
        for (int i = 0; i < 4; ++i) {
            const std::u16string name = std::u16string(kChannels[i]) + u"Multiplier";
            const double s = NumberOrZero(ctx, second->GetMember(name, ctx));
            object->SetMember(name, Number(s * multipliers[i]), nullptr);
        }
        return Avm1Value::Undefined();
    }, context);
    RetainObjectsForMember(prototype, u"concat", {prototype});
    DefineVisibleMethod(prototype, u"toString", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        return Avm1Value::FromString(FormatFields(self.AsObject(), ColorTransformFields(), ctx, nullptr));
    }, context);
}

}  // namespace

Avm1Object* MakeColorTransformObject(const ColorTransform& transform, Avm1Object* prototype) {
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(prototype);
    double* numbers = object->GetNativeNumbers();
    const float multipliers[4] = {transform.redMultiplier, transform.greenMultiplier, transform.blueMultiplier,
                                  transform.alphaMultiplier};
    const float offsets[4] = {transform.redOffset, transform.greenOffset, transform.blueOffset, transform.alphaOffset};
    for (int i = 0; i < 4; ++i) {
        const double m = multipliers[i];
        numbers[i] = std::trunc(m * 256 + (m >= 0 ? 0.001 : -0.001)) / 256;
        const double e = static_cast<double>(offsets[i]) * 255;
        const double nudge = std::max(std::fabs(e) * 2e-7, 0.001);
        numbers[4 + i] = std::trunc(e + (e < 0 ? -nudge : nudge));
    }
    return object;
}

float ReadColorMultiplier(Avm1Object* object, Avm1Context* context, const std::u16string& name) {
    const double x = NumberOrOne(context, ObjectMemberRead(context, object, name)) * 256;
    const auto low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(DisplayInteger(x, context))));
    return static_cast<float>(low) * (1.0f / 256.0f);
}

float ReadColorOffset(Avm1Object* object, Avm1Context* context, const std::u16string& name) {
    const double x = NumberOrZero(context, ObjectMemberRead(context, object, name));
    const auto low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(DisplayInteger(x, context))));
    return static_cast<float>(low) / 255.0f;
}

// ---- Transform ----

DisplayObject* TransformTargetOf(const Arguments& arguments) {
    Avm1Object* object = arguments.empty() ? nullptr : arguments[0].AsObject();
    if (auto* clip = dynamic_cast<Avm1MovieClipObject*>(object)) return clip->ResolveClip();
    if (auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(object)) return wrapper->GetDisplayObject();
    return nullptr;
}

namespace {

DisplayObject* BoundTarget(const Avm1Value& self) {
    Avm1Object* object = self.AsObject();
    return object ? dynamic_cast<DisplayObject*>(object->GetNativePayload()) : nullptr;
}

void Bind(Avm1Object* receiver, DisplayObject* target) {
    receiver->MarkBuiltinInstance();
    receiver->SetNativePayload(target);
}

Avm1Function* InstallTransform(Avm1Context* context, Avm1Object* prototype, Avm1Object* colorPrototype) {
    DefineNativeAccessor(
        prototype, u"matrix", context,
        [context](Avm1Context*, const Avm1Value& self, const Arguments&) {
            DisplayObject* target = BoundTarget(self);
            Avm1Object* matrixPrototype = target ? FindGeomPrototype(context, u"Matrix") : nullptr;
            if (!matrixPrototype) return Avm1Value::Undefined();
            const Matrix2D& m = target->GetMatrix();
            if (!target->matrixSetWhole) return Avm1Value::FromObject(MakeMatrixObject(m, matrixPrototype));
            Avm1Object* result = Avm1Object::Create();
            result->SetPrototype(matrixPrototype);
            SetMatrixFields(result, m.a, m.b, m.c, m.d, std::nearbyint(static_cast<double>(m.tx)) / 20,
                            std::nearbyint(static_cast<double>(m.ty)) / 20);
            return Avm1Value::FromObject(result);
        },
        [context](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
            DisplayObject* target = BoundTarget(self);
            Avm1Object* value = arguments.empty() ? nullptr : arguments[0].AsObject();
            if (!target || !value) return Avm1Value::Undefined();
            for (const std::u16string& name : MatrixFields())
                if (!value->HasOwnMember(name, nullptr)) return Avm1Value::Undefined();
            target->scriptMoved = 1;
            target->SetMatrixKeepingDecomposition(ReadMatrixObject(value, context));
            return Avm1Value::Undefined();
        });
    DefineNativeAccessor(
        prototype, u"concatenatedMatrix", context,
        [context](Avm1Context*, const Avm1Value& self, const Arguments&) {
            DisplayObject* target = BoundTarget(self);
            Avm1Object* matrixPrototype = target ? FindGeomPrototype(context, u"Matrix") : nullptr;
            if (!matrixPrototype) return Avm1Value::Undefined();
            return Avm1Value::FromObject(MakeMatrixObject(target->GetConcatenatedMatrix(), matrixPrototype));
        },
        nullptr);
    DefineNativeAccessor(
        prototype, u"colorTransform", context,
        [context](Avm1Context*, const Avm1Value& self, const Arguments&) {
            DisplayObject* target = BoundTarget(self);
            Avm1Object* found = target ? FindGeomPrototype(context, u"ColorTransform") : nullptr;
            if (!found) return Avm1Value::Undefined();
            return Avm1Value::FromObject(MakeColorTransformObject(target->GetColorTransform(), found));
        },
        [context, colorPrototype](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
            DisplayObject* target = BoundTarget(self);
            Avm1Object* value = arguments.empty() ? nullptr : arguments[0].AsObject();
            if (!target || !HasPrototypeOnChain(value, colorPrototype)) return Avm1Value::Undefined();
            target->scriptMoved = 1;
            ColorTransform transform;
            transform.redMultiplier = ReadColorMultiplier(value, context, u"redMultiplier");
            transform.greenMultiplier = ReadColorMultiplier(value, context, u"greenMultiplier");
            transform.blueMultiplier = ReadColorMultiplier(value, context, u"blueMultiplier");
            transform.alphaMultiplier = ReadColorMultiplier(value, context, u"alphaMultiplier");
            transform.redOffset = ReadColorOffset(value, context, u"redOffset");
            transform.greenOffset = ReadColorOffset(value, context, u"greenOffset");
            transform.blueOffset = ReadColorOffset(value, context, u"blueOffset");
            transform.alphaOffset = ReadColorOffset(value, context, u"alphaOffset");
            target->SetColorTransform(transform);
            return Avm1Value::Undefined();
        },
        {colorPrototype});
    DefineNativeAccessor(
        prototype, u"concatenatedColorTransform", context,
        [context](Avm1Context*, const Avm1Value& self, const Arguments&) {
            DisplayObject* target = BoundTarget(self);
            Avm1Object* found = target ? FindGeomPrototype(context, u"ColorTransform") : nullptr;
            if (!found) return Avm1Value::Undefined();
            std::vector<ColorTransform> chain;
            for (DisplayObject* object = target; object && !object->isStage; object = object->GetParent())
                chain.push_back(object->GetColorTransform());
            return Avm1Value::FromObject(MakeColorTransformObject(ColorTransform::ConcatenateChain(chain), found));
        },
        nullptr);
    DefineNativeAccessor(
        prototype, u"pixelBounds", context,
        [context](Avm1Context*, const Avm1Value& self, const Arguments&) {
            DisplayObject* target = BoundTarget(self);
            Avm1Object* rectanglePrototype = target ? FindGeomPrototype(context, u"Rectangle") : nullptr;
            if (!rectanglePrototype) return Avm1Value::Undefined();
            const DisplayRect bounds = target->GetStageBounds();
            float x = 0, y = 0, width = 0, height = 0;
            if (bounds.xMax >= bounds.xMin && bounds.yMax >= bounds.yMin) {
                x = static_cast<float>(bounds.xMin) * 0.05f;
                y = static_cast<float>(bounds.yMin) * 0.05f;
                width = static_cast<float>(bounds.xMax - bounds.xMin) * 0.05f;
                height = static_cast<float>(bounds.yMax - bounds.yMin) * 0.05f;
            }
            return Avm1Value::FromObject(MakeRectangleObject(rectanglePrototype, x, y, width, height));
        },
        nullptr);
    for (const char16_t* name : {u"matrix", u"concatenatedMatrix", u"colorTransform", u"concatenatedColorTransform", u"pixelBounds"})
        prototype->SetMemberMinVersion(name, 8, context);

    // Transform called without new does nothing; new binds the instance to its target.
    Avm1Function* transform = Avm1Builtins::CreateNativeFunction(
        context, u"Transform", [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    transform->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(transform), context);
    prototype->MarkDontEnum(u"constructor", context);
    transform->nativePrototype = prototype;
    transform->nativeNewBody = [prototype](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
        DisplayObject* target = TransformTargetOf(arguments);
        Avm1Object* receiver = self.AsObject();
        // A super call from a script class: bind when there is a target, answer the receiver.
        if (receiver) {
            if (target) Bind(receiver, target);
            return self;
        }
        if (!target) return Avm1Value::Undefined();
        receiver = Avm1Object::Create();
        receiver->SetPrototype(prototype);
        Bind(receiver, target);
        return Avm1Value::FromObject(receiver);
    };
    transform->retained.push_back(prototype);
    return transform;
}

}  // namespace

// ---- installer ----

void InstallGeometry(Avm1Context* context) {
    if (!context || !context->GetGlobalObject()) return;
    Avm1Object* global = context->GetGlobalObject();
    Avm1Object* flash = EnsureGlobalPackage(context, u"flash");
    global->SetMemberMinVersion(u"flash", 8, context);
    Avm1Object* geom = EnsurePackage(flash, u"geom", context);

    const auto newPrototype = [context] {
        Avm1Object* prototype = Avm1Object::Create();
        if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);
        return prototype;
    };

    Avm1Object* pointPrototype = newPrototype();
    Avm1Function* point = Constructor(u"Point", pointPrototype, context, [](Avm1Context*, Avm1Object* receiver, const Arguments& arguments) {
        AssignConstructorFields(receiver, arguments, PointFields(), 0);
    });
    InstallPoint(context, pointPrototype, point);

    Avm1Object* rectanglePrototype = newPrototype();
    Avm1Function* rectangle = Constructor(u"Rectangle", rectanglePrototype, context, [](Avm1Context* ctx, Avm1Object* receiver, const Arguments& arguments) {
        if (arguments.empty() && CallScriptOverride(ctx, receiver, u"setEmpty")) return;
        AssignConstructorFields(receiver, arguments, RectangleFields(), 0);
    });
    InstallRectangleMembers(context, rectanglePrototype, pointPrototype);
    UnhideMembers(pointPrototype, context);
    UnhideMembers(rectanglePrototype, context);

    Avm1Object* matrixPrototype = newPrototype();
    Avm1Function* matrix = Constructor(u"Matrix", matrixPrototype, context, [](Avm1Context* ctx, Avm1Object* receiver, const Arguments& arguments) {
        if (arguments.empty()) {
            if (CallScriptOverride(ctx, receiver, u"identity")) return;
            for (const auto& [name, value] : {std::pair<const char16_t*, double>{u"d", 1}, {u"a", 1}, {u"c", 0}, {u"b", 0}, {u"ty", 0}, {u"tx", 0}})
                receiver->SetOwnMember(name, Number(value));
            return;
        }
        AssignConstructorFields(receiver, arguments, MatrixFields(), 0);
    });
    InstallMatrix(context, matrixPrototype, pointPrototype);

    Avm1Object* colorPrototype = newPrototype();
    Avm1Function* colorTransform = Constructor(u"ColorTransform", colorPrototype, context, [](Avm1Context* ctx, Avm1Object* receiver, const Arguments& arguments) {
        double values[8] = {1, 1, 1, 1, 0, 0, 0, 0};
        if (arguments.size() >= 8)
            for (size_t i = 0; i < 8; ++i) values[i] = NumberFastPath(ctx, arguments[i]);
        receiver->MarkBuiltinInstance();
        double* numbers = receiver->GetNativeNumbers();
        for (size_t i = 0; i < 8; ++i) numbers[i] = values[i];
    });
    InstallColorTransform(context, colorPrototype);

    Avm1Function* transform = InstallTransform(context, newPrototype(), colorPrototype);

    geom->SetOwnMember(u"Point", Avm1Value::FromObject(point), context);
    geom->SetOwnMember(u"Rectangle", Avm1Value::FromObject(rectangle), context);
    geom->SetOwnMember(u"Matrix", Avm1Value::FromObject(matrix), context);
    geom->SetOwnMember(u"ColorTransform", Avm1Value::FromObject(colorTransform), context);
    geom->SetOwnMember(u"Transform", Avm1Value::FromObject(transform), context);
}

}  // namespace Avm1DisplayBuiltins

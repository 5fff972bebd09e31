// The master installer and the least forms of the core classes it installs.

#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/tables/Avm1StartupTables.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

double NumberArgument(Avm1Context* context, const Arguments& arguments, size_t index) {
    const Avm1Value value = Argument(arguments, index);
    return value.IsNumber() || value.IsBoolean() ? value.GetNumber() : Avm1Value::ToNumber(value, context);
}

// A plain object whose prototype is Object.prototype of the active set.
Avm1Object* NewObject(Avm1Context* context) {
    Avm1Object* object = Avm1Object::Create();
    if (Avm1Object* prototype = context->GetObjectPrototype()) object->SetPrototype(prototype);
    return object;
}

// The class function `name` on _global with `prototype` as its "prototype" and the
// prototype's hidden "constructor".
Avm1Function* DefineClass(Avm1Context* context, Avm1Object* global, const std::u16string& name, Avm1Object* prototype,
                          Avm1Native body) {
    Avm1Function* constructor = CreateNativeFunction(context, name, std::move(body));
    constructor->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    constructor->nativePrototype = prototype;
    constructor->retained.push_back(prototype);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(constructor), context);
    prototype->SetMemberAttributes(u"constructor", Avm1Object::DontEnum, 0, context);
    constructor->name = name;
    global->SetOwnMember(name, Avm1Value::FromObject(constructor), context);
    global->SetMemberAttributes(name, Avm1Object::DontEnum, 0, context);
    return constructor;
}

// A prototype object made from Object.prototype.
Avm1Object* NewPrototype(Avm1Context* context) { return NewObject(context); }

Avm1Value NoValue(Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); }

void InstallObject(Avm1Context* context, Avm1Object* global) {
    Avm1Object* objectPrototype = Avm1Object::Create();
    context->SetObjectPrototype(objectPrototype);
    Avm1Object* functionPrototype = NewObject(context);
    context->SetFunctionPrototype(functionPrototype);

    // Function first: every later function is linked to _global.Function.prototype.
    Avm1Function* functionClass = CreateNativeFunction(context, u"Function", NoValue);
    functionClass->SetOwnMember(u"prototype", Avm1Value::FromObject(functionPrototype), context);
    global->SetOwnMember(u"Function", Avm1Value::FromObject(functionClass), context);
    global->SetMemberAttributes(u"Function", Avm1Object::DontEnum, 0, context);
    functionPrototype->SetOwnMember(u"constructor", Avm1Value::FromObject(functionClass), context);
    functionPrototype->SetMemberAttributes(u"constructor", Avm1Object::DontEnum, 0, context);
    context->LinkFunctionObject(functionClass);
    functionClass->name = u"Function";
    DefineMethod(context, functionPrototype, u"call", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        auto* function = dynamic_cast<Avm1Function*>(self.AsObject());
        if (!function) return Avm1Value::Undefined();
        const Arguments rest(arguments.size() > 1 ? arguments.begin() + 1 : arguments.end(), arguments.end());
        return function->InvokeAsScriptFrame(ctx, Argument(arguments, 0), rest);
    });
    DefineMethod(context, functionPrototype, u"apply", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        auto* function = dynamic_cast<Avm1Function*>(self.AsObject());
        if (!function) return Avm1Value::Undefined();
        Arguments list;
        if (auto* array = dynamic_cast<Avm1Array*>(Argument(arguments, 1).AsObject()))
            for (int32_t i = 0; i < array->GetLength(); ++i) list.push_back(array->GetAt(i));
        return function->InvokeAsScriptFrame(ctx, Argument(arguments, 0), list);
    });

    Avm1Function* objectClass =
        DefineClass(context, global, u"Object", objectPrototype, [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            const Avm1Value value = Argument(arguments, 0);
            if (value.IsObject()) return value;
            if (Avm1Object* object = self.AsObject()) return Avm1Value::FromObject(object);
            return Avm1Value::FromObject(NewObject(ctx));
        });
    DefineMethod(context, objectClass, u"registerClass", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.size() < 2) return Avm1Value::FromBoolean(false);
        const Avm1Value name = arguments[0];
        const Avm1Context::OptionalText text =
            name.IsUndefinedOrNull() ? std::nullopt : Avm1Context::OptionalText(Avm1Value::ToString(name, ctx));
        return Avm1Value::FromBoolean(ctx->RegisterClass(text, arguments[1].AsObject()));
    });

    DefineMethod(context, objectPrototype, u"watch", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object || arguments.size() < 2) return Avm1Value::FromBoolean(false);
        return Avm1Value::FromBoolean(object->Watch(Avm1Value::ToString(arguments[0], ctx), arguments[1].AsObject(),
                                                    Argument(arguments, 2), ctx));
    });
    DefineMethod(context, objectPrototype, u"unwatch", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object || arguments.empty()) return Avm1Value::FromBoolean(false);
        return Avm1Value::FromBoolean(object->Unwatch(Avm1Value::ToString(arguments[0], ctx), ctx));
    });
    DefineMethod(context, objectPrototype, u"addProperty", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object || arguments.size() < 3) return Avm1Value::FromBoolean(false);
        const std::u16string name = Avm1Value::ToString(arguments[0], ctx);
        auto* getter = dynamic_cast<Avm1Function*>(arguments[1].AsObject());
        if (name.empty() || !getter) return Avm1Value::FromBoolean(false);
        object->DefineScriptAccessor(name, getter, dynamic_cast<Avm1Function*>(arguments[2].AsObject()), ctx);
        return Avm1Value::FromBoolean(true);
    });
    DefineMethod(context, objectPrototype, u"valueOf", [](Avm1Context*, const Avm1Value& self, const Arguments&) {
        Avm1Object* object = self.AsObject();
        Avm1Value primitive;
        if (object && object->TryGetPrimitiveValue(primitive)) return primitive;
        return self;
    });
    DefineMethod(context, objectPrototype, u"toString", [](Avm1Context*, const Avm1Value& self, const Arguments&) {
        Avm1Object* object = self.AsObject();
        return Avm1Value::FromString(object ? object->GetDefaultString() : u"[object Object]");
    });
    DefineMethod(context, objectPrototype, u"toLocaleString", [](Avm1Context*, const Avm1Value& self, const Arguments&) {
        Avm1Object* object = self.AsObject();
        return Avm1Value::FromString(object ? object->GetDefaultString() : u"[object Object]");
    });
    DefineMethod(context, objectPrototype, u"hasOwnProperty", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object || arguments.empty()) return Avm1Value::FromBoolean(false);
        return Avm1Value::FromBoolean(object->HasOwnMember(Avm1Value::ToString(arguments[0], ctx), ctx));
    });
    DefineMethod(context, objectPrototype, u"isPropertyEnumerable", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object || arguments.empty()) return Avm1Value::FromBoolean(false);
        const std::u16string name = Avm1Value::ToString(arguments[0], ctx);
        return Avm1Value::FromBoolean(object->HasOwnMember(name, ctx) &&
                                      (object->GetMemberAttributes(name, ctx) & Avm1Object::DontEnum) == 0);
    });
    DefineMethod(context, objectPrototype, u"isPrototypeOf", [](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        Avm1Object* other = Argument(arguments, 0).AsObject();
        int32_t depth = 0;
        for (Avm1Object* at = other ? other->GetPrototype() : nullptr; at && depth < Avm1Object::MaxPrototypeDepth;
             at = at->GetPrototype(), ++depth)
            if (at == object) return Avm1Value::FromBoolean(true);
        return Avm1Value::FromBoolean(false);
    });
}

void InstallArray(Avm1Context* context, Avm1Object* global) {
    Avm1Object* prototype = NewPrototype(context);
    context->SetArrayPrototype(prototype);
    Avm1Function* arrayClass =
        DefineClass(context, global, u"Array", prototype, [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            auto* array = dynamic_cast<Avm1Array*>(self.AsObject());
            if (!array) array = ctx->CreateArray(0);
            if (arguments.size() == 1 && arguments[0].IsNumber()) {
                array->SetLength(Avm1Value::DoubleToInt32(arguments[0].GetNumber()), ctx);
            } else {
                for (const Avm1Value& element : arguments) array->Push(element);
            }
            return Avm1Value::FromObject(array);
        });
    context->RegisterNativeFactory(prototype, [] { return static_cast<Avm1Object*>(Avm1Array::Create(0)); });
    const std::pair<const char16_t*, double> constants[] = {
        {u"CASEINSENSITIVE", 1}, {u"DESCENDING", 2}, {u"UNIQUESORT", 4}, {u"RETURNINDEXEDARRAY", 8}, {u"NUMERIC", 16}};
    for (const auto& [name, value] : constants) arrayClass->SetOwnMember(name, Avm1Value::FromNumber(value), context);
    DefineMethod(context, prototype, u"push", [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        auto* array = dynamic_cast<Avm1Array*>(self.AsObject());
        if (!array) return Avm1Value::Undefined();
        for (const Avm1Value& element : arguments) array->Push(element);
        return Avm1Value::FromNumber(array->GetLength());
    });
    DefineMethod(context, prototype, u"pop", [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        auto* array = dynamic_cast<Avm1Array*>(self.AsObject());
        if (!array || array->GetLength() == 0) return Avm1Value::Undefined();
        const Avm1Value last = array->GetAt(array->GetLength() - 1);
        array->SetLength(array->GetLength() - 1, ctx);
        return last;
    });
    auto join = [](Avm1Context* ctx, Avm1Array* array, const std::u16string& separator) {
        std::u16string text;
        for (int32_t i = 0; i < array->GetLength(); ++i) {
            if (i > 0) text += separator;
            const Avm1Value element = array->GetAt(i);
            if (!element.IsUndefinedOrNull()) text += Avm1Value::ToString(element, ctx);
        }
        return text;
    };
    DefineMethod(context, prototype, u"join", [join](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        auto* array = dynamic_cast<Avm1Array*>(self.AsObject());
        if (!array) return Avm1Value::Undefined();
        const Avm1Value separator = Argument(arguments, 0);
        return Avm1Value::FromString(join(ctx, array, separator.IsUndefined() ? u"," : Avm1Value::ToString(separator, ctx)));
    });
    DefineMethod(context, prototype, u"toString", [join](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        auto* array = dynamic_cast<Avm1Array*>(self.AsObject());
        return array ? Avm1Value::FromString(join(ctx, array, u",")) : Avm1Value::Undefined();
    });
}

// String, Number and Boolean: their class functions convert, their prototypes answer
// valueOf and toString for wrapped primitives.
void InstallPrimitiveClasses(Avm1Context* context, Avm1Object* global) {
    auto valueOf = [](Avm1Context*, const Avm1Value& self, const Arguments&) {
        Avm1Object* object = self.AsObject();
        Avm1Value primitive;
        if (object && object->TryGetPrimitiveValue(primitive)) return primitive;
        return self;
    };
    auto toString = [](Avm1Context* ctx, const Avm1Value& self, const Arguments&) {
        Avm1Object* object = self.AsObject();
        Avm1Value primitive;
        if (object && object->TryGetPrimitiveValue(primitive)) return Avm1Value::FromString(Avm1Value::ToString(primitive, ctx));
        return Avm1Value::FromString(Avm1Value::ToString(self, ctx));
    };

    Avm1Object* stringPrototype = NewPrototype(context);
    context->SetStringPrototype(stringPrototype);
    Avm1Function* stringClass = DefineClass(context, global, u"String", stringPrototype,
                                            [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
                                                const Avm1Value text = Avm1Value::FromString(
                                                    arguments.empty() ? std::u16string() : Avm1Value::ToString(arguments[0], ctx));
                                                if (Avm1Object* object = self.AsObject()) object->SetNativePrimitive(text);
                                                return text;
                                            });
    context->SetStringFunction(stringClass);
    DefineMethod(context, stringPrototype, u"valueOf", valueOf);
    DefineMethod(context, stringPrototype, u"toString", toString);

    Avm1Object* numberPrototype = NewPrototype(context);
    context->SetNumberPrototype(numberPrototype);
    Avm1Function* numberClass = DefineClass(context, global, u"Number", numberPrototype,
                                            [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
                                                const Avm1Value number =
                                                    Avm1Value::FromNumber(arguments.empty() ? 0.0 : NumberArgument(ctx, arguments, 0));
                                                if (Avm1Object* object = self.AsObject()) object->SetNativePrimitive(number);
                                                return number;
                                            });
    const std::pair<const char16_t*, double> numberConstants[] = {
        {u"NaN", std::numeric_limits<double>::quiet_NaN()},
        {u"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
        {u"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
        {u"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
        {u"MAX_VALUE", std::numeric_limits<double>::max()}};
    for (const auto& [name, value] : numberConstants) numberClass->SetOwnMember(name, Avm1Value::FromNumber(value), context);
    DefineMethod(context, numberPrototype, u"valueOf", valueOf);
    DefineMethod(context, numberPrototype, u"toString", toString);

    Avm1Object* booleanPrototype = NewPrototype(context);
    context->SetBooleanPrototype(booleanPrototype);
    DefineClass(context, global, u"Boolean", booleanPrototype, [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        const Avm1Value flag =
            Avm1Value::FromBoolean(!arguments.empty() && Avm1Value::ToBoolean(arguments[0], ctx->GetEffectiveSwfVersion()));
        if (Avm1Object* object = self.AsObject()) object->SetNativePrimitive(flag);
        return flag;
    });
    DefineMethod(context, booleanPrototype, u"valueOf", valueOf);
    DefineMethod(context, booleanPrototype, u"toString", toString);
}

void InstallMath(Avm1Context* context, Avm1Object* global) {
    Avm1Object* math = NewObject(context);
    global->SetOwnMember(u"Math", Avm1Value::FromObject(math), context);
    global->SetMemberAttributes(u"Math", Avm1Object::DontEnum, 0, context);
    const std::pair<const char16_t*, double> constants[] = {
        {u"E", 2.718281828459045},       {u"LN10", 2.302585092994046}, {u"LN2", 0.6931471805599453},
        {u"LOG10E", 0.4342944819032518}, {u"LOG2E", 1.442695040888963}, {u"PI", 3.141592653589793},
        {u"SQRT1_2", 0.7071067811865476}, {u"SQRT2", 1.414213562373095}};
    for (const auto& [name, value] : constants) math->SetOwnMember(name, Avm1Value::FromNumber(value), context);
    using Unary = double (*)(double);
    const std::pair<const char16_t*, Unary> unary[] = {
        {u"abs", [](double x) { return std::fabs(x); }},   {u"acos", [](double x) { return std::acos(x); }},
        {u"asin", [](double x) { return std::asin(x); }},  {u"atan", [](double x) { return std::atan(x); }},
        {u"ceil", [](double x) { return std::ceil(x); }},  {u"cos", [](double x) { return std::cos(x); }},
        {u"exp", [](double x) { return std::exp(x); }},    {u"floor", [](double x) { return std::floor(x); }},
        {u"log", [](double x) { return std::log(x); }},    {u"round", [](double x) { return std::floor(x + 0.5); }},
        {u"sin", [](double x) { return std::sin(x); }},    {u"sqrt", [](double x) { return std::sqrt(x); }},
        {u"tan", [](double x) { return std::tan(x); }}};
    for (const auto& entry : unary) {
        const Unary operation = entry.second;
        DefineMethod(context, math, entry.first, [operation](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
            return Avm1Value::FromNumber(operation(NumberArgument(ctx, arguments, 0)));
        });
    }
    DefineMethod(context, math, u"atan2", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        return Avm1Value::FromNumber(std::atan2(NumberArgument(ctx, arguments, 0), NumberArgument(ctx, arguments, 1)));
    });
    DefineMethod(context, math, u"pow", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        return Avm1Value::FromNumber(std::pow(NumberArgument(ctx, arguments, 0), NumberArgument(ctx, arguments, 1)));
    });
    DefineMethod(context, math, u"min", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::FromNumber(std::numeric_limits<double>::infinity());
        const double a = NumberArgument(ctx, arguments, 0), b = NumberArgument(ctx, arguments, 1);
        return Avm1Value::FromNumber(std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b));
    });
    DefineMethod(context, math, u"max", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::FromNumber(-std::numeric_limits<double>::infinity());
        const double a = NumberArgument(ctx, arguments, 0), b = NumberArgument(ctx, arguments, 1);
        return Avm1Value::FromNumber(std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b));
    });
    DefineMethod(context, math, u"random", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromNumber(ctx->flashRandom.Next() * (1.0 / 2147483648.0));
    });
}

void InstallBroadcaster(Avm1Context* context, Avm1Object* global) {
    Avm1Object* prototype = NewPrototype(context);
    Avm1Function* broadcaster = DefineClass(context, global, u"AsBroadcaster", prototype, NoValue);
    Avm1Function* addListener = DefineMethod(context, broadcaster, u"addListener",
                                             [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        Avm1Object* listener = Argument(arguments, 0).AsObject();
        if (!object || !listener) return Avm1Value::FromBoolean(false);
        EnsureOwnListeners(object, ctx);
        auto* list = dynamic_cast<Avm1Array*>(object->GetMember(u"_listeners", ctx).AsObject());
        if (!list) return Avm1Value::FromBoolean(false);
        for (int32_t i = 0; i < list->GetLength(); ++i)
            if (list->GetAt(i).AsObject() == listener) return Avm1Value::FromBoolean(true);
        list->Push(Avm1Value::FromObject(listener));
        return Avm1Value::FromBoolean(true);
    });
    Avm1Function* removeListener = DefineMethod(context, broadcaster, u"removeListener",
                                                [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        auto* list = object ? dynamic_cast<Avm1Array*>(object->GetMember(u"_listeners", ctx).AsObject()) : nullptr;
        Avm1Object* listener = Argument(arguments, 0).AsObject();
        if (!list || !listener) return Avm1Value::FromBoolean(false);
        for (int32_t i = 0; i < list->GetLength(); ++i) {
            if (list->GetAt(i).AsObject() != listener) continue;
            for (int32_t k = i + 1; k < list->GetLength(); ++k) list->SetAt(k - 1, list->GetAt(k), ctx);
            list->SetLength(list->GetLength() - 1, ctx);
            return Avm1Value::FromBoolean(true);
        }
        return Avm1Value::FromBoolean(false);
    });
    Avm1Function* broadcastMessage = DefineMethod(context, broadcaster, u"broadcastMessage",
                                                  [](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
        Avm1Object* object = self.AsObject();
        if (!object || arguments.empty()) return Avm1Value::Undefined();
        const Arguments rest(arguments.begin() + 1, arguments.end());
        BroadcastMessage(object, Avm1Value::ToString(arguments[0], ctx), ctx, nullptr, rest);
        return Avm1Value::Undefined();
    });
    DefineMethod(context, broadcaster, u"initialize", [addListener, removeListener, broadcastMessage](
                                                          Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        Avm1Object* object = Argument(arguments, 0).AsObject();
        if (!object) return Avm1Value::Undefined();
        object->SetOwnMember(u"addListener", Avm1Value::FromObject(addListener), ctx);
        object->SetOwnMember(u"removeListener", Avm1Value::FromObject(removeListener), ctx);
        object->SetOwnMember(u"broadcastMessage", Avm1Value::FromObject(broadcastMessage), ctx);
        object->SetOwnMember(u"_listeners", Avm1Value::FromObject(ctx->CreateArray(0)), ctx);
        for (const char16_t* name : {u"addListener", u"removeListener", u"broadcastMessage", u"_listeners"})
            object->SetMemberAttributes(name, Avm1Object::DontEnum, 0, ctx);
        return Avm1Value::Undefined();
    });
    context->SetAddListenerFunction(addListener);
    context->SetRemoveListenerFunction(removeListener);
    context->SetBroadcastMessageFunction(broadcastMessage);
}

// The display classes: constructors that script subclasses call, and the prototypes that
// the script objects of clips, buttons, text fields and videos link to.
void InstallDisplayClasses(Avm1Context* context, Avm1Object* global) {
    Avm1Object* movieClip = NewPrototype(context);
    context->SetMovieClipPrototype(movieClip);
    DefineClass(context, global, u"MovieClip", movieClip, NoValue);
    Avm1Object* button = NewPrototype(context);
    context->SetButtonPrototype(button);
    DefineClass(context, global, u"Button", button, NoValue);
    Avm1Object* textField = NewPrototype(context);
    context->SetTextFieldPrototype(textField);
    DefineClass(context, global, u"TextField", textField, NoValue);
    Avm1Object* textFormat = NewPrototype(context);
    context->SetTextFormatPrototype(textFormat);
    DefineClass(context, global, u"TextFormat", textFormat, NoValue);
    Avm1Object* video = NewPrototype(context);
    context->SetVideoPrototype(video);
    DefineClass(context, global, u"Video", video, NoValue);
}

// flash.external.ExternalInterface: available, call and addCallback over the context's
// bridge.
void InstallExternalInterface(Avm1Context* context, Avm1Object* global) {
    Avm1Object* flash = NewObject(context);
    global->SetOwnMember(u"flash", Avm1Value::FromObject(flash), context);
    Avm1Object* external = NewObject(context);
    flash->SetOwnMember(u"external", Avm1Value::FromObject(external), context);
    Avm1Object* prototype = NewPrototype(context);
    Avm1Function* externalInterface = CreateNativeFunction(context, u"ExternalInterface", NoValue);
    externalInterface->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    external->SetOwnMember(u"ExternalInterface", Avm1Value::FromObject(externalInterface), context);
    Avm1Function* available = CreateNativeFunction(context, u"available", [](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromBoolean(static_cast<bool>(ctx->externalCallHandler));
    });
    externalInterface->DefineAccessor(u"available", available, nullptr, context);
    DefineMethod(context, externalInterface, u"call", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        if (arguments.empty()) return Avm1Value::Null();
        const Avm1Value name = arguments[0];
        const Arguments rest(arguments.begin() + 1, arguments.end());
        if (name.IsString()) {
            Avm1Value result;
            if (ctx->TryCallHostFunction(name.AsString(), rest, result)) return result;
        }
        if (ctx->externalCallHandler && !name.IsUndefinedOrNull())
            return ctx->CallExternal(Avm1Value::ConvertToString(name, ctx), rest);
        return Avm1Value::Null();
    });
    DefineMethod(context, externalInterface, u"addCallback", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        const Avm1Value name = Argument(arguments, 0);
        const std::u16string text = name.IsUndefinedOrNull() ? std::u16string() : Avm1Value::ConvertToString(name, ctx);
        auto* function = dynamic_cast<Avm1Function*>(Argument(arguments, 2).AsObject());
        return Avm1Value::FromBoolean(ctx->AddExternalCallback(text, Argument(arguments, 1), function));
    });
}

}  // namespace

void InstallAll(Avm1Context* context) {
    if (!context) return;
    RegisterGlobalWeakTables();
    Avm1Object* global = context->GetGlobalObject();
    InstallObject(context, global);
    InstallArray(context, global);
    InstallPrimitiveClasses(context, global);
    InstallMath(context, global);
    InstallBroadcaster(context, global);
    InstallDisplayClasses(context, global);
    InstallExternalInterface(context, global);
    Avm1NativeTable::Install(context);
    FinishBuiltinSet(context);
    context->FixAllWrapperPrototypes();
}

}  // namespace Avm1Builtins

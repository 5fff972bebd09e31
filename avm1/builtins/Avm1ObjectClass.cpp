// The Object class: Object.prototype's methods, the Object function with its construct
// guard, Object.registerClass, and the value-to-object conversion that Function.prototype's
// call and apply share.

#include <cstdint>
#include <memory>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

Avm1Value ArgumentAt(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

Avm1Function* AsFunction(const Avm1Value& value) { return dynamic_cast<Avm1Function*>(value.AsObject()); }

// The class a primitive is wrapped by; null for every other kind.
const char16_t* WrapperClassOf(const Avm1Value& value) {
    if (value.IsString()) return u"String";
    if (value.IsNumber()) return u"Number";
    if (value.IsBoolean()) return u"Boolean";
    return nullptr;
}

// An object names its class ("[object Error]"); a plain object's class is Object.
Avm1Value ObjectToString(Avm1Context*, const Avm1Value& self, const Arguments&) {
    if (AsFunction(self)) return Avm1Value::FromString(u"[type Function]");
    Avm1Object* object = self.AsObject();
    return Avm1Value::FromString(object ? u"[object " + object->GetClassName() + u"]" : u"[object Object]");
}

Avm1Value ObjectValueOf(Avm1Context*, const Avm1Value& self, const Arguments&) { return self; }

Avm1Value HasOwnProperty(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::FromBoolean(false);
    const std::u16string name = Avm1Value::ToString(arguments[0], context);
    Avm1Object* object = self.AsObject();
    return Avm1Value::FromBoolean(!name.empty() && object && object->HasOwnMember(name, context));
}

Avm1Value IsPropertyEnumerable(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (!object || arguments.empty()) return Avm1Value::FromBoolean(false);
    const std::u16string name = Avm1Value::ToString(arguments[0], context);
    return Avm1Value::FromBoolean(object->HasOwnMember(name, context) &&
                                  (object->GetMemberAttributes(name, context) & Avm1Object::DontEnum) == 0);
}

Avm1Value ToLocaleString(Avm1Context* context, const Avm1Value& self, const Arguments&) {
    return Avm1Value::FromString(self.IsString() ? self.AsString() : Avm1Value::ConvertToString(self, context));
}

Avm1Value IsPrototypeOf(Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    Avm1Object* other = ArgumentAt(arguments, 0).AsObject();
    if (!object || !other) return Avm1Value::FromBoolean(false);
    int32_t depth = 0;
    for (Avm1Object* at = other->GetPrototype(); at && depth < Avm1Object::MaxPrototypeDepth;
         at = at->GetPrototype(), ++depth)
        if (at == object) return Avm1Value::FromBoolean(true);
    return Avm1Value::FromBoolean(false);
}

Avm1Value AddProperty(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    const std::u16string name = arguments.empty() ? std::u16string() : Avm1Value::ToString(arguments[0], context);
    Avm1Function* getter = AsFunction(ArgumentAt(arguments, 1));
    Avm1Function* setter = AsFunction(ArgumentAt(arguments, 2));
    // Two arguments are not enough: a read-only property must say so with a null setter.
    const bool setterGiven = setter || (arguments.size() > 2 && arguments[2].IsNull());
    Avm1Object* object = self.AsObject();
    if (!object || name.empty() || !getter || !setterGiven) return Avm1Value::FromBoolean(false);
    object->DefineScriptAccessor(name, getter, setter, context);
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        int32_t index = 0;
        if (Avm1Object::ParseIndexName(name, false, index) && index >= 0 && index != INT32_MAX &&
            index >= array->GetLength(context))
            array->SetLength(index + 1, context);
    }
    return Avm1Value::FromBoolean(true);
}

Avm1Value Watch(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (!object || arguments.empty()) return Avm1Value::FromBoolean(false);
    const std::u16string name = Avm1Value::ToString(arguments[0], context);
    return Avm1Value::FromBoolean(object->Watch(name, AsFunction(ArgumentAt(arguments, 1)), ArgumentAt(arguments, 2), context));
}

Avm1Value Unwatch(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (!object || arguments.empty()) return Avm1Value::FromBoolean(false);
    return Avm1Value::FromBoolean(object->Unwatch(Avm1Value::ToString(arguments[0], context), context));
}

Avm1Value RegisterClass(Avm1Context* context, const Avm1Value&, const Arguments& arguments) {
    if (arguments.size() < 2) return Avm1Value::FromBoolean(false);
    const std::u16string symbol = Avm1Value::ToString(arguments[0], context);
    if (arguments[1].IsUndefinedOrNull()) {
        context->RegisterClass(symbol, nullptr);
        return Avm1Value::FromBoolean(true);
    }
    Avm1Function* function = AsFunction(arguments[1]);
    if (!function) return Avm1Value::FromBoolean(false);
    context->RegisterClass(symbol, function);
    return Avm1Value::FromBoolean(true);
}

// Players 18 and from 20 build the wrapper even when the global class is gone; the others
// answer `new Object(primitive)` with undefined when the class is no function.
bool ObjectConstructGuard(Avm1Context* context, const Arguments& arguments) {
    if (!context) return false;
    if (context->playerVersion == 18 || context->playerVersion >= 20) return false;
    const char16_t* className = WrapperClassOf(ArgumentAt(arguments, 0));
    Avm1Object* global = context->GetGlobalObject();
    if (!className || !global) return false;
    return AsFunction(global->GetMember(className, context)) == nullptr;
}

}  // namespace

Avm1Object* ToObject(const Avm1Value& value, Avm1Context* context) {
    if (value.IsObject()) return value.AsObject();
    const char16_t* className = WrapperClassOf(value);
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!className || !global || !global->HasMember(className, context)) return nullptr;
    Avm1Function* function = AsFunction(global->GetMember(className, context));
    if (!function) return nullptr;
    return function->Construct(context, {value}).AsObject();
}

void MakeFunctionPrototype(Avm1Function* function, Avm1Object* parent, Avm1Context* context) {
    if (!function) return;
    const std::u16string name = function->name;
    GcObject* holder = function->holder;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(parent);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(function), context);
    prototype->MarkDontEnum(u"constructor", context);
    function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    function->MarkDontEnum(u"prototype", context);
    function->name = name;
    function->holder = holder;
}

void InstallObject(Avm1Context* context) {
    Avm1Object* prototype = context->GetObjectPrototype();
    Avm1Object* global = context->GetGlobalObject();
    AddMethod(prototype, u"toString", ObjectToString, context, 0);
    AddMethod(prototype, u"valueOf", ObjectValueOf, context, 0);
    AddMethod(prototype, u"hasOwnProperty", HasOwnProperty, context, 6);
    AddMethod(prototype, u"isPropertyEnumerable", IsPropertyEnumerable, context, 6);
    Avm1Function* toLocaleString = AddMethod(prototype, u"toLocaleString", ToLocaleString, context, 0);
    MakeFunctionPrototype(toLocaleString, prototype, context);
    AddMethod(prototype, u"isPrototypeOf", IsPrototypeOf, context, 6);
    AddMethod(prototype, u"addProperty", AddProperty, context, 6);
    AddMethod(prototype, u"watch", Watch, context, 6);
    AddMethod(prototype, u"unwatch", Unwatch, context, 6);

    // The body compares a receiver's recorded constructor with the function itself, which
    // exists only once the body is made.
    auto self = std::make_shared<Avm1Function*>(nullptr);
    Avm1Function* objectClass =
        CreateNativeFunction(context, u"Object", [self](Avm1Context* ctx, const Avm1Value& receiver, const Arguments& arguments) {
            const Avm1Value value = ArgumentAt(arguments, 0);
            if (value.IsUndefinedOrNull()) {
                Avm1Object* object = receiver.AsObject();
                if (object && object->GetConstructorObject() == *self) return receiver;
                return Avm1Value::FromObject(Avm1Object::Create());
            }
            Avm1Object* object = ToObject(value, ctx);
            return Avm1Value::FromObject(object ? object : Avm1Object::Create());
        });
    *self = objectClass;
    objectClass->newVeto = ObjectConstructGuard;
    objectClass->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    objectClass->SetMemberAttributes(u"prototype", Avm1Object::DontDelete | Avm1Object::ReadOnly, 0, context);
    AddMethod(objectClass, u"registerClass", RegisterClass, context, 0);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(objectClass), context);
    prototype->MarkDontEnum(u"constructor", context);
    global->SetOwnMember(u"Object", Avm1Value::FromObject(objectClass), context);
}

}  // namespace Avm1Builtins

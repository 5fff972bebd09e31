// The Function class: Function.prototype.call and apply, which every function inherits,
// and the Function function itself.

#include <cmath>
#include <cstdint>
#include <memory>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1SuperObject.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

// The `this` of a call or apply: the global object for undefined, null and values that
// make no object; a native reached through a super reference gets the object behind it.
Avm1Value ChooseReceiver(Avm1Context* context, Avm1Function* function, const Arguments& arguments) {
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    const Avm1Value thisArg = arguments.empty() ? Avm1Value::Undefined() : arguments[0];
    if (thisArg.IsUndefinedOrNull()) return Avm1Value::FromObject(global);
    if (function->IsNative())
        if (auto* reference = dynamic_cast<Avm1SuperObject*>(thisArg.AsObject()))
            if (reference->ThisValue().IsObject() && reference->ThisValue().AsObject())
                return reference->ThisValue();
    Avm1Object* object = ToObject(thisArg, context);
    return Avm1Value::FromObject(object ? object : global);
}

Avm1Value Call(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    auto* function = dynamic_cast<Avm1Function*>(self.AsObject());
    if (!function) return Avm1Value::Undefined();
    const Avm1Value receiver = ChooseReceiver(context, function, arguments);
    const Arguments rest(arguments.size() > 1 ? arguments.begin() + 1 : arguments.end(), arguments.end());
    return function->InvokeAsScriptFrame(context, receiver, rest);
}

// The element count of apply's argument list: any object with a "length" serves.
int32_t ArgumentCount(Avm1Object* list, Avm1Context* context) {
    const Avm1Value length = list->GetMember(u"length", context);
    const double number = length.IsNumber() || length.IsBoolean() ? length.GetNumber() : Avm1Value::ToNumber(length, context);
    if (!std::isfinite(number) || number <= 0) return 0;
    if (number >= 2147483647.0) return 2147483647;
    return static_cast<int32_t>(number);
}

Avm1Value Apply(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    auto* function = dynamic_cast<Avm1Function*>(self.AsObject());
    if (!function) return Avm1Value::Undefined();
    const Avm1Value receiver = ChooseReceiver(context, function, arguments);
    Arguments list;
    if (Avm1Object* source = arguments.size() > 1 ? arguments[1].AsObject() : nullptr) {
        const int32_t count = ArgumentCount(source, context);
        // The count is the script's to choose; refuse to build more than any native walks.
        RequireWalkable(count);
        list.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) list.push_back(source->GetMember(Avm1Value::IndexToName(i), context));
    }
    return function->InvokeAsScriptFrame(context, receiver, list);
}

}  // namespace

void InstallFunction(Avm1Context* context) {
    Avm1Object* prototype = context->GetFunctionPrototype();
    Avm1Object* global = context->GetGlobalObject();
    AddMethod(prototype, u"call", Call, context, 0);
    AddMethod(prototype, u"apply", Apply, context, 0);

    auto self = std::make_shared<Avm1Function*>(nullptr);
    Avm1Function* functionClass =
        CreateNativeFunction(context, u"Function", [self](Avm1Context*, const Avm1Value& receiver, const Arguments& arguments) {
            if (!arguments.empty()) return arguments[0];
            Avm1Object* object = receiver.AsObject();
            if (object && object->GetConstructorObject() == *self) return receiver;
            return Avm1Value::FromObject(Avm1Object::Create());
        });
    *self = functionClass;
    functionClass->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(functionClass), context);
    prototype->MarkDontEnum(u"constructor", context);
    global->SetOwnMember(u"Function", Avm1Value::FromObject(functionClass), context);
    global->SetMemberMinVersion(u"Function", 6, context);
}

}  // namespace Avm1Builtins

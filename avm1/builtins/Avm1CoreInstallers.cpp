// The master installer and the least forms of the core classes it installs.

#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/builtins/Avm1IntervalBuiltins.h"
#include "avm1/builtins/Avm1SharedObject.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1ErrorBuiltins.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/tables/Avm1StartupTables.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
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
    Avm1Object* flash = Avm1DisplayBuiltins::EnsureGlobalPackage(context, u"flash");
    Avm1Object* external = Avm1DisplayBuiltins::EnsurePackage(flash, u"external", context);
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
    InstallGlobalFunctions(context);
    Avm1IntervalBuiltins::Install(context);
    InstallArray(context);
    global->MarkDontEnum(u"Array", context);
    InstallString(context);
    InstallNumber(context);
    InstallBoolean(context);
    InstallMath(context);
    for (const char16_t* name : {u"String", u"Number", u"Boolean", u"Math"}) global->MarkDontEnum(name, context);
    InstallAsBroadcaster(context);
    InstallDisplayClasses(context, global);
    InstallSystem(context);
    Avm1DisplayBuiltins::InstallStage(context);
    Avm1DisplayBuiltins::InstallColor(context);
    Avm1DisplayBuiltins::InstallGeometry(context);
    InstallExternalInterface(context, global);
    Avm1ErrorBuiltins::Install(context);
    Avm1NativeTable::Install(context);
    Avm1RuntimeBuiltins::InstallSharedObject(context, context->diagnostics, context->saveFolder);
    FinishBuiltinSet(context);
    context->FixAllWrapperPrototypes();
}

}  // namespace Avm1Builtins

// The master installer, and the least forms of the display classes and ExternalInterface
// that no installer of their own makes yet.

#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1DateBuiltins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/builtins/Avm1DisplayBuiltins.h"
#include "avm1/builtins/Avm1IntervalBuiltins.h"
#include "avm1/builtins/Avm1TextBuiltins.h"
#include "avm1/builtins/Avm1RuntimeBuiltins.h"
#include "avm1/builtins/Avm1SharedObject.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/loading/Avm1MovieLoading.h"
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

// The display classes: constructors that script subclasses call, and the prototypes that
// The display classes: the constructor and prototype that the script objects of videos
// link to (clips, buttons and text fields have their own installers).
void InstallDisplayClasses(Avm1Context* context, Avm1Object* global) {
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

// The prototypes every installer may link to, made before any of them runs.
void MakeSharedPrototypes(Avm1Context* context) {
    Avm1Object* objectPrototype = Avm1Object::Create();
    context->SetObjectPrototype(objectPrototype);
    using Setter = void (Avm1Context::*)(Avm1Object*);
    for (Setter setter : {&Avm1Context::SetFunctionPrototype, &Avm1Context::SetArrayPrototype,
                          &Avm1Context::SetStringPrototype, &Avm1Context::SetNumberPrototype,
                          &Avm1Context::SetBooleanPrototype, &Avm1Context::SetMovieClipPrototype,
                          &Avm1Context::SetButtonPrototype, &Avm1Context::SetTextFieldPrototype}) {
        Avm1Object* prototype = Avm1Object::Create();
        prototype->SetPrototype(objectPrototype);
        (context->*setter)(prototype);
    }
}

}  // namespace

// The installers run in a fixed order: later ones link to what earlier ones made, and the
// members of _global keep this order until the shape table rearranges them.
void InstallAll(Avm1Context* context) {
    if (!context) return;
    RegisterGlobalWeakTables();
    Avm1Object* global = context->GetGlobalObject();
    MakeSharedPrototypes(context);
    InstallObject(context);
    InstallFunction(context);
    InstallArray(context);
    InstallAsBroadcaster(context);
    InstallString(context);
    InstallNumber(context);
    InstallBoolean(context);
    InstallMath(context);
    InstallSystem(context);
    InstallExternalInterface(context, global);
    Avm1DateBuiltins::Install(context);
    InstallMovieClip(context);
    InstallDrawingApi(context);
    InstallButton(context);
    InstallTextClasses(context);
    InstallDisplayClasses(context, global);
    Avm1ErrorBuiltins::Install(context);
    Avm1MovieLoading::Install(context);
    InstallGlobalFunctions(context);
    Avm1DisplayBuiltins::InstallClipCreation(context);
    Avm1DisplayBuiltins::InstallColor(context);
    Avm1DisplayBuiltins::InstallGeometry(context);
    Avm1DisplayBuiltins::InstallStage(context);
    Avm1IntervalBuiltins::Install(context);
    context->FixAllWrapperPrototypes();
    Avm1NativeTable::Install(context);
    global->SetOwnMember(u"o", Avm1Value::Null(), context);
    LinkConstructors(context);
    // The runtime's own classes (Sound, Key, Mouse, SharedObject) come after the master list.
    Avm1RuntimeBuiltins::InstallRuntime(context);
    Avm1RuntimeBuiltins::InstallSharedObject(context, context->diagnostics, context->saveFolder);

    FinalizeGlobals(context);
}

}  // namespace Avm1Builtins

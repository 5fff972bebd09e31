// The listener model of ActionScript 1/2: broadcasters own `_listeners`, addListener,
// removeListener and broadcastMessage; native event sources raise events through the same
// broadcast, so script-made and native broadcasters behave alike.

#include <cmath>
#include <typeinfo>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1BuiltinSet.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "display/movieclip/MovieClip.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

Avm1Value Argument(const Arguments& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : Avm1Value::Undefined();
}

Avm1Function* ExactFunction(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    return object && typeid(*object) == typeid(Avm1Function) ? static_cast<Avm1Function*>(object) : nullptr;
}

bool IsExactArray(Avm1Object* object) { return object && typeid(*object) == typeid(Avm1Array); }

int32_t ClampCount(double count) {
    if (std::isnan(count) || !(count > 0)) return 0;
    if (count > 2147483647.0) return 2147483647;
    return static_cast<int32_t>(count);
}

// The length removeListener reads before every comparison.
int32_t ListLength(Avm1Object* list, Avm1Context* context) {
    if (IsExactArray(list)) return static_cast<Avm1Array*>(list)->GetLength();
    return ReadLength(list, context);
}

Avm1Value AddListenerBody(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    const Avm1Value listener = Argument(arguments, 0);
    if (Avm1Object* object = self.AsObject()) {
        // Removing first moves a listener added twice to the end.
        if (Avm1Function* remove = ExactFunction(object->GetMember(u"removeListener", context)))
            remove->InvokeAsScriptFrame(context, self, {listener}, 1);
        if (Avm1Object* list = object->GetMember(u"_listeners", context).AsObject())
            if (Avm1Function* push = ExactFunction(list->GetMember(u"push", context)))
                push->InvokeAsScriptFrame(context, Avm1Value::FromObject(list), {listener}, 1);
    }
    return Avm1Value::FromBoolean(true);
}

Avm1Value RemoveListenerBody(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    const Avm1Value listener = Argument(arguments, 0);
    Avm1Object* object = self.AsObject();
    Avm1Object* list = object ? object->GetMember(u"_listeners", context).AsObject() : nullptr;
    if (!list) return Avm1Value::FromBoolean(false);
    for (int32_t i = 0; i < ListLength(list, context); ++i) {
        if (!Avm1Value::LooseEquals(GetArrayLikeElement(list, i, context), listener, context)) continue;
        if (Avm1Function* splice = ExactFunction(list->GetMember(u"splice", context)))
            splice->InvokeAsScriptFrame(context, Avm1Value::FromObject(list), {Avm1Value::FromNumber(i), Avm1Value::FromNumber(1)}, 1);
        return Avm1Value::FromBoolean(true);
    }
    return Avm1Value::FromBoolean(false);
}

Avm1Value BroadcastMessageBody(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    if (arguments.empty()) return Avm1Value::Undefined();
    Avm1Object* object = self.AsObject();
    if (!object) return Avm1Value::FromBoolean(false);
    const std::u16string name = Avm1Value::ConvertToString(arguments[0], context);
    const Arguments rest(arguments.begin() + 1, arguments.end());
    return BroadcastToListeners(object, name, context, nullptr, rest) ? Avm1Value::FromBoolean(true) : Avm1Value::Undefined();
}

Avm1Function* NewBroadcastMessageFunction(Avm1Context* context) {
    return CreateNativeFunction(context, u"broadcastMessage", BroadcastMessageBody);
}

// A removed clip's object equips the clip now found at its path instead.
Avm1Object* LiveObject(Avm1Object* object, Avm1Context* context) {
    auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(object);
    if (!clipObject || !clipObject->IsStale()) return object;
    MovieClip* clip = clipObject->ResolveByPath();
    return clip ? context->WrapDisplayObject(clip) : nullptr;
}

void ProtectBroadcasterMembers(Avm1Object* object, Avm1Context* context) {
    for (const char16_t* name : {u"broadcastMessage", u"addListener", u"removeListener", u"_listeners"})
        object->SetMemberAttributes(name, Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
}

}  // namespace

void EnsureBroadcasterFunctions(Avm1Context* context) {
    Avm1BuiltinSet* set = context->GetActiveBuiltinSet();
    if (set->addListener) return;
    const auto withPrototype = [context](Avm1Function* function) {
        Avm1Object* prototype = Avm1Object::Create();
        if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);
        prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(function), context);
        prototype->MarkDontEnum(u"constructor", context);
        function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
        function->MarkDontEnum(u"prototype", context);
        return function;
    };
    set->addListener = withPrototype(CreateNativeFunction(context, u"addListener", AddListenerBody));
    set->removeListener = withPrototype(CreateNativeFunction(context, u"removeListener", RemoveListenerBody));
    set->broadcastMessage = NewBroadcastMessageFunction(context);
}

void InitializeBroadcaster(Avm1Object* object, Avm1Context* context, bool force) {
    if (!object || !context) return;
    object = LiveObject(object, context);
    if (!object) return;
    if (!force && IsExactArray(object->GetOwnMemberValue(u"_listeners", context).AsObject())) return;
    EnsureBroadcasterFunctions(context);
    object->SetOwnMember(u"broadcastMessage", Avm1Value::FromObject(NewBroadcastMessageFunction(context)), context);
    object->SetOwnMember(u"addListener", Avm1Value::FromObject(context->GetAddListenerFunction()), context);
    object->SetOwnMember(u"removeListener", Avm1Value::FromObject(context->GetRemoveListenerFunction()), context);
    object->SetOwnMember(u"_listeners", Avm1Value::FromObject(context->CreateArray(0)), context);
    ProtectBroadcasterMembers(object, context);
}

void SetBroadcasterMinVersion(Avm1Object* object, Avm1Context* context) {
    if (!object) return;
    for (const char16_t* name : {u"broadcastMessage", u"addListener", u"removeListener", u"_listeners"})
        object->SetMemberMinVersion(name, 6, context);
}

Avm1Object* BoxPrimitive(const Avm1Value& value, Avm1Context* context) {
    const char16_t* className = value.IsString() ? u"String" : value.IsNumber() ? u"Number" : value.IsBoolean() ? u"Boolean" : nullptr;
    Avm1Object* global = context ? context->GetGlobalObject() : nullptr;
    if (!className || !global) return nullptr;
    auto* function = dynamic_cast<Avm1Function*>(global->GetMember(className, context).AsObject());
    return function ? function->Construct(context, {value}).AsObject() : nullptr;
}

bool BroadcastToListeners(Avm1Object* broadcaster, const std::u16string& name, Avm1Context* context,
                          Avm1Object* skipped, const std::vector<Avm1Value>& arguments) {
    if (!broadcaster) return false;
    Avm1Object* list = broadcaster->GetMember(u"_listeners", context).AsObject();
    if (!list) return false;
    int32_t count = 0;
    if (IsExactArray(list)) {
        count = static_cast<Avm1Array*>(list)->GetLength();
    } else {
        Avm1Value length;
        if (!list->TryGetOwnValue(u"length", context, length)) return false;
        count = ClampCount(length.IsNumber() || length.IsBoolean() ? length.GetNumber() : Avm1Value::ToNumber(length, context));
    }
    if (count <= 0) return false;
    // Listeners added or removed by a handler do not change who this broadcast calls.
    std::vector<Avm1Value> snapshot;
    snapshot.reserve(static_cast<size_t>(std::min(count, 8)));
    for (int32_t i = 0; i < count; ++i) snapshot.push_back(GetArrayLikeElement(list, i, context));

    bool result = false;
    const bool inheritedDepth = context && context->GetSwfVersion() >= 7;
    for (const Avm1Value& entry : snapshot) {
        if (entry.IsUndefinedOrNull()) continue;
        result = true;
        Avm1Object* listener = entry.IsObject() ? entry.AsObject() : BoxPrimitive(entry, context);
        if (!listener || listener == skipped) continue;
        Avm1Function* handler = nullptr;
        int32_t depth = 0;
        if (name.empty()) {
            handler = ExactFunction(Avm1Value::FromObject(listener));
        } else {
            Avm1Value member;
            if (listener->TryGetMember(name, context, member)) handler = ExactFunction(member);
            depth = 1;
            if (handler && inheritedDepth && !listener->HasOwnMember(name, context)) {
                Avm1Object* holder = listener->GetPrototype();
                for (int32_t k = 1; holder && k <= 256; ++k, holder = holder->GetPrototype()) {
                    if (!holder->HasOwnMember(name, context)) continue;
                    depth = k >= 2 ? k : 1;
                    break;
                }
            }
        }
        if (handler) handler->InvokeAsScriptFrame(context, Avm1Value::FromObject(listener), arguments, depth);
    }
    return result;
}

void BroadcastMessage(Avm1Object* object, const std::u16string& eventName, Avm1Context* context,
                      const std::vector<Avm1Value>& arguments) {
    if (eventName.empty()) return;
    BroadcastToListeners(object, eventName, context, nullptr, arguments);
}

void BroadcastMessageExcept(Avm1Object* object, const std::u16string& eventName, Avm1Context* context,
                            Avm1Object* skipped, const std::vector<Avm1Value>& arguments) {
    if (eventName.empty()) return;
    BroadcastToListeners(object, eventName, context, skipped, arguments);
}

void InstallAsBroadcaster(Avm1Context* context) {
    Avm1Object* global = context->GetGlobalObject();
    Avm1Object* prototype = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);
    Avm1Function* broadcaster = CreateNativeFunction(context, u"AsBroadcaster",
                                                     [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    broadcaster->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(broadcaster), context);
    prototype->MarkDontEnum(u"constructor", context);

    DefineMethod(context, broadcaster, u"initialize", [](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        Avm1Object* object = Argument(arguments, 0).AsObject();
        if (!object) return Avm1Value::Undefined();
        if (dynamic_cast<Avm1MovieClipObject*>(object)) {
            InitializeBroadcaster(object, ctx, true);
            return Avm1Value::Undefined();
        }
        EnsureBroadcasterFunctions(ctx);
        Avm1Object* global = ctx->GetGlobalObject();
        const Avm1Value broadcast = ExactFunction(global->GetMember(u"ASnative", ctx))
                                        ? Avm1Value::FromObject(NewBroadcastMessageFunction(ctx))
                                        : Avm1Value::Undefined();
        // A script that replaced addListener of AsBroadcaster hands the replacement on.
        Avm1Object* asBroadcaster = global->GetMember(u"AsBroadcaster", ctx).AsObject();
        const Avm1Value add = asBroadcaster ? asBroadcaster->GetMember(u"addListener", ctx) : Avm1Value::Undefined();
        const Avm1Value remove = asBroadcaster ? asBroadcaster->GetMember(u"removeListener", ctx) : Avm1Value::Undefined();
        object->SetMember(u"broadcastMessage", broadcast, ctx);
        object->SetMember(u"addListener", add, ctx);
        object->SetMember(u"removeListener", remove, ctx);
        object->SetMember(u"_listeners", Avm1Value::FromObject(ctx->CreateArray(0)), ctx);
        ProtectBroadcasterMembers(object, ctx);
        return Avm1Value::Undefined();
    });
    broadcaster->SetMemberAttributes(u"initialize", Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    broadcaster->SetMemberMinVersion(u"prototype", 6, context);
    broadcaster->SetMemberMinVersion(u"initialize", 6, context);

    EnsureBroadcasterFunctions(context);
    const std::pair<const char16_t*, Avm1Object*> shared[3] = {{u"addListener", context->GetAddListenerFunction()},
                                                               {u"removeListener", context->GetRemoveListenerFunction()},
                                                               {u"broadcastMessage", context->GetBroadcastMessageFunction()}};
    for (const auto& [name, function] : shared) {
        broadcaster->SetOwnMember(name, Avm1Value::FromObject(function), context);
        broadcaster->SetMemberAttributes(name, Avm1Object::DontEnum | Avm1Object::DontDelete, 0, context);
    }
    global->SetOwnMember(u"AsBroadcaster", Avm1Value::FromObject(broadcaster), context);
    global->MarkDontEnum(u"AsBroadcaster", context);
}

}  // namespace Avm1Builtins

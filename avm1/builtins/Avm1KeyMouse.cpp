// The Key and Mouse objects over the movie's input manager, the broadcast through which
// the runtime hands host events to Key, Mouse and Stage listeners, and the registry of
// the runtime services that the runtime builtins are installed with.

#include "avm1/builtins/Avm1RuntimeBuiltins.h"

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1BuiltinSet.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcWeakTable.h"
#include "input/SwfInputManager.h"

template<>
struct GcHoldsNoManagedObjects<Avm1RuntimeBuiltins::RuntimeServices> : std::true_type {};

namespace Avm1RuntimeBuiltins {

namespace {

using Arguments = std::vector<Avm1Value>;

// Keyed weakly by the context: the entry goes with its machine.
GcWeakTable<Avm1Context, std::shared_ptr<RuntimeServices>>& ServiceTable() {
    static GcWeakTable<Avm1Context, std::shared_ptr<RuntimeServices>> table;
    return table;
}

struct KeyConstant {
    const char16_t* name;
    int32_t code;
};

constexpr KeyConstant KeyConstants[] = {
    {u"BACKSPACE", 8}, {u"TAB", 9},    {u"ENTER", 13},  {u"SHIFT", 16},  {u"CONTROL", 17}, {u"ALT", 18},
    {u"CAPSLOCK", 20}, {u"ESCAPE", 27}, {u"SPACE", 32},  {u"PGUP", 33},   {u"PGDN", 34},    {u"END", 35},
    {u"HOME", 36},     {u"LEFT", 37},  {u"UP", 38},     {u"RIGHT", 39},  {u"DOWN", 40},    {u"INSERT", 45},
    {u"DELETEKEY", 46},
};

Avm1Value FirstArgument(const Arguments& arguments) {
    return arguments.empty() ? Avm1Value::Undefined() : arguments[0];
}

// A plain object of the active set, made a broadcaster whose members only SWF 6 and later
// see.
Avm1Object* NewBroadcasterObject(Avm1Context* context) {
    Avm1Object* object = Avm1Object::Create();
    if (Avm1Object* prototype = context->GetObjectPrototype()) object->SetPrototype(prototype);
    return object;
}

void FinishBroadcasterObject(Avm1Object* object, Avm1Context* context) {
    Avm1Builtins::InitializeBroadcaster(object, context, false);
    Avm1Builtins::SetBroadcasterMinVersion(object, context);
}

// Mouse.hide and show: the answer compares the cursor state before the call with the
// player generation, as the players of both generations did.
Avm1Value SetCursor(Avm1Context* context, SwfInputManager* input, bool visible) {
    const bool wasVisible = input->IsCursorVisible();
    input->SetCursorVisible(visible);
    const bool before10 = context && context->playerVersion < 10;
    return Avm1Value::FromNumber(wasVisible == before10 ? 1 : 0);
}

}  // namespace

void SetRuntimeServices(Avm1Context* context, RuntimeServices services) {
    if (!context) return;
    ServiceTable()[context] = std::make_shared<RuntimeServices>(std::move(services));
}

void InstallRuntime(Avm1Context* context) {
    if (!context) return;
    std::shared_ptr<RuntimeServices> services;
    if (!ServiceTable().TryGetValue(context, services) || !services) return;
    InstallSound(context, services->audio, services->accessor);
    InstallKey(context, services->input);
    InstallMouse(context, services->input);
}

void DefineMethod(Avm1Object* target, const std::u16string& name, Avm1Native native, Avm1Context* context) {
    if (!target) return;
    Avm1Builtins::DefineMethod(context, target, name, std::move(native));
}

void InstallKey(Avm1Context* context, SwfInputManager* input) {
    if (!context || !input) return;
    Avm1Object* global = context->GetGlobalObject();
    if (!global) return;
    Avm1Object* key = NewBroadcasterObject(context);
    DefineMethod(key, u"isDown", [input](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        return Avm1Value::FromBoolean(input->IsKeyDown(Avm1Value::ToInt32(FirstArgument(arguments), ctx)));
    }, context);
    DefineMethod(key, u"isToggled", [input](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        return Avm1Value::FromBoolean(input->IsKeyToggled(Avm1Value::ToInt32(FirstArgument(arguments), ctx)));
    }, context);
    DefineMethod(key, u"getCode", [input](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromNumber(input->lastKeyCode);
    }, context);
    DefineMethod(key, u"getAscii", [input](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromNumber(input->lastCharCode);
    }, context);
    DefineMethod(key, u"isAccessible", [](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromBoolean(true);
    }, context);
    FinishBroadcasterObject(key, context);
    for (const KeyConstant& constant : KeyConstants)
        key->SetOwnMember(constant.name, Avm1Value::FromNumber(constant.code), context);
    for (const KeyConstant& constant : KeyConstants)
        key->SetMemberAttributes(constant.name, Avm1Object::DontEnum | Avm1Object::DontDelete | Avm1Object::ReadOnly, 0,
                                 context);
    key->SetMemberAttributes(u"__proto__", Avm1Object::ReadOnly, 0, context);
    global->SetOwnMember(u"Key", Avm1Value::FromObject(key), context);
}

void InstallMouse(Avm1Context* context, SwfInputManager* input) {
    if (!context || !input) return;
    Avm1Object* global = context->GetGlobalObject();
    if (!global) return;
    Avm1Object* mouse = NewBroadcasterObject(context);
    DefineMethod(mouse, u"hide", [input](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return SetCursor(ctx, input, false);
    }, context);
    DefineMethod(mouse, u"show", [input](Avm1Context* ctx, const Avm1Value&, const Arguments&) {
        return SetCursor(ctx, input, true);
    }, context);
    if (context->playerVersion >= 10) {
        const Avm1Native inert = [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); };
        for (const char16_t* name : {u"setTrailer", u"setTrailerPosition", u"setTrailerMode"})
            DefineMethod(mouse, name, inert, context);
    }
    FinishBroadcasterObject(mouse, context);
    mouse->SetMemberAttributes(u"__proto__", Avm1Object::ReadOnly, 0, context);
    global->SetOwnMember(u"Mouse", Avm1Value::FromObject(mouse), context);
}

void BroadcastEvent(Avm1Context* context, std::u16string_view objectName, std::u16string_view eventName,
                    const std::vector<Avm1Value>& arguments) {
    if (!context) return;
    const std::u16string object(objectName);
    const std::u16string event(eventName);
    for (Avm1BuiltinSet* set : context->GetBuiltinSets()) {
        if (!set || !set->global) continue;
        // A script may have replaced the member; its own object then hears the event.
        const Avm1Value value = set->global->GetMember(object, context);
        if (Avm1Object* broadcaster = value.IsObject() ? value.AsObject() : nullptr)
            Avm1Builtins::BroadcastMessage(broadcaster, event, context, arguments);
    }
}

}  // namespace Avm1RuntimeBuiltins

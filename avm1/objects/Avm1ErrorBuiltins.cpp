#include "avm1/objects/Avm1ErrorBuiltins.h"

#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"

namespace Avm1ErrorBuiltins {

namespace {

using Arguments = std::vector<Avm1Value>;

// Error called as a function, and the super call of a derived class: only a message that
// is given is stored, through the ordinary write (watchers and setters apply).
Avm1Value CallError(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    Avm1Object* object = self.AsObject();
    if (object && !arguments.empty() && !arguments[0].IsUndefined()) object->SetMember(u"message", arguments[0], context);
    return Avm1Value::Undefined();
}

// The message as it is, without conversion to text.
Avm1Value ErrorToString(Avm1Context* context, const Avm1Value& self, const Arguments&) {
    Avm1Object* object = self.AsObject();
    return object ? object->GetMember(u"message", context) : Avm1Value::Undefined();
}

void SetHidden(Avm1Object* object, const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    object->SetOwnMember(name, value, context);
    object->MarkDontEnum(name, context);
}

}  // namespace

void Install(Avm1Context* context) {
    if (!context) return;
    Avm1Object* global = context->GetGlobalObject();
    if (!global) return;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    SetHidden(prototype, u"message", Avm1Value::FromString(u"Error"), context);
    SetHidden(prototype, u"name", Avm1Value::FromString(u"Error"), context);

    auto* toString = GcNew<Avm1Function>(true, &ErrorToString);
    toString->name = u"toString";
    toString->SetPrototype(context->GetFunctionPrototype());
    SetHidden(prototype, u"toString", Avm1Value::FromObject(toString), context);

    auto* error = GcNew<Avm1Function>(true, &CallError);
    error->name = u"Error";
    error->SetPrototype(context->GetFunctionPrototype());
    // Instances take the prototype made here, whatever "prototype" holds later.
    error->nativeNewBody = [prototype](Avm1Context* ctx, const Avm1Value&, const Arguments& arguments) {
        auto* instance = GcNew<ErrorObject>();
        instance->SetPrototype(prototype);
        CallError(ctx, Avm1Value::FromObject(instance), arguments);
        return Avm1Value::FromObject(instance);
    };
    error->retained.push_back(prototype);

    error->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    SetHidden(prototype, u"constructor", Avm1Value::FromObject(error), context);
    SetHidden(global, u"Error", Avm1Value::FromObject(error), context);
}

}  // namespace Avm1ErrorBuiltins

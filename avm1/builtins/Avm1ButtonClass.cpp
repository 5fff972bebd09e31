// The Button class: the members of Button.prototype that every button's script object
// inherits (useHandCursor, enabled, getDepth, and tabIndex once a button exists) and the
// Button function.

#include <cstdint>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"

namespace Avm1Builtins {

namespace {

using Arguments = std::vector<Avm1Value>;

// The display object a receiver stands for: the clip a clip object resolves to now, else
// the object of any other display-object wrapper.
DisplayObject* DisplayObjectBehind(const Avm1Value& receiver) {
    Avm1Object* object = receiver.AsObject();
    if (auto* clipObject = dynamic_cast<Avm1MovieClipObject*>(object)) return clipObject->ResolveClip();
    return Avm1DisplayObjectWrapper::DisplayObjectOf(object);
}

Avm1Value GetDepth(Avm1Context*, const Avm1Value& self, const Arguments&) {
    DisplayObject* object = DisplayObjectBehind(self);
    if (!object || !object->AsButton()) return Avm1Value::Undefined();
    return Avm1Value::FromNumber(object->depth - DisplayObject::ScriptDepthOffset);
}

Avm1Value GetTabIndex(Avm1Context*, const Avm1Value& self, const Arguments&) {
    DisplayObject* object = DisplayObjectBehind(self);
    if (!object || !object->hasTabIndex) return Avm1Value::Undefined();
    return Avm1Value::FromNumber(object->tabIndex);
}

Avm1Value SetTabIndex(Avm1Context* context, const Avm1Value& self, const Arguments& arguments) {
    DisplayObject* object = DisplayObjectBehind(self);
    if (!object) return Avm1Value::Undefined();
    const Avm1Value value = arguments.empty() ? Avm1Value::Undefined() : arguments[0];
    if (value.IsUndefinedOrNull()) {
        object->hasTabIndex = 0;
        return Avm1Value::Undefined();
    }
    object->tabIndex = value.IsNumber() || value.IsBoolean() ? Avm1Value::ToInt32(value, context)
                                                             : std::numeric_limits<int32_t>::min();
    object->hasTabIndex = 1;
    return Avm1Value::Undefined();
}

// Defined when the first button exists: a tabIndex that a script put on the prototype
// before then stays.
void DefineTabIndex(Avm1Context* context, Avm1Object* prototype) {
    if (prototype->HasOwnMember(u"tabIndex", context)) return;
    Avm1Function* getter = CreateNativeFunction(context, u"tabIndex", GetTabIndex);
    Avm1Function* setter = CreateNativeFunction(context, u"tabIndex", SetTabIndex);
    prototype->DefineAccessor(u"tabIndex", getter, setter, context);
    prototype->SetMemberMinVersion(u"tabIndex", 6, context);
    prototype->SetMemberAttributes(u"tabIndex", 0, Avm1Object::DontEnum, context);
}

}  // namespace

void InstallButton(Avm1Context* context) {
    Avm1Object* prototype = context->GetButtonPrototype();
    Avm1Object* global = context->GetGlobalObject();
    prototype->SetMember(u"useHandCursor", Avm1Value::FromBoolean(true), context);
    prototype->SetMember(u"enabled", Avm1Value::FromBoolean(true), context);
    AddMethod(prototype, u"getDepth", GetDepth, context, 6);
    prototype->SetMemberAttributes(u"getDepth", 0, Avm1Object::DontEnum, context);
    DeferMember(prototype, [context, prototype]() { DefineTabIndex(context, prototype); });

    Avm1Function* buttonClass =
        CreateNativeFunction(context, u"Button", [](Avm1Context* ctx, const Avm1Value& receiver, const Arguments&) {
            Avm1Object* object = receiver.AsObject();
            if (!object) object = GcNew<Avm1ButtonObject>(nullptr, ctx);
            Avm1Object* buttonPrototype = ctx->GetButtonPrototype();
            if (!object->GetPrototype()) object->SetPrototype(buttonPrototype);
            object->MarkBuiltinInstance();
            ApplyDeferredMembers(buttonPrototype);
            return Avm1Value::FromObject(object);
        });
    buttonClass->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(buttonClass), context);
    prototype->MarkDontEnum(u"constructor", context);
    global->SetOwnMember(u"Button", Avm1Value::FromObject(buttonClass), context);
}

}  // namespace Avm1Builtins

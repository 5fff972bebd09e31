#include "avm1/display/Avm1DisplayObjectWrapper.h"

#include "avm1/context/Avm1Context.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"

Avm1DisplayObjectWrapper::Avm1DisplayObjectWrapper(DisplayObject* object, Avm1Context*) : displayObject(object) {
    _isBuiltinInstance = true;
}

void Avm1DisplayObjectWrapper::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(displayObject);
}

std::u16string Avm1DisplayObjectWrapper::GetClassName() const {
    if (dynamic_cast<const TextFieldObject*>(displayObject)) return u"TextField";
    if (dynamic_cast<const VideoObject*>(displayObject)) return u"Video";
    return u"Object";
}

DisplayObject* Avm1DisplayObjectWrapper::DisplayObjectOf(const Avm1Object* object) noexcept {
    const auto* wrapper = dynamic_cast<const Avm1DisplayObjectWrapper*>(object);
    return wrapper ? wrapper->displayObject : nullptr;
}

Avm1MovieClipObject::Avm1MovieClipObject(DisplayObject* object, Avm1Context* context)
    : Avm1DisplayObjectWrapper(object, context), context_(context) {
    _isClipObject = true;
}

void Avm1MovieClipObject::Trace(GcTracer& tracer) {
    Avm1DisplayObjectWrapper::Trace(tracer);
    tracer.NotTraced(context_);  // the context owns its wrapper table, not the reverse
}

DisplayObject* Avm1MovieClipObject::FindNamedChild(const std::u16string& name, Avm1Context* context) const {
    DisplayObjectContainer* container = displayObject ? displayObject->AsContainer() : nullptr;
    if (!container || name.empty()) return nullptr;
    const bool ignoreCase = context && context->GetSwfVersion() < 7;
    for (DisplayObject* child : container->Children()) {
        if (!child || child->GetParent() != container || !child->GetName()) continue;
        const std::u16string& childName = *child->GetName();
        if (childName.size() != name.size()) continue;
        if (ignoreCase ? SwfCaseMapping::IgnoreCaseEqual::Equal(childName, name) : childName == name) return child;
    }
    return nullptr;
}

bool Avm1MovieClipObject::HasMember(const std::u16string& name, Avm1Context* context) {
    if (Avm1Object::HasOwnMember(name, context)) return true;
    if (name != u"__proto__" && FindNamedChild(name, context)) return true;
    return Avm1Object::HasMember(name, context);
}

bool Avm1MovieClipObject::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (TryGetOwnMember(name, value, context) && name != u"__proto__") return true;
    if (context && name != u"__proto__") {
        if (DisplayObject* child = FindNamedChild(name, context)) {
            value = Avm1Value::FromObject(context->WrapDisplayObject(child));
            return true;
        }
    }
    return Avm1Object::TryGetMember(name, context, value);
}

void Avm1MovieClipObject::OnChildInstanceCreated(DisplayObject* child) {
    if (child && child->HasNonEmptyName()) ++childInstanceVersion_;
}

#include "avm1/Avm1MovieClipObject.h"

#include "avm1/Avm1Context.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"

DisplayObject* Avm1MovieClipObject::FindNamedChild(const std::u16string& name) const {
    DisplayObjectContainer* container = displayObject ? displayObject->AsContainer() : nullptr;
    if (!container || name.empty()) return nullptr;
    for (DisplayObject* child : container->Children()) {
        if (child && child->GetParent() == container && child->GetName() && *child->GetName() == name) return child;
    }
    return nullptr;
}

bool Avm1MovieClipObject::HasMember(const std::u16string& name, Avm1Context* context) {
    Avm1Value own;
    if (TryGetOwnMember(name, own)) return true;
    if (name != u"__proto__" && FindNamedChild(name)) return true;
    return Avm1Object::HasMember(name, context);
}

Avm1Value Avm1MovieClipObject::GetMember(const std::u16string& name, Avm1Context* context) {
    Avm1Value own;
    if (TryGetOwnMember(name, own)) return own;
    if (context && name != u"__proto__") {
        if (DisplayObject* child = FindNamedChild(name))
            return Avm1Value::FromObject(context->WrapDisplayObject(child));
    }
    return Avm1Object::GetMember(name, context);
}

void Avm1MovieClipObject::OnChildInstanceCreated(DisplayObject* child) {
    if (child && child->HasNonEmptyName()) ++childInstanceVersion_;
}

#include "avm1/Avm1Object.h"

#include "base/gc/GcString.h"
#include "base/gc/GcTracer.h"

namespace {
const std::u16string ProtoName = u"__proto__";
}

void Avm1Object::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(prototype_);
    for (const auto& [name, value] : members_) {
        tracer.Mark(value.AsObject());
        tracer.Mark(value.AsString());
    }
    tracer.NotTraced(displayObject);  // the display object owns its script object, not the reverse
}

bool Avm1Object::HasMember(const std::u16string& name, Avm1Context*) {
    if (name == ProtoName) return prototype_ != nullptr;
    const Avm1Object* object = this;
    for (int depth = 0; object && depth < MaxPrototypeDepth; ++depth, object = object->prototype_)
        if (object->members_.count(name)) return true;
    return false;
}

Avm1Value Avm1Object::GetMember(const std::u16string& name, Avm1Context*) {
    if (name == ProtoName) return prototype_ ? Avm1Value::FromObject(prototype_) : Avm1Value::Undefined();
    const Avm1Object* object = this;
    for (int depth = 0; object && depth < MaxPrototypeDepth; ++depth, object = object->prototype_) {
        auto it = object->members_.find(name);
        if (it != object->members_.end()) return it->second;
    }
    return Avm1Value::Undefined();
}

void Avm1Object::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context*) {
    SetOwnMember(name, value);
}

bool Avm1Object::TryGetOwnMember(const std::u16string& name, Avm1Value& value) const {
    auto it = members_.find(name);
    if (it == members_.end()) {
        value = Avm1Value::Undefined();
        return false;
    }
    value = it->second;
    return true;
}

void Avm1Object::SetOwnMember(const std::u16string& name, const Avm1Value& value) {
    ++memberVersion_;
    if (name == ProtoName) {
        prototype_ = value.AsObject();
        return;
    }
    auto [it, inserted] = members_.insert_or_assign(name, value);
    if (inserted) memberOrder_.push_back(it->first);
}

void Avm1Object::ClearPrototype() {
    prototype_ = nullptr;
    ++memberVersion_;
}

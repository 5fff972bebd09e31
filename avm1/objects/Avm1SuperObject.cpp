#include "avm1/objects/Avm1SuperObject.h"

#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"

namespace {

// A clip object is reached by path, never as a class level: the walk stops there.
Avm1Object* LevelAbove(Avm1Object* object) {
    Avm1Object* above = object ? object->GetPrototype() : nullptr;
    return above && above->IsPathReference() ? nullptr : above;
}

}  // namespace

Avm1SuperObject* Avm1SuperObject::Create(const Avm1Value& thisValue, int32_t depth) {
    return GcNew<Avm1SuperObject>(thisValue, depth);
}

Avm1SuperObject::Avm1SuperObject(const Avm1Value& thisValue, int32_t depth) : thisValue_(thisValue), depth_(depth) {
    Retarget();
}

void Avm1SuperObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    thisValue_.Trace(tracer);
    tracer.Mark(current_);
}

void Avm1SuperObject::Retarget() {
    Avm1Object* node = thisValue_.AsObject();
    for (int32_t i = 0; i < depth_ && node; ++i) node = LevelAbove(node);
    Avm1Object* above = LevelAbove(node);
    if (node && node == current_ && above == _proto) return;
    current_ = node;
    // The base lookups start at `_proto`; it is set directly because it is a view of the
    // chain, not a "__proto__" member of this object.
    _proto = above;
    ++_memberVersion;
}

Avm1Value Avm1SuperObject::GetMember(const std::u16string& name, Avm1Context* context) {
    Retarget();
    return Avm1Object::GetMember(name, context);
}

Avm1Function* Avm1SuperObject::GetSuperConstructor(Avm1Context* context) {
    Retarget();
    if (!current_) return nullptr;
    Avm1Value value;
    if (!current_->TryGetMember(u"__constructor__", context, value)) return nullptr;
    return dynamic_cast<Avm1Function*>(value.AsObject());
}

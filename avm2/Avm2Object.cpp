#include "avm2/Avm2Object.h"

#include "avm2/Avm2Class.h"

Avm2Object* Avm2Object::New() { return GcNew<Avm2Object>(); }

void Avm2Object::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.MarkAll(references);
    tracer.Mark(instanceClass);
    for (const auto& [name, value] : publicProperties) tracer.Mark(value.AsObject());
}

Avm2Value Avm2Object::GetPublicProperty(const std::u16string& name) const {
    const Avm2Value* value = publicProperties.FindValue(name);
    return value ? *value : Avm2Value::Undefined();
}

void Avm2Object::SetPublicProperty(const std::u16string& name, const Avm2Value& value) {
    publicProperties.Set(name, value);
}

bool Avm2Object::IsDynamic() const { return !instanceClass || instanceClass->dynamic; }

#include "avm2/Avm2Class.h"

#include "avm2/Avm2Object.h"

Avm2Function* Avm2Function::New(Body body) { return GcNew<Avm2Function>(std::move(body)); }

Avm2Value Avm2Function::Call(Avm2Function* function, const Avm2Value& thisValue,
                             std::span<const Avm2Value> arguments) {
    if (!function || !function->body) return Avm2Value::Undefined();
    return function->body(thisValue, arguments);
}

Avm2Class* Avm2Class::New(std::u16string qualifiedName, Avm2Class* baseClass, bool dynamic) {
    return GcNew<Avm2Class>(std::move(qualifiedName), baseClass, dynamic);
}

void Avm2Class::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(baseClass);
    for (const Avm2Trait& trait : instanceTraits) {
        tracer.Mark(trait.getter);
        tracer.Mark(trait.setter);
    }
}

const Avm2Trait* Avm2Class::FindInstanceTraitByName(const Avm2Class* cls, std::u16string_view name) {
    // Bounded walk: a malformed chain that loops must not hang the lookup.
    for (int32_t level = 0; cls && level < 4096; cls = cls->baseClass, ++level)
        for (const Avm2Trait& trait : cls->instanceTraits)
            if (trait.name == name) return &trait;
    return nullptr;
}

bool Avm2Class::IsSameOrSubclassOf(const Avm2Class* cls, const Avm2Class* other) {
    if (!other) return false;
    for (int32_t level = 0; cls && level < 4096; cls = cls->baseClass, ++level)
        if (cls == other) return true;
    return false;
}

bool Avm2Class::IsSameOrSubclassOf(const Avm2Class* cls, std::u16string_view qualifiedName) {
    for (int32_t level = 0; cls && level < 4096; cls = cls->baseClass, ++level)
        if (cls->qualifiedName == qualifiedName) return true;
    return false;
}

Avm2Class& Avm2Class::AddTrait(Avm2Trait trait) {
    instanceTraits.push_back(std::move(trait));
    return *this;
}

Avm2Object* Avm2Class::Allocate(const Avm2Class* cls) {
    for (int32_t level = 0; cls && level < 4096; cls = cls->baseClass, ++level)
        if (cls->allocate)
            if (Avm2Object* instance = cls->allocate()) return instance;
    return Avm2Object::New();
}

#include "avm1/objects/Avm1PrimitiveObject.h"

#include <algorithm>

#include "base/gc/GcHeap.h"

namespace {
constexpr char16_t LengthName[] = u"length";
}  // namespace

Avm1PrimitiveObject* Avm1PrimitiveObject::Create(const Avm1Value& value, Avm1Object* prototype) {
    return GcNew<Avm1PrimitiveObject>(value, prototype);
}

Avm1PrimitiveObject::Avm1PrimitiveObject(const Avm1Value& wrapped, Avm1Object* prototype) : value(wrapped) {
    _isBuiltinInstance = true;
    SetPrototype(prototype);
}

Avm1PrimitiveObject::~Avm1PrimitiveObject() = default;

void Avm1PrimitiveObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    // A rope string is a managed object of its own.
    value.Trace(tracer);
}

std::u16string Avm1PrimitiveObject::GetClassName() const {
    switch (value.Kind()) {
        case Avm1ValueKind::Boolean: return u"Boolean";
        case Avm1ValueKind::Number: return u"Number";
        case Avm1ValueKind::String: return u"String";
        default: return u"Object";
    }
}

bool Avm1PrimitiveObject::TryGetPrimitiveValue(Avm1Value& result) const {
    result = value;
    return true;
}

std::u16string Avm1PrimitiveObject::ToString(Avm1Context* context) {
    if (value.IsString()) return value.AsString();
    return Avm1Object::ToString(context);
}

std::vector<std::u16string> Avm1PrimitiveObject::GetEnumerableNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    AppendEnumerableNames(names, context);
    return names;
}

void Avm1PrimitiveObject::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    const size_t before = names.size();
    Avm1Object::AppendEnumerableNames(names, context);
    if (!value.IsString()) return;
    // Only what this call appended: names already in the list belong to someone else.
    names.erase(std::remove(names.begin() + static_cast<std::ptrdiff_t>(before), names.end(), LengthName), names.end());
}

// ExternalInterface: host functions named "Vorbelin." that the runtime answers itself, calls
// to an external handler that an embedding application may install, the callbacks scripts
// register, and the conversions of values in both directions.

#include "avm1/context/Avm1Context.h"

#include <cmath>

#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"

namespace {

const std::u16string HostPrefix = u"Vorbelin.";
// Containers nested deeper than this cross the bridge as null.
constexpr int32_t MaxExternalDepth = 64;

}  // namespace

bool Avm1Context::TryCallHostFunction(const std::u16string& name, const std::vector<Avm1Value>& arguments,
                                      Avm1Value& result) {
    if (!callProductFunction || name.size() < HostPrefix.size() || name.compare(0, HostPrefix.size(), HostPrefix) != 0)
        return false;
    std::vector<SwfExternalValue> converted;
    converted.reserve(arguments.size());
    for (const Avm1Value& argument : arguments) converted.push_back(ToExternalValue(argument, 0));
    SwfExternalValue answer;
    if (!callProductFunction(name, converted, answer)) return false;
    result = FromExternalValue(answer, 0);
    return true;
}

Avm1Value Avm1Context::CallExternal(const std::u16string& name, const std::vector<Avm1Value>& arguments) {
    if (!externalCallHandler) return Avm1Value::Null();
    std::vector<SwfExternalValue> converted;
    converted.reserve(arguments.size());
    for (const Avm1Value& argument : arguments) converted.push_back(ToExternalValue(argument, 0));
    SwfExternalValue answer;
    externalCallHandler(name, converted, answer);
    return FromExternalValue(answer, 0);
}

bool Avm1Context::AddExternalCallback(const std::u16string& name, const Avm1Value& receiver, Avm1Function* function) {
    if (!externalCallHandler || name.empty() || !function) return false;
    ExternalCallback& entry = externalCallbacks.GetOrAddDefault(name);
    entry.receiver = receiver;
    entry.function = function;
    return true;
}

SwfExternalValue Avm1Context::ToExternalValue(const Avm1Value& value, int32_t depth) {
    SwfExternalValue result;
    switch (value.Kind()) {
        case Avm1ValueKind::Undefined: result.kind = SwfExternalValue::KindUndefined; return result;
        case Avm1ValueKind::Null: return result;
        case Avm1ValueKind::Boolean:
            result.kind = SwfExternalValue::KindBoolean;
            result.boolValue = value.GetNumber() != 0.0 && !std::isnan(value.GetNumber());
            return result;
        case Avm1ValueKind::Number: return SwfExternalValue::Number(value.GetNumber());
        case Avm1ValueKind::String: return SwfExternalValue::String(value.AsString());
        case Avm1ValueKind::Object: break;
    }
    Avm1Object* object = value.AsObject();
    // Functions never cross the bridge.
    if (!object || depth >= MaxExternalDepth || typeid(*object) == typeid(Avm1Function)) return result;
    if (typeid(*object) == typeid(Avm1Array)) {
        auto* array = static_cast<Avm1Array*>(object);
        result.kind = SwfExternalValue::KindArray;
        result.arrayValue = std::make_shared<std::vector<SwfExternalValue>>();
        for (int32_t i = 0; i < array->GetLength(); ++i)
            result.arrayValue->push_back(ToExternalValue(array->GetAt(i), depth + 1));
        return result;
    }
    result.kind = SwfExternalValue::KindObject;
    result.objectValue = std::make_shared<Dictionary<std::u16string, SwfExternalValue>>();
    for (const std::u16string& name : object->GetEnumerableNames(this))
        result.objectValue->Set(name, ToExternalValue(object->GetMember(name, this), depth + 1));
    return result;
}

Avm1Value Avm1Context::FromExternalValue(const SwfExternalValue& value, int32_t depth) {
    switch (value.kind) {
        case SwfExternalValue::KindUndefined: return Avm1Value::Undefined();
        case SwfExternalValue::KindBoolean: return Avm1Value::FromBoolean(value.boolValue);
        case SwfExternalValue::KindNumber: return Avm1Value::FromNumber(value.numberValue);
        case SwfExternalValue::KindString:
            return value.stringValue ? Avm1Value::FromString(*value.stringValue) : Avm1Value::EmptyString();
        case SwfExternalValue::KindArray: {
            if (!value.arrayValue || depth > MaxExternalDepth - 1) return Avm1Value::Null();
            Avm1Array* array = CreateArray(0);
            for (const SwfExternalValue& element : *value.arrayValue) array->Push(FromExternalValue(element, depth + 1));
            return Avm1Value::FromObject(array);
        }
        case SwfExternalValue::KindObject: {
            if (!value.objectValue || depth > MaxExternalDepth - 1) return Avm1Value::Null();
            Avm1Object* object = Avm1Object::Create();
            if (Avm1Object* prototype = GetObjectPrototype()) object->SetPrototype(prototype);
            for (const auto& [name, member] : *value.objectValue)
                object->SetMember(name, FromExternalValue(member, depth + 1), this);
            return Avm1Value::FromObject(object);
        }
        default: return Avm1Value::Null();
    }
}

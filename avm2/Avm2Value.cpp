#include "avm2/Avm2Value.h"

#include <cmath>
#include <cstdio>

#include "avm2/Avm2Object.h"
#include "base/gc/GcTracer.h"

Avm2Value Avm2Value::FromBoolean(bool value) {
    Avm2Value result(Kind::Boolean);
    result.boolean = value;
    return result;
}

Avm2Value Avm2Value::FromNumber(double value) {
    Avm2Value result(Kind::Number);
    result.number = value;
    return result;
}

Avm2Value Avm2Value::FromString(std::u16string value) {
    Avm2Value result(Kind::String);
    result.text = std::move(value);
    return result;
}

Avm2Value Avm2Value::FromObject(Avm2Object* object) {
    if (!object) return Null();
    Avm2Value result(Kind::Object);
    result.object = object;
    return result;
}

bool Avm2Value::ToBoolean() const {
    switch (kind) {
        case Kind::Undefined:
        case Kind::Null: return false;
        case Kind::Boolean: return boolean;
        case Kind::Number: return number != 0.0 && !std::isnan(number);
        case Kind::String: return !text.empty();
        case Kind::Object: return object != nullptr;
    }
    return false;
}

std::u16string Avm2Value::ToString() const {
    switch (kind) {
        case Kind::Undefined: return u"undefined";
        case Kind::Null: return u"null";
        case Kind::Boolean: return boolean ? u"true" : u"false";
        case Kind::Number: {
            if (std::isnan(number)) return u"NaN";
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.15g", number);
            return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
        }
        case Kind::String: return text;
        case Kind::Object: return u"[object Object]";
    }
    return u"";
}

void GcTraceValue(GcTracer& tracer, const Avm2Value& value) {
    if (value.kind == Avm2Value::Kind::Object) tracer.Mark(value.object);
}

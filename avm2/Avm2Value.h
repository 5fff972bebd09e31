#pragma once
// An AS3 value as the runtime's bindings pass it around: undefined, null, a boolean,
// a number, a string or an object. The full value model belongs to the machine; this
// carries what the display bindings read and write.

#include <cstdint>
#include <string>

class Avm2Object;
class GcTracer;

struct Avm2Value {
    enum class Kind : uint8_t { Undefined, Null, Boolean, Number, String, Object };

    Avm2Value() = default;

    static Avm2Value Undefined() { return Avm2Value(); }
    static Avm2Value Null() { return Avm2Value(Kind::Null); }
    static Avm2Value FromBoolean(bool value);
    static Avm2Value FromNumber(double value);
    static Avm2Value FromString(std::u16string value);
    // A null object gives null.
    static Avm2Value FromObject(Avm2Object* object);

    Kind GetKind() const noexcept { return kind; }
    bool IsNullOrUndefined() const noexcept { return kind == Kind::Undefined || kind == Kind::Null; }
    // Null unless the value is an object.
    Avm2Object* AsObject() const noexcept { return kind == Kind::Object ? object : nullptr; }
    bool ToBoolean() const;
    std::u16string ToString() const;

    friend void GcTraceValue(GcTracer& tracer, const Avm2Value& value);

    explicit Avm2Value(Kind kind) : kind(kind) {}

    Kind kind = Kind::Undefined;
    bool boolean = false;
    double number = 0.0;
    std::u16string text;
    Avm2Object* object = nullptr;
};

#pragma once
// One AVM1 value. Only the kinds the runtime's queue and clip-event code exchange with the
// machine are here (undefined, null, boolean, number, object); strings and the conversions
// come with the interpreter.

#include <cstdint>

class Avm1Object;

enum class Avm1ValueKind : uint8_t { Undefined = 0, Null = 1, Boolean = 2, Number = 3, Object = 4 };

struct Avm1Value {
    Avm1ValueKind kind = Avm1ValueKind::Undefined;
    bool boolean = false;
    double number = 0.0;
    // Set only for kind Object; the holder of the value traces it.
    Avm1Object* object = nullptr;

    static Avm1Value Undefined() { return {}; }
    static Avm1Value Null() { return {Avm1ValueKind::Null, false, 0.0, nullptr}; }
    static Avm1Value FromBoolean(bool value) { return {Avm1ValueKind::Boolean, value, 0.0, nullptr}; }
    static Avm1Value FromNumber(double value) { return {Avm1ValueKind::Number, false, value, nullptr}; }
    // A null object gives null.
    static Avm1Value FromObject(Avm1Object* value) {
        return value ? Avm1Value{Avm1ValueKind::Object, false, 0.0, value} : Null();
    }

    bool IsUndefined() const noexcept { return kind == Avm1ValueKind::Undefined; }
    bool IsObject() const noexcept { return kind == Avm1ValueKind::Object && object != nullptr; }
    Avm1Object* AsObject() const noexcept { return kind == Avm1ValueKind::Object ? object : nullptr; }
};

// Generated code and the value stacks rely on this size.
static_assert(sizeof(Avm1Value) == 24, "Avm1Value is 24 bytes");

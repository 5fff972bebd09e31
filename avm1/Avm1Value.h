#pragma once
// One AVM1 value. Only the kinds the runtime exchanges with the machine are here (undefined,
// null, boolean, number, object, string); the conversions come with the interpreter.

#include <cstdint>

class Avm1Object;
class GcString;

enum class Avm1ValueKind : uint8_t { Undefined = 0, Null = 1, Boolean = 2, Number = 3, Object = 4, String = 5 };

struct Avm1Value {
    Avm1ValueKind kind = Avm1ValueKind::Undefined;
    bool boolean = false;
    double number = 0.0;
    // `object` for kind Object, `string` for kind String; the holder of the value traces it.
    union {
        Avm1Object* object = nullptr;
        GcString* string;
    };

    static Avm1Value Undefined() { return {}; }
    static Avm1Value Null() { return Make(Avm1ValueKind::Null); }
    static Avm1Value FromBoolean(bool value) {
        Avm1Value result = Make(Avm1ValueKind::Boolean);
        result.boolean = value;
        return result;
    }
    static Avm1Value FromNumber(double value) {
        Avm1Value result = Make(Avm1ValueKind::Number);
        result.number = value;
        return result;
    }
    // A null object gives null.
    static Avm1Value FromObject(Avm1Object* value) {
        if (!value) return Null();
        Avm1Value result = Make(Avm1ValueKind::Object);
        result.object = value;
        return result;
    }
    // A null string gives undefined.
    static Avm1Value FromString(GcString* value) {
        Avm1Value result;
        if (value) {
            result.kind = Avm1ValueKind::String;
            result.string = value;
        }
        return result;
    }

    bool IsUndefined() const noexcept { return kind == Avm1ValueKind::Undefined; }
    bool IsObject() const noexcept { return kind == Avm1ValueKind::Object && object != nullptr; }
    Avm1Object* AsObject() const noexcept { return kind == Avm1ValueKind::Object ? object : nullptr; }
    bool IsString() const noexcept { return kind == Avm1ValueKind::String && string != nullptr; }
    GcString* AsString() const noexcept { return kind == Avm1ValueKind::String ? string : nullptr; }

private:
    static Avm1Value Make(Avm1ValueKind valueKind) {
        Avm1Value result;
        result.kind = valueKind;
        return result;
    }
};

// Generated code and the value stacks rely on this size.
static_assert(sizeof(Avm1Value) == 24, "Avm1Value is 24 bytes");

#pragma once
// One AVM1 value: a number, a reference and a kind byte. Booleans keep 0.0 or 1.0 in the
// number; strings and objects keep their managed object in the reference (a string value
// with a null reference reads as the empty string, an object value never holds null). The
// holder of a value traces its reference (GcTraceValue below, or Avm1Value::Trace).
//
// The conversions here are the share the context and the object base need; the full set of
// value conversions (ParseNumber with its radix rules, equality, concatenation through ropes)
// comes with the interpreter.

#include <cstdint>
#include <string>
#include <string_view>

class Avm1Context;
class Avm1Object;
class GcObject;
class GcString;
class GcTracer;

enum class Avm1ValueKind : uint8_t { Undefined = 0, Null = 1, Boolean = 2, Number = 3, String = 4, Object = 5 };

struct Avm1Value {
    double _number = 0.0;
    GcObject* _reference = nullptr;
    Avm1ValueKind _kind = Avm1ValueKind::Undefined;
    // Set when the reference is a rope; no rope exists on this side yet, so always false.
    bool _isRope = false;

    static Avm1Value Undefined() noexcept { return {}; }
    static Avm1Value Null() noexcept { return Make(Avm1ValueKind::Null, 0.0, nullptr); }
    static Avm1Value FromBoolean(bool value) noexcept { return Make(Avm1ValueKind::Boolean, value ? 1.0 : 0.0, nullptr); }
    static Avm1Value FromNumber(double value) noexcept { return Make(Avm1ValueKind::Number, value, nullptr); }
    // Null gives the null value.
    static Avm1Value FromObject(Avm1Object* object) noexcept;
    // A new managed string holding the text; the shared empty string value for empty text.
    static Avm1Value FromString(std::u16string text);
    static Avm1Value FromString(const char16_t* text) { return FromString(std::u16string(text ? text : u"")); }
    // A null string gives the shared empty string value.
    static Avm1Value FromGcString(GcString* string) noexcept;
    // The process-wide empty string value (kind string, the shared empty GcString).
    static Avm1Value EmptyString() noexcept;

    Avm1ValueKind Kind() const noexcept { return _kind; }
    bool IsUndefined() const noexcept { return _kind == Avm1ValueKind::Undefined; }
    bool IsNull() const noexcept { return _kind == Avm1ValueKind::Null; }
    bool IsUndefinedOrNull() const noexcept { return _kind <= Avm1ValueKind::Null; }
    bool IsBoolean() const noexcept { return _kind == Avm1ValueKind::Boolean; }
    bool IsNumber() const noexcept { return _kind == Avm1ValueKind::Number; }
    bool IsString() const noexcept { return _kind == Avm1ValueKind::String; }
    bool IsObject() const noexcept { return _kind == Avm1ValueKind::Object && _reference != nullptr; }
    bool GetBoolean() const noexcept { return _number != 0.0; }
    double GetNumber() const noexcept { return _number; }
    // The object of an object value, else null.
    Avm1Object* AsObject() const noexcept;
    // The managed string of a string value (null for the empty value without a reference).
    GcString* GetGcString() const noexcept;
    GcObject* GetReference() const noexcept { return _reference; }

    // The text of a string value (empty for every other kind).
    static const std::u16string& AsString(const Avm1Value& value) noexcept;
    const std::u16string& AsString() const noexcept { return AsString(*this); }

    // Conversions (the running SWF version comes from the context; without a context the
    // rules of SWF 7 and later apply).
    static bool ToBoolean(const Avm1Value& value, int32_t swfVersion);
    static bool StringToBoolean(const Avm1Value& value, int32_t swfVersion);
    static double ToNumber(const Avm1Value& value, Avm1Context* context);
    static int32_t ToInt32(const Avm1Value& value, Avm1Context* context);
    static int32_t DoubleToInt32(double number) noexcept;
    static std::u16string ToString(const Avm1Value& value, Avm1Context* context);
    static std::u16string ConvertToString(const Avm1Value& value, Avm1Context* context);
    static std::u16string NumberToString(double number);
    static double ScaleByPowerOfTen(double x, int32_t n) noexcept;
    // Decimal text to a number: leading white space, sign, digits, fraction, exponent; the
    // whole text must be the number (strict) or its longest leading number counts (lenient).
    static double ScanDecimal(std::u16string_view text, bool strict);
    static double ParseNumber(std::u16string_view text, int32_t swfVersion);

    // Marks the reference of the value.
    void Trace(GcTracer& tracer) const;

private:
    static Avm1Value Make(Avm1ValueKind kind, double number, GcObject* reference) noexcept {
        Avm1Value value;
        value._kind = kind;
        value._number = number;
        value._reference = reference;
        return value;
    }
};

// Generated code and the value stacks rely on this size.
static_assert(sizeof(Avm1Value) == 24, "Avm1Value is 24 bytes");

// Weak tables and containers trace values through this overload.
void GcTraceValue(GcTracer& tracer, const Avm1Value& value);

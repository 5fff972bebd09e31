#pragma once
// One AVM1 value: a number, a reference and a kind byte. Booleans keep 0.0 or 1.0 in the
// number; strings and objects keep their managed object in the reference (a string value
// with a null reference reads as the empty string, an object value never holds null). The
// holder of a value traces its reference (GcTraceValue below, or Avm1Value::Trace).
//
// Long concatenations are kept as ropes (Avm2Rope, `_isRope` set): AsString flattens them
// on demand.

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
    // Set when the reference of a string value is an Avm2Rope.
    bool _isRope = false;

    static Avm1Value Undefined() noexcept { return {}; }
    static Avm1Value Null() noexcept { return Make(Avm1ValueKind::Null, 0.0, nullptr); }
    static Avm1Value FromBoolean(bool value) noexcept { return Make(Avm1ValueKind::Boolean, value ? 1.0 : 0.0, nullptr); }
    static Avm1Value FromNumber(double value) noexcept { return Make(Avm1ValueKind::Number, value, nullptr); }
    // Null gives the null value.
    static Avm1Value FromObject(Avm1Object* object) noexcept;
    static Avm1Value FromRope(GcObject* rope) noexcept {
        Avm1Value value = Make(Avm1ValueKind::String, 0.0, rope);
        value._isRope = true;
        return value;
    }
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
    // The managed string of a flat string value (null for the empty value without a
    // reference and for a rope).
    GcString* GetGcString() const noexcept;
    bool IsRope() const noexcept { return _isRope; }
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
    // Digits of the radix from `start` on, one sign allowed, in a wrapping 32-bit accumulator;
    // NaN for anything else.
    static double ParseRadixInteger(std::u16string_view text, int32_t start, int32_t radix);
    // 0 <= x < 2147483647 without a fraction; else false with -1.
    static bool ToArrayIndex(double x, int32_t& index) noexcept;
    static std::u16string TypeOf(const Avm1Value& value);
    // The `==` of the running SWF version (before 6 objects compare through valueOf).
    static bool LooseEquals(const Avm1Value& a, const Avm1Value& b, Avm1Context* context);
    static bool StrictEquals(const Avm1Value& a, const Avm1Value& b) noexcept;
    // Joins two string values: flat below 1024 units, a rope from there on.
    static Avm1Value Concat(const Avm1Value& left, const Avm1Value& right);
    static Avm1Value ConcatText(const Avm1Value& value, std::u16string_view text, bool prepend);
    // The decimal name of an index; 0..4095 come from a process-wide table of pinned strings.
    static std::u16string IndexToName(int32_t index);
    static GcString* IndexNameString(int32_t index);
    // A signalling NaN comes back quiet; everything else unchanged.
    static Avm1Value QuietNaNCopy(const Avm1Value& value) noexcept;
    // Length in UTF-16 units of a string value (ropes without flattening); 0 for other kinds.
    static int32_t StringLength(const Avm1Value& value) noexcept;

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

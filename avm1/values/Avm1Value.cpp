#include "avm1/values/Avm1Value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <array>
#include <typeinfo>

#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "avm1/values/Avm2Rope.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcString.h"
#include "base/gc/GcTracer.h"

namespace {

// The governing SWF version of a conversion: 7 rules without a context.
int32_t VersionOf(Avm1Context* context) { return context ? context->GetEffectiveSwfVersion() : 7; }

const std::u16string& EmptyText() {
    static const std::u16string empty;
    return empty;
}

bool IsDecimalSpace(char16_t unit) noexcept { return unit == u' ' || (unit >= 9 && unit <= 13); }

}  // namespace

Avm1Value Avm1Value::FromObject(Avm1Object* object) noexcept {
    if (!object) return Null();
    return Make(Avm1ValueKind::Object, 0.0, object);
}

Avm1Value Avm1Value::FromString(std::u16string text) {
    if (text.empty()) return EmptyString();
    return Make(Avm1ValueKind::String, 0.0, GcString::Create(std::move(text)));
}

Avm1Value Avm1Value::FromGcString(GcString* string) noexcept {
    if (!string) return EmptyString();
    return Make(Avm1ValueKind::String, 0.0, string);
}

Avm1Value Avm1Value::EmptyString() noexcept {
    return Make(Avm1ValueKind::String, 0.0, GcString::Empty());
}

Avm1Object* Avm1Value::AsObject() const noexcept {
    return _kind == Avm1ValueKind::Object ? static_cast<Avm1Object*>(_reference) : nullptr;
}

GcString* Avm1Value::GetGcString() const noexcept {
    return _kind == Avm1ValueKind::String && !_isRope ? static_cast<GcString*>(_reference) : nullptr;
}

const std::u16string& Avm1Value::AsString(const Avm1Value& value) noexcept {
    if (value._kind != Avm1ValueKind::String || !value._reference) return EmptyText();
    if (value._isRope) return Avm2Rope::Flatten(static_cast<Avm2Rope*>(value._reference));
    return static_cast<GcString*>(value._reference)->Text();
}

int32_t Avm1Value::StringLength(const Avm1Value& value) noexcept {
    if (value._kind != Avm1ValueKind::String) return 0;
    return Avm2Rope::LengthOf(value._reference, value._isRope);
}

void Avm1Value::Trace(GcTracer& tracer) const { tracer.Mark(_reference); }

void GcTraceValue(GcTracer& tracer, const Avm1Value& value) { value.Trace(tracer); }

// ---- booleans ----

bool Avm1Value::ToBoolean(const Avm1Value& value, int32_t swfVersion) {
    switch (value._kind) {
        case Avm1ValueKind::Undefined:
        case Avm1ValueKind::Null: return false;
        case Avm1ValueKind::Boolean:
        case Avm1ValueKind::Number: return value._number != 0.0 && !std::isnan(value._number);
        case Avm1ValueKind::String: return StringToBoolean(value, swfVersion);
        case Avm1ValueKind::Object: return true;
    }
    return false;
}

bool Avm1Value::StringToBoolean(const Avm1Value& value, int32_t swfVersion) {
    if (swfVersion >= 7) return StringLength(value) != 0;
    const std::u16string& text = AsString(value);
    const double number = ParseNumber(text, swfVersion);
    return number != 0.0 && !std::isnan(number);
}

// ---- numbers ----

double Avm1Value::ScaleByPowerOfTen(double x, int32_t n) noexcept {
    if (n >= 1) {
        double p = 10;
        uint32_t k = static_cast<uint32_t>(n);
        for (;;) {
            if (k & 1) x *= p;
            if (k < 2) break;
            k /= 2;
            p *= p;
        }
        return x;
    }
    if (n == 0) return x;
    uint32_t k = n == std::numeric_limits<int32_t>::min() ? 0x80000000u : static_cast<uint32_t>(-n);
    double p = 10;
    for (;;) {
        if (k & 1) x /= p;
        if (k < 2) break;
        k /= 2;
        p *= p;
    }
    return x;
}

double Avm1Value::ScanDecimal(std::u16string_view text, bool strict) {
    size_t at = 0;
    while (at < text.size() && IsDecimalSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    // Digits are collected as text and converted once, so the value is correctly rounded.
    std::string digits;
    bool any = false;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') digits += char(text[at++]), any = true;
    if (at < text.size() && text[at] == u'.') {
        digits += '.';
        ++at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') digits += char(text[at++]), any = true;
        if (!any && digits == ".") any = true;  // a lone point counts as the number 0
    }
    if (!any) return std::numeric_limits<double>::quiet_NaN();
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        size_t exponent = at + 1;
        std::string part = "e";
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-')) part += char(text[exponent++]);
        size_t start = exponent;
        while (exponent < text.size() && text[exponent] >= u'0' && text[exponent] <= u'9') part += char(text[exponent++]);
        if (exponent > start) {
            digits += part;
            at = exponent;
        } else {
            at = exponent;  // an exponent without digits counts as e0
        }
    }
    if (strict && at != text.size()) return std::numeric_limits<double>::quiet_NaN();
    if (digits == "." || digits.empty()) digits = "0";
    if (digits.front() == '.') digits.insert(digits.begin(), '0');
    const double magnitude = std::strtod(digits.c_str(), nullptr);
    return negative ? -magnitude : magnitude;
}

double Avm1Value::ParseNumber(std::u16string_view text, int32_t swfVersion) {
    if (swfVersion <= 4) {
        const double value = ScanDecimal(text, false);
        return std::isnan(value) ? 0.0 : value;
    }
    if (swfVersion >= 6) {
        const size_t s = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
        if (text.size() > s + 1 && text[s] == u'0' && (text[s + 1] == u'x' || text[s + 1] == u'X'))
            return ParseRadixInteger(text, 2, 16);
        if (text.size() > s && text[s] == u'0') {
            bool octal = true;
            for (size_t i = s + 1; i < text.size() && octal; ++i) octal = text[i] >= u'0' && text[i] <= u'7';
            if (octal) return ParseRadixInteger(text, 0, 8);
        }
    }
    return ScanDecimal(text, true);
}

double Avm1Value::ParseRadixInteger(std::u16string_view text, int32_t start, int32_t radix) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (start < 0 || static_cast<size_t>(start) >= text.size()) return nan;
    size_t at = static_cast<size_t>(start);
    bool negative = false;
    if (text[at] == u'+' || text[at] == u'-') {
        negative = text[at] == u'-';
        if (++at == text.size()) return nan;
    }
    uint32_t accumulator = 0;  // wraps modulo 2^32 like the player's 32-bit integer
    for (; at < text.size(); ++at) {
        const char16_t unit = text[at];
        int32_t digit;
        if (unit >= u'0' && unit <= u'9') digit = unit - u'0';
        else if (unit >= u'a' && unit <= u'z') digit = unit - u'a' + 10;
        else if (unit >= u'A' && unit <= u'Z') digit = unit - u'A' + 10;
        else return nan;
        if (digit >= radix) return nan;
        accumulator = accumulator * static_cast<uint32_t>(radix);
        accumulator = negative ? accumulator - static_cast<uint32_t>(digit) : accumulator + static_cast<uint32_t>(digit);
    }
    return static_cast<double>(static_cast<int32_t>(accumulator));
}

bool Avm1Value::ToArrayIndex(double x, int32_t& index) noexcept {
    if (x >= 0 && x < 2147483647.0 && x == std::trunc(x)) {
        index = static_cast<int32_t>(x);
        return true;
    }
    index = -1;
    return false;
}

double Avm1Value::ToNumber(const Avm1Value& value, Avm1Context* context) {
    switch (value._kind) {
        case Avm1ValueKind::Undefined:
        case Avm1ValueKind::Null:
            return context && VersionOf(context) < 7 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
        case Avm1ValueKind::Boolean:
        case Avm1ValueKind::Number: return value._number;
        case Avm1ValueKind::String: return ParseNumber(AsString(value), VersionOf(context));
        case Avm1ValueKind::Object: {
            Avm1Object* object = value.AsObject();
            if (!object) return std::numeric_limits<double>::quiet_NaN();
            const Avm1Value primitive = object->ValueOf(context);
            if (primitive.IsBoolean() || primitive.IsNumber()) return primitive._number;
            if (primitive._kind == Avm1ValueKind::Object)
                return context && VersionOf(context) < 5 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
            return ToNumber(primitive, context);
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

int32_t Avm1Value::DoubleToInt32(double number) noexcept {
    if (!std::isfinite(number)) return 0;
    double truncated = std::trunc(number);
    double reduced = std::fmod(truncated, 4294967296.0);
    if (reduced < 0) reduced += 4294967296.0;
    if (reduced >= 2147483648.0) reduced -= 4294967296.0;
    return static_cast<int32_t>(reduced);
}

int32_t Avm1Value::ToInt32(const Avm1Value& value, Avm1Context* context) {
    const double number = value.IsBoolean() || value.IsNumber() ? value._number : ToNumber(value, context);
    return DoubleToInt32(number);
}

std::u16string Avm1Value::NumberToString(double x) {
    if (std::isnan(x)) return u"NaN";
    if (std::isinf(x)) return x > 0 ? u"Infinity" : u"-Infinity";
    if (x == 0) return u"0";
    if (x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x)) {
        const int64_t integer = static_cast<int64_t>(x);
        if (integer >= 0 && integer <= 4095) return IndexNameString(static_cast<int32_t>(integer))->Text();
        std::string text = std::to_string(integer);
        return std::u16string(text.begin(), text.end());
    }
    std::u16string buffer;
    buffer.reserve(25);
    double m = x;
    if (x < 0) {
        buffer += u'-';
        m = -x;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(m);
    int32_t field = static_cast<int32_t>((bits >> 52) & 0x7FF);
    int32_t e2 = field - 1023;
    if (field == 0) {
        const uint64_t scaledBits = std::bit_cast<uint64_t>(m * 18014398509481980.0);
        e2 = static_cast<int32_t>((scaledBits >> 52) & 0x7FF) - 1077;
    }
    int32_t e = static_cast<int32_t>(std::round(e2 * 0.301029995663981));
    double d = ScaleByPowerOfTen(m, -e);
    if (std::trunc(d) == 0) {
        e -= 1;
        d = ScaleByPowerOfTen(m, -e);
    }
    if (std::trunc(d) >= 10) {
        e += 1;
        d = ScaleByPowerOfTen(m, -e);
    }
    auto nextDigit = [&d]() {
        int digit = static_cast<int>(std::trunc(d));
        if (digit < 0) digit = 0;
        if (digit > 9) digit = 9;
        d = (d - digit) * 10;
        return char16_t(u'0' + digit);
    };
    if (e >= 15) {
        buffer += nextDigit();
        buffer += u'.';
        for (int i = 0; i < 14; ++i) buffer += nextDigit();
    } else if (e >= 0) {
        buffer += u'0';
        for (int i = 0; i < e + 1; ++i) buffer += nextDigit();
        buffer += u'.';
        for (int i = 0; i < 14 - e; ++i) buffer += nextDigit();
        e = 0;
    } else if (e >= -5) {
        buffer += u"00.";
        for (int i = 0; i < -e - 1; ++i) buffer += u'0';
        for (int i = 0; i < 15; ++i) buffer += nextDigit();
        e = 0;
    } else {
        buffer += u'0';
        const char16_t first = nextDigit();
        if (first != u'0') buffer += first;
        buffer += u'.';
        for (int i = 0; i < 14; ++i) buffer += nextDigit();
    }
    if (nextDigit() >= u'5') {
        for (size_t i = buffer.size(); i-- > 0;) {
            const char16_t c = buffer[i];
            if (c == u'9') {
                buffer[i] = u'0';
                continue;
            }
            if (c >= u'0' && c <= u'8') {
                buffer[i] = char16_t(c + 1);
                break;
            }
        }
    }
    while (!buffer.empty() && buffer.back() == u'0') buffer.pop_back();
    if (!buffer.empty() && buffer.back() == u'.') buffer.pop_back();
    if (e != 0) {
        const size_t signLength = x < 0 ? 1 : 0;
        std::u16string body = buffer.substr(signLength);
        size_t zeros = 0;
        while (zeros < body.size() && body[zeros] == u'0') ++zeros;
        body.erase(0, zeros);
        if (body.empty()) {
            body = u"1";
            e += 1;
        } else {
            bool restZero = true;
            for (size_t i = 1; i < body.size(); ++i)
                if (body[i] != u'0') restZero = false;
            if (restZero) {
                e += static_cast<int32_t>(body.size()) - 1;
                body.resize(1);
            }
        }
        body += u'e';
        body += e < 0 ? u'-' : u'+';
        const std::string exponent = std::to_string(e < 0 ? -static_cast<int64_t>(e) : e);
        body.append(exponent.begin(), exponent.end());
        buffer = buffer.substr(0, signLength) + body;
    }
    const size_t k = x < 0 ? 1 : 0;
    if (buffer.size() > k && buffer[k] == u'0' && (buffer.size() == k + 1 || buffer[k + 1] != u'.')) buffer.erase(k, 1);
    return buffer;
}

// ---- text ----

std::u16string Avm1Value::ConvertToString(const Avm1Value& value, Avm1Context* context) {
    switch (value._kind) {
        case Avm1ValueKind::Undefined: return VersionOf(context) >= 7 ? u"undefined" : u"";
        case Avm1ValueKind::Null: return u"null";
        case Avm1ValueKind::Boolean:
            if (VersionOf(context) < 5) return value._number != 0.0 ? u"1" : u"0";
            return value._number != 0.0 ? u"true" : u"false";
        case Avm1ValueKind::Number: return NumberToString(value._number);
        case Avm1ValueKind::String: return AsString(value);
        case Avm1ValueKind::Object: {
            Avm1Object* object = value.AsObject();
            return object ? object->ToString(context) : u"null";
        }
    }
    return {};
}

std::u16string Avm1Value::ToString(const Avm1Value& value, Avm1Context* context) {
    if (value._kind == Avm1ValueKind::String) return AsString(value);
    return ConvertToString(value, context);
}

// ---- names, kinds, equality ----

GcString* Avm1Value::IndexNameString(int32_t index) {
    static std::array<GcString*, 4096> names{};
    GcString*& name = names[static_cast<size_t>(index)];
    if (!name) {
        const std::string digits = std::to_string(index);
        name = GcString::CreatePinned(std::u16string(digits.begin(), digits.end()));
    }
    return name;
}

std::u16string Avm1Value::IndexToName(int32_t index) {
    if (index >= 0 && index <= 4095) return IndexNameString(index)->Text();
    const std::string digits = std::to_string(index);
    return std::u16string(digits.begin(), digits.end());
}

Avm1Value Avm1Value::QuietNaNCopy(const Avm1Value& value) noexcept {
    if (value._kind != Avm1ValueKind::Number || !std::isnan(value._number)) return value;
    Avm1Value copy = value;
    copy._number = std::bit_cast<double>(std::bit_cast<uint64_t>(value._number) | (uint64_t(1) << 51));
    return copy;
}

std::u16string Avm1Value::TypeOf(const Avm1Value& value) {
    switch (value._kind) {
        case Avm1ValueKind::Undefined: return u"undefined";
        case Avm1ValueKind::Null: return u"null";
        case Avm1ValueKind::Boolean: return u"boolean";
        case Avm1ValueKind::Number: return u"number";
        case Avm1ValueKind::String: return u"string";
        case Avm1ValueKind::Object: {
            Avm1Object* object = value.AsObject();
            if (!object) return u"object";
            if (typeid(*object) == typeid(Avm1Function)) return u"function";
            if (object->IsPathReference()) return u"movieclip";
            return u"object";
        }
    }
    return u"undefined";
}

namespace {

bool SameNumbers(double a, double b) noexcept {
    if (std::isnan(a) && std::isnan(b)) return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    return a == b;
}

bool IsClipObject(const Avm1Value& value) noexcept {
    Avm1Object* object = value.AsObject();
    return object && object->IsPathReference();
}

// The valueOf of an object operand; undefined for an object value without a reference.
Avm1Value ValueOfOperand(const Avm1Value& value, Avm1Context* context) {
    Avm1Object* object = value.AsObject();
    return object ? object->ValueOf(context) : Avm1Value::Undefined();
}

bool LooseCompare(const Avm1Value& a, const Avm1Value& b, Avm1Context* context, int32_t depth) {
    // valueOf answering objects can only recurse a few times before the rows settle; the
    // bound keeps a hostile chain of valueOf results finite.
    if (depth > 64) return false;
    const Avm1ValueKind ka = a.Kind();
    const Avm1ValueKind kb = b.Kind();
    if (a.IsUndefinedOrNull() && b.IsUndefinedOrNull()) return true;
    if (ka == Avm1ValueKind::Object && kb == Avm1ValueKind::Object) {
        if (a.GetReference() == b.GetReference()) return true;
        const bool clipA = IsClipObject(a), clipB = IsClipObject(b);
        if (clipA && clipB) return a.AsObject()->ToString(context) == b.AsObject()->ToString(context);
        if (clipA) {
            const Avm1Value vb = ValueOfOperand(b, context);
            if (vb.Kind() == Avm1ValueKind::Object && !IsClipObject(vb)) return false;
            return LooseCompare(a, vb, context, depth + 1);
        }
        if (clipB) {
            const Avm1Value va = ValueOfOperand(a, context);
            if (va.Kind() == Avm1ValueKind::Object && !IsClipObject(va)) return false;
            return LooseCompare(va, b, context, depth + 1);
        }
        return false;
    }
    if (ka == Avm1ValueKind::Boolean && kb == Avm1ValueKind::Boolean) return a.GetNumber() == b.GetNumber();
    if (ka == Avm1ValueKind::Number && kb == Avm1ValueKind::Number) return SameNumbers(a.GetNumber(), b.GetNumber());
    if (ka == Avm1ValueKind::String && kb == Avm1ValueKind::String)
        return Avm1Value::AsString(a) == Avm1Value::AsString(b);
    if (ka == Avm1ValueKind::Boolean) return LooseCompare(Avm1Value::FromNumber(a.GetNumber()), b, context, depth + 1);
    if (kb == Avm1ValueKind::Boolean) return LooseCompare(a, Avm1Value::FromNumber(b.GetNumber()), context, depth + 1);
    if (ka == Avm1ValueKind::Number && kb == Avm1ValueKind::String)
        return a.GetNumber() == Avm1Value::ToNumber(b, context);
    if (ka == Avm1ValueKind::String && kb == Avm1ValueKind::Number)
        return Avm1Value::ToNumber(a, context) == b.GetNumber();
    if (ka == Avm1ValueKind::Object) {
        const Avm1Value va = ValueOfOperand(a, context);
        if (va.Kind() == Avm1ValueKind::Object) return false;
        return LooseCompare(va, b, context, depth + 1);
    }
    if (kb == Avm1ValueKind::Object) {
        const Avm1Value vb = ValueOfOperand(b, context);
        if (vb.Kind() == Avm1ValueKind::Object) return false;
        return LooseCompare(a, vb, context, depth + 1);
    }
    return false;
}

}  // namespace

bool Avm1Value::LooseEquals(const Avm1Value& a, const Avm1Value& b, Avm1Context* context) {
    if (context && VersionOf(context) <= 5) {
        // b's valueOf runs before a's.
        const Avm1Value vb = b.Kind() == Avm1ValueKind::Object ? ValueOfOperand(b, context) : b;
        const Avm1Value va = a.Kind() == Avm1ValueKind::Object ? ValueOfOperand(a, context) : a;
        return LooseCompare(va, vb, context, 0);
    }
    return LooseCompare(a, b, context, 0);
}

bool Avm1Value::StrictEquals(const Avm1Value& a, const Avm1Value& b) noexcept {
    if (a._kind != b._kind) return false;
    switch (a._kind) {
        case Avm1ValueKind::Undefined:
        case Avm1ValueKind::Null: return true;
        case Avm1ValueKind::Boolean: return a._number == b._number;
        case Avm1ValueKind::Number: return SameNumbers(a._number, b._number);
        case Avm1ValueKind::String: return AsString(a) == AsString(b);
        case Avm1ValueKind::Object: return a._reference == b._reference;
    }
    return false;
}

// ---- concatenation ----

namespace {

constexpr int64_t RopeThreshold = 1024;
constexpr int64_t MaxStringLength = 2147483647;

// The payload of a string value, the shared empty string for a null reference.
GcObject* PayloadOf(const Avm1Value& value) {
    return value.GetReference() ? value.GetReference() : GcString::Empty();
}

}  // namespace

Avm1Value Avm1Value::Concat(const Avm1Value& left, const Avm1Value& right) {
    const int64_t l = StringLength(left);
    const int64_t r = StringLength(right);
    const int64_t total = l + r;
    if (total < RopeThreshold || total > MaxStringLength) {
        std::u16string text;
        text.reserve(static_cast<size_t>(total));
        text += Avm2Rope::TextOf(left.GetReference(), left._isRope);
        text += Avm2Rope::TextOf(right.GetReference(), right._isRope);
        return FromString(std::move(text));
    }
    return FromRope(Avm2Rope::Create(PayloadOf(left), left._isRope, PayloadOf(right), right._isRope,
                                     static_cast<int32_t>(total)));
}

Avm1Value Avm1Value::ConcatText(const Avm1Value& value, std::u16string_view text, bool prepend) {
    const int64_t l = StringLength(value);
    const int64_t t = static_cast<int64_t>(text.size());
    if (l + t < RopeThreshold || l + t > MaxStringLength) {
        std::u16string joined;
        joined.reserve(static_cast<size_t>(l + t));
        if (prepend) joined += text;
        joined += AsString(value);
        if (!prepend) joined += text;
        return FromString(std::move(joined));
    }
    const Avm1Value part = text.empty() ? EmptyString() : FromGcString(GcString::FromView(text.data(), text.size()));
    return prepend ? Concat(part, value) : Concat(value, part);
}

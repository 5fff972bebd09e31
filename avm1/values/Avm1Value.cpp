#include "avm1/values/Avm1Value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Object.h"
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
    return _kind == Avm1ValueKind::String ? static_cast<GcString*>(_reference) : nullptr;
}

const std::u16string& Avm1Value::AsString(const Avm1Value& value) noexcept {
    if (value._kind != Avm1ValueKind::String || !value._reference) return EmptyText();
    return static_cast<GcString*>(value._reference)->Text();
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
    const std::u16string& text = AsString(value);
    if (swfVersion >= 7) return !text.empty();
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
    return ScanDecimal(text, true);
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

// Number, Boolean and Math, and the exact power that Math.pow of older players computes.

#include <bit>
#include <cmath>
#include <limits>
#include <mutex>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"

namespace Avm1Builtins {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// A boolean or number gives its number field directly; anything else converts.
double NumberOf(const Avm1Value& value, Avm1Context* context) {
    return value.IsNumber() || value.IsBoolean() ? value.GetNumber() : Avm1Value::ToNumber(value, context);
}

// The receiver, or the primitive a wrapper object holds.
Avm1Value PrimitiveOf(const Avm1Value& self) {
    if (Avm1Object* object = self.AsObject()) {
        Avm1Value primitive;
        if (object->TryGetPrimitiveValue(primitive)) return primitive;
    }
    return self;
}

Avm1Object* EnsurePrototype(Avm1Context* context, Avm1Object* existing) {
    if (existing) return existing;
    Avm1Object* prototype = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) prototype->SetPrototype(objectPrototype);
    return prototype;
}

// The class function with its instance maker, super initializer, prototype link and
// global member.
Avm1Function* DefinePrimitiveClass(Avm1Context* context, const std::u16string& name, Avm1Object* prototype,
                                   Avm1CoreNative call, Avm1CoreNative conversion, Avm1CoreNative construct) {
    Avm1Function* function = CreateNativeFunction(context, name, std::move(call));
    function->nativeNewBody = std::move(construct);
    function->nativeConstructorBody = SuperPrimitive(std::move(conversion));
    function->nativePrototype = prototype;
    function->retained.push_back(prototype);
    function->SetOwnMember(u"prototype", Avm1Value::FromObject(prototype), context);
    prototype->SetOwnMember(u"constructor", Avm1Value::FromObject(function), context);
    prototype->MarkDontEnum(u"constructor", context);
    context->GetGlobalObject()->SetOwnMember(name, Avm1Value::FromObject(function), context);
    return function;
}

// ---- exact power ----

// Shifts act on the magnitude: the sign stays.
BigInteger ShiftMagnitudeRight(const BigInteger& value, int32_t count) {
    if (value.Sign() >= 0) return value >> count;
    return -(BigInteger::Abs(value) >> count);
}

const BigInteger& TwoTo192() {
    static const BigInteger value = BigInteger(1) << 192;
    return value;
}

// ---- Math ----

enum MathIndex : int32_t {
    Abs, Min, Max, Sin, Cos, Atan2, Tan, Exp, Log, Sqrt, Round, Random, Floor, Ceil, Atan, Asin, Acos, Pow, MathCount
};

constexpr const char16_t* MathNames[MathCount] = {u"abs",   u"min",   u"max",  u"sin",    u"cos",   u"atan2",
                                                  u"tan",   u"exp",   u"log",  u"sqrt",   u"round", u"random",
                                                  u"floor", u"ceil",  u"atan", u"asin",   u"acos",  u"pow"};

double MathPow(Avm1Context* context, double a, double b) {
    const int32_t player = context->playerVersion;
    if (player > 10) return std::pow(a, b);
    if (player < 10 && std::isinf(a) && b != 0) return NaN;
    if (std::isnan(b)) return NaN;
    return ExactPow(a, b);
}

double MathBody(int32_t index, Avm1Context* context, const Avm1Arguments& arguments) {
    // Both arguments convert before anything else, whatever the function.
    const double a = arguments.size() > 0 ? NumberOf(arguments[0], context) : NaN;
    const double b = arguments.size() > 1 ? NumberOf(arguments[1], context) : NaN;
    switch (index) {
        case Abs: return std::fabs(a);
        case Min:
            if (arguments.empty()) return Infinity;
            if (std::isnan(a) || std::isnan(b)) return NaN;
            if (b > a) return a;
            if (a != b) return b;
            return std::signbit(a) ? a : b;
        case Max:
            if (arguments.empty()) return -Infinity;
            if (std::isnan(a) || std::isnan(b)) return NaN;
            if (a > b) return a;
            if (a != b) return b;
            return std::signbit(a) ? b : a;
        case Sin: return std::sin(a);
        case Cos: return std::cos(a);
        case Atan2: return std::atan2(a, b);
        case Tan: return std::tan(a);
        case Exp: return std::exp(a);
        case Log: return std::log(a);
        case Sqrt: return a < 0 ? NaN : std::sqrt(a);
        case Round: return std::floor(a + 0.5);
        case Random: return static_cast<double>(context->flashRandom.Next()) * 0x1p-31;
        case Floor: return std::floor(a);
        case Ceil: return std::ceil(a);
        case Atan: return std::atan(a);
        case Asin: {
            const double rest = 1 - a * a;
            return rest < 0 ? NaN : std::atan2(a, std::sqrt(rest));
        }
        case Acos: return std::acos(a);
        case Pow: return MathPow(context, a, b);
        default: return NaN;
    }
}

}  // namespace

// ---- exact power ----

const BigInteger& Ln2Fixed() {
    // The sum of 1 / (i 2^i) is ln 2; 16 guard bits absorb the truncation of every quotient.
    static const BigInteger value = [] {
        const BigInteger p = TwoTo192() << 16;
        BigInteger sum;
        for (int32_t i = 1; i <= 231; ++i) sum = sum + p / (BigInteger(i) << i);
        return sum >> 16;
    }();
    return value;
}

double FixedToDouble(const BigInteger& value) {
    if (value.IsZero()) return 0;
    const BigInteger magnitude = BigInteger::Abs(value);
    const auto bits = static_cast<int32_t>(magnitude.BitLength());
    uint64_t q = 0;
    if (bits > 53) {
        const int32_t cut = bits - 53;
        BigInteger kept = magnitude >> cut;
        const BigInteger rest = magnitude - (kept << cut);
        const BigInteger half = BigInteger(1) << (cut - 1);
        q = kept.ToUInt64();
        const int32_t order = BigInteger::CompareTo(rest, half);
        if (order > 0 || (order == 0 && (q & 1) != 0)) ++q;
    } else {
        q = (magnitude << (53 - bits)).ToUInt64();
    }
    const double result = static_cast<double>(q) * std::pow(2.0, bits - 245);
    return value.Sign() < 0 ? -result : result;
}

double Exp2MinusOne(double x) {
    if (x == 0) return 0;
    const auto bits = std::bit_cast<uint64_t>(x);
    int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & 0xFFFFFFFFFFFFFull;
    if (exponent == 0)
        exponent = 1;
    else
        mantissa |= 1ull << 52;
    BigInteger fixed = BigInteger::FromUInt64(mantissa);
    fixed = exponent < 883 ? fixed >> (883 - exponent) : fixed << (exponent - 883);
    if (x < 0) fixed = -fixed;
    const BigInteger y = ShiftMagnitudeRight(fixed * Ln2Fixed(), 192);
    BigInteger term = y;
    BigInteger sum = y;
    for (int32_t i = 2; !term.IsZero() && i < 400; ++i) {
        term = ShiftMagnitudeRight(term * y, 192) / BigInteger(i);
        sum = sum + term;
    }
    return FixedToDouble(sum);
}

double ExactPow(double a, double b) {
    if (std::isfinite(a) && std::isfinite(b) && a > 0 && b != std::floor(b)) {
        const double g = (std::log(a) / std::log(2.0)) * b;
        if (!std::isnan(g) && std::fabs(g) <= 1000) {
            const double k = std::floor(g);
            const double f = g - k;
            return std::pow(2.0, k) * (Exp2MinusOne(f) + 1);
        }
    }
    return std::pow(a, b);
}

// ---- Number ----

std::u16string IntegerToRadixText(double number, int32_t radix) {
    // Out of range (NaN and the infinities too) writes as -2147483648 would.
    int64_t value = number >= -2147483648.0 && number <= 2147483647.0 ? static_cast<int64_t>(number) : -2147483648LL;
    if (value == 0) return u"0";
    const bool negative = value < 0;
    uint64_t magnitude = static_cast<uint64_t>(negative ? -value : value);
    std::u16string digits;
    while (magnitude != 0) {
        const auto digit = static_cast<int32_t>(magnitude % static_cast<uint64_t>(radix));
        digits.insert(digits.begin(), static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10));
        magnitude /= static_cast<uint64_t>(radix);
    }
    return negative ? u"-" + digits : digits;
}

void InstallNumber(Avm1Context* context) {
    Avm1Object* prototype = EnsurePrototype(context, context->GetNumberPrototype());
    context->SetNumberPrototype(prototype);
    AddMethod(
        prototype, u"toString",
        [](Avm1Context* ctx, const Avm1Value& self, const Avm1Arguments& arguments) {
            const Avm1Value number = PrimitiveOf(self);
            if (!number.IsNumber()) return Avm1Value::Undefined();
            int32_t radix = 10;
            if (!arguments.empty()) {
                const double r = NumberOf(arguments[0], ctx);
                if (!std::isnan(r) && r < 2147483647.0 && r > -2147483648.0) {
                    const auto truncated = static_cast<int32_t>(r);
                    if (truncated >= 2 && truncated <= 36) radix = truncated;
                }
            }
            if (radix == 10) return Avm1Value::FromString(Avm1Value::NumberToString(number.GetNumber()));
            return Avm1Value::FromString(IntegerToRadixText(number.GetNumber(), radix));
        },
        context, 0);
    AddMethod(
        prototype, u"valueOf",
        [](Avm1Context*, const Avm1Value& self, const Avm1Arguments&) {
            const Avm1Value number = PrimitiveOf(self);
            return number.IsNumber() ? number : Avm1Value::Undefined();
        },
        context, 0);
    auto convert = [](Avm1Context* ctx, const Avm1Value&, const Avm1Arguments& arguments) {
        return Avm1Value::FromNumber(arguments.empty() ? 0.0 : NumberOf(arguments[0], ctx));
    };
    Avm1Function* numberClass = DefinePrimitiveClass(
        context, u"Number", prototype, convert, convert, [convert](Avm1Context* ctx, const Avm1Value& self, const Avm1Arguments& arguments) {
            return Avm1Value::FromObject(CreatePrimitiveWrapper(convert(ctx, self, arguments), ctx->GetNumberPrototype()));
        });
    // Number.NaN has one exact bit pattern: it is strictly equal to itself only.
    const std::pair<const char16_t*, double> constants[] = {
        {u"MAX_VALUE", std::numeric_limits<double>::max()},
        {u"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
        {u"NaN", std::bit_cast<double>(0x7FF0000000000001ull)},
        {u"POSITIVE_INFINITY", Infinity},
        {u"NEGATIVE_INFINITY", -Infinity}};
    for (const auto& [name, value] : constants) numberClass->SetOwnMember(name, Avm1Value::FromNumber(value), context);
}

void InstallBoolean(Avm1Context* context) {
    Avm1Object* prototype = EnsurePrototype(context, context->GetBooleanPrototype());
    context->SetBooleanPrototype(prototype);
    AddMethod(
        prototype, u"toString",
        [](Avm1Context*, const Avm1Value& self, const Avm1Arguments&) {
            const Avm1Value flag = PrimitiveOf(self);
            if (!flag.IsBoolean()) return Avm1Value::Undefined();
            const double number = flag.GetNumber();
            // "true" and "false" in every version, unlike the conversion of older movies.
            return Avm1Value::FromString(number != 0 && !std::isnan(number) ? u"true" : u"false");
        },
        context, 0);
    AddMethod(
        prototype, u"valueOf",
        [](Avm1Context*, const Avm1Value& self, const Avm1Arguments&) {
            const Avm1Value flag = PrimitiveOf(self);
            return flag.IsBoolean() ? flag : Avm1Value::Undefined();
        },
        context, 0);
    auto convert = [](Avm1Context* ctx, const Avm1Value&, const Avm1Arguments& arguments) {
        return Avm1Value::FromBoolean(!arguments.empty() && Avm1Value::ToBoolean(arguments[0], ctx->GetSwfVersion()));
    };
    DefinePrimitiveClass(
        context, u"Boolean", prototype,
        [convert](Avm1Context* ctx, const Avm1Value& self, const Avm1Arguments& arguments) {
            return arguments.empty() ? Avm1Value::Undefined() : convert(ctx, self, arguments);
        },
        convert,
        [convert](Avm1Context* ctx, const Avm1Value& self, const Avm1Arguments& arguments) {
            return Avm1Value::FromObject(CreatePrimitiveWrapper(convert(ctx, self, arguments), ctx->GetBooleanPrototype()));
        });
}

void InstallMath(Avm1Context* context) {
    Avm1Object* math = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) math->SetPrototype(objectPrototype);
    const std::pair<const char16_t*, double> constants[] = {
        {u"PI", 3.141592653589793},     {u"E", 2.718281828459045},       {u"LN2", 0.6931471805599453},
        {u"LN10", 2.302585092994046},   {u"LOG2E", 1.4426950408889634},  {u"LOG10E", 0.4342944819032518},
        {u"SQRT2", 1.4142135623730951}, {u"SQRT1_2", 0.7071067811865476}};
    for (const auto& [name, value] : constants) math->SetOwnMember(name, Avm1Value::FromNumber(value), context);
    for (const auto& [name, value] : constants) math->MarkDontEnum(name, context);
    for (int32_t index = 0; index < MathCount; ++index) {
        Avm1Function* function = CreateNativeFunction(
            context, MathNames[index], [index](Avm1Context* ctx, const Avm1Value&, const Avm1Arguments& arguments) {
                return Avm1Value::FromNumber(MathBody(index, ctx, arguments));
            });
        math->SetOwnMember(MathNames[index], Avm1Value::FromObject(function), context);
        math->MarkDontEnum(MathNames[index], context);
    }
    math->SetMemberAttributes(u"__proto__", Avm1Object::ReadOnly, 0, context);
    context->GetGlobalObject()->SetOwnMember(u"Math", Avm1Value::FromObject(math), context);
}

}  // namespace Avm1Builtins

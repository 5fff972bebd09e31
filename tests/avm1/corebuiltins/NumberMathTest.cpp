// Number, Boolean and Math: radix text, wrappers and conversions by SWF version, the Math
// functions on NaN, infinities and signed zeros, and the exact power of older players.

#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

#include <bit>

namespace Avm1CoreBuiltinsTest {
namespace {

Avm1Value MathCall(Avm1Context* context, const char16_t* name, const Arguments& arguments) {
    return Call(context, u"Math", name, U(), arguments);
}

// Numbers as text, with the sign of zero shown.
std::string ShowNumber(const Avm1Value& value) {
    if (value.IsNumber() && value.GetNumber() == 0) return std::signbit(value.GetNumber()) ? "-0" : "0";
    return Show(value);
}

}  // namespace

TEST(Avm1NumberClass, ToStringWritesRadixDigitsOfTheTruncatedInteger) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    struct Case {
        double number;
        Arguments radix;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {255, {N(16)}, "ff"},
        {-255, {N(2)}, "-11111111"},
        {5.9, {N(16)}, "5"},
        {0.5, {N(16)}, "0"},
        {255, {N(1)}, "255"},
        {255, {N(37)}, "255"},
        {255, {N(16.9)}, "ff"},
        {35, {N(36)}, "z"},
        {255, {S(u"8")}, "377"},
        {255, {N(NAN)}, "255"},
        {255, {N(2147483647)}, "255"},
        {255, {N(-2147483648.0)}, "255"},
        {NAN, {N(16)}, "-80000000"},
        {INFINITY, {N(16)}, "-80000000"},
        {3000000000.0, {N(16)}, "-80000000"},
        {-2147483648.0, {N(2)}, "-10000000000000000000000000000000"},
        {NAN, {}, "NaN"},
        {INFINITY, {N(10)}, "Infinity"},
        {3000000000.0, {}, "3000000000"},
        {0.1, {}, "0.1"},
        {1e21, {}, "1e+21"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(Show(N(row.number)) + " radix " + (row.radix.empty() ? "none" : Show(row.radix[0])));
        EXPECT_EQ(Show(Call(ctx, u"Number.prototype", u"toString", N(row.number), row.radix)), row.expected);
    }
    Avm1Object* wrapper = Avm1Builtins::CreatePrimitiveWrapper(N(255), ctx->GetNumberPrototype());
    EXPECT_EQ(Show(Call(ctx, u"Number.prototype", u"toString", O(wrapper), {N(16)})), "ff");
    EXPECT_EQ(Show(Call(ctx, u"Number.prototype", u"valueOf", O(wrapper))), "255");
    Avm1Object* flag = Avm1Builtins::CreatePrimitiveWrapper(B(true), ctx->GetBooleanPrototype());
    for (const Avm1Value& other : {S(u"5"), O(flag), B(true), U()}) {
        EXPECT_EQ(Show(Call(ctx, u"Number.prototype", u"toString", other)), "undefined");
        EXPECT_EQ(Show(Call(ctx, u"Number.prototype", u"valueOf", other)), "undefined");
    }
}

TEST(Avm1NumberClass, ConversionsWrappersAndConstants) {
    GcRoot<Avm1Context> swf6 = MakeContext(6);
    GcRoot<Avm1Context> swf7 = MakeContext(7);
    for (Avm1Context* ctx : {swf6.Get(), swf7.Get()}) {
        auto* numberClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"Number"));
        ASSERT_NE(numberClass, nullptr);
        EXPECT_EQ(Show(numberClass->InvokeAsScriptFrame(ctx, U(), {})), "0");
        EXPECT_EQ(Show(numberClass->InvokeAsScriptFrame(ctx, U(), {B(true)})), "1");
        EXPECT_EQ(Show(numberClass->InvokeAsScriptFrame(ctx, U(), {S(u"12")})), "12");
        const Avm1Value made = numberClass->Construct(ctx, {N(5)});
        ASSERT_TRUE(made.IsObject());
        EXPECT_EQ(made.AsObject()->GetPrototype(), ctx->GetNumberPrototype());
        EXPECT_FALSE(made.AsObject()->HasOwnMember(u"length", ctx));
        Avm1Value primitive;
        EXPECT_TRUE(made.AsObject()->TryGetPrimitiveValue(primitive));
        EXPECT_EQ(Show(primitive), "5");
        const Avm1Value nan = numberClass->GetMember(u"NaN", ctx);
        EXPECT_EQ(std::bit_cast<uint64_t>(nan.GetNumber()), 0x7FF0000000000001ull);
        EXPECT_TRUE(Avm1Value::StrictEquals(nan, numberClass->GetMember(u"NaN", ctx)));
        EXPECT_FALSE(Avm1Value::StrictEquals(nan, N(std::numeric_limits<double>::quiet_NaN())));
        EXPECT_EQ(numberClass->GetMember(u"MIN_VALUE", ctx).GetNumber(), std::numeric_limits<double>::denorm_min());
        EXPECT_EQ(numberClass->GetMember(u"MAX_VALUE", ctx).GetNumber(), std::numeric_limits<double>::max());
        EXPECT_EQ(numberClass->GetMember(u"NEGATIVE_INFINITY", ctx).GetNumber(), -INFINITY);
        Avm1Object* subclass = Avm1Object::Create();
        EXPECT_EQ(Show(numberClass->nativeConstructorBody(ctx, O(subclass), {S(u"7")})), "7");
        EXPECT_EQ(Show(Call(ctx, u"Number.prototype", u"valueOf", O(subclass))), "7");
    }
    auto undefinedNumber = [](Avm1Context* ctx) {
        return Show(dynamic_cast<Avm1Function*>(Lookup(ctx, u"Number"))->InvokeAsScriptFrame(ctx, U(), {U()}));
    };
    EXPECT_EQ(undefinedNumber(swf6.Get()), "0");
    EXPECT_EQ(undefinedNumber(swf7.Get()), "NaN");
}

TEST(Avm1BooleanClass, CallsWrappersAndText) {
    GcRoot<Avm1Context> swf6 = MakeContext(6);
    GcRoot<Avm1Context> swf7 = MakeContext(7);
    GcRoot<Avm1Context> swf4 = MakeContext(4);
    auto booleanOf = [](Avm1Context* ctx, const Arguments& arguments) {
        return Show(dynamic_cast<Avm1Function*>(Lookup(ctx, u"Boolean"))->InvokeAsScriptFrame(ctx, U(), arguments));
    };
    EXPECT_EQ(booleanOf(swf7.Get(), {}), "undefined");
    EXPECT_EQ(booleanOf(swf7.Get(), {S(u"0")}), "true");
    EXPECT_EQ(booleanOf(swf6.Get(), {S(u"0")}), "false");
    EXPECT_EQ(booleanOf(swf7.Get(), {O(Avm1Object::Create())}), "true");
    EXPECT_EQ(booleanOf(swf7.Get(), {N(NAN)}), "false");
    Avm1Context* ctx = swf7.Get();
    auto* booleanClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"Boolean"));
    const Avm1Value made = booleanClass->Construct(ctx, {});
    ASSERT_TRUE(made.IsObject());
    EXPECT_EQ(Show(Call(ctx, u"Boolean.prototype", u"valueOf", made)), "false");
    EXPECT_EQ(Show(Call(ctx, u"Boolean.prototype", u"toString", made)), "false");
    EXPECT_EQ(Show(Call(ctx, u"Boolean.prototype", u"toString", N(1))), "undefined");
    EXPECT_EQ(Show(Call(ctx, u"Boolean.prototype", u"valueOf", S(u"true"))), "undefined");
    EXPECT_EQ(Show(Call(swf4.Get(), u"Boolean.prototype", u"toString", B(true))), "true") << "not 1 before SWF 5";
    Avm1Object* subclass = Avm1Object::Create();
    EXPECT_EQ(Show(booleanClass->nativeConstructorBody(ctx, O(subclass), {})), "false");
}

TEST(Avm1MathFunctions, EdgesOfNaNInfinityAndSignedZero) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    struct Case {
        const char16_t* name;
        Arguments arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {u"min", {}, "Infinity"},       {u"max", {}, "-Infinity"},       {u"min", {N(1)}, "NaN"},
        {u"min", {N(3), N(1), N(0)}, "1"}, {u"min", {N(0), N(-0.0)}, "-0"}, {u"min", {N(-0.0), N(0)}, "-0"},
        {u"max", {N(-0.0), N(0)}, "0"},  {u"max", {N(0), N(-0.0)}, "0"},  {u"max", {N(1), N(NAN)}, "NaN"},
        {u"max", {S(u"2"), B(true)}, "2"}, {u"min", {U(), N(1)}, "NaN"},
        {u"abs", {N(-0.0)}, "0"},        {u"abs", {N(-INFINITY)}, "Infinity"}, {u"abs", {}, "NaN"},
        {u"round", {N(-0.5)}, "0"},      {u"round", {N(2.5)}, "3"},       {u"round", {N(-2.5)}, "-2"},
        {u"round", {N(NAN)}, "NaN"},     {u"round", {N(INFINITY)}, "Infinity"},
        {u"sqrt", {N(-1)}, "NaN"},       {u"sqrt", {N(-0.0)}, "-0"},      {u"sqrt", {N(INFINITY)}, "Infinity"},
        {u"asin", {N(2)}, "NaN"},        {u"asin", {N(1)}, "1.5707963267949"}, {u"asin", {N(-0.0)}, "-0"},
        {u"acos", {N(2)}, "NaN"},        {u"atan", {N(INFINITY)}, "1.5707963267949"},
        {u"atan2", {N(0), N(-1)}, "3.14159265358979"}, {u"atan2", {N(-0.0), N(1)}, "-0"},
        {u"floor", {N(-0.5)}, "-1"},     {u"ceil", {N(-0.5)}, "-0"},      {u"floor", {N(-INFINITY)}, "-Infinity"},
        {u"log", {N(0)}, "-Infinity"},   {u"log", {N(-1)}, "NaN"},        {u"exp", {N(-INFINITY)}, "0"},
        {u"sin", {N(INFINITY)}, "NaN"},  {u"cos", {N(0)}, "1"},           {u"tan", {N(-0.0)}, "-0"},
        {u"pow", {N(1), N(NAN)}, "1"},   {u"pow", {N(NAN), N(0)}, "1"},   {u"pow", {N(INFINITY), N(2)}, "Infinity"},
        {u"pow", {N(2), N(0.5)}, "1.4142135623731"},
    };
    for (const Case& row : cases) {
        std::string arguments;
        for (const Avm1Value& argument : row.arguments) arguments += ShowNumber(argument) + ";";
        EXPECT_EQ(ShowNumber(MathCall(ctx, row.name, row.arguments)), row.expected) << Utf16ToUtf8(row.name) << "(" << arguments << ")";
    }
    for (int i = 0; i < 100; ++i) {
        const double value = MathCall(ctx, u"random", {}).GetNumber();
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 1);
    }
    const std::pair<const char16_t*, double> constants[] = {{u"PI", 3.141592653589793},     {u"E", 2.718281828459045},
                                                            {u"LN2", 0.6931471805599453},   {u"LN10", 2.302585092994046},
                                                            {u"LOG2E", 1.4426950408889634}, {u"LOG10E", 0.4342944819032518},
                                                            {u"SQRT2", 1.4142135623730951}, {u"SQRT1_2", 0.7071067811865476}};
    Avm1Object* math = Lookup(ctx, u"Math");
    for (const auto& [name, value] : constants) EXPECT_EQ(math->GetMember(name, ctx).GetNumber(), value) << Utf16ToUtf8(name);
    EXPECT_FALSE(math->HasOwnMember(u"prototype", ctx));
}

TEST(Avm1MathFunctions, BothArgumentsConvertFirstWhateverTheFunction) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    int32_t conversions = 0;
    Avm1Object* counted = Avm1Object::Create();
    counted->SetOwnMember(u"valueOf", O(NativeFunction([&conversions](Avm1Context*, const Avm1Value&, const Arguments&) {
                              ++conversions;
                              return N(4);
                          })),
                          ctx);
    EXPECT_EQ(Show(MathCall(ctx, u"sqrt", {O(counted)})), "2");
    MathCall(ctx, u"random", {O(counted), O(counted)});
    MathCall(ctx, u"abs", {N(1), O(counted), O(counted)});
    EXPECT_EQ(conversions, 4) << "one for sqrt, two for random, one for abs's second argument";
}

TEST(Avm1MathFunctions, PowFollowsThePlayerVersion) {
    struct Case {
        int32_t player;
        double a, b;
        double expected;
    };
    const std::vector<Case> cases = {
        {32, INFINITY, 2, INFINITY},   {9, INFINITY, 2, NAN},      {9, INFINITY, 0, 1},       {10, INFINITY, 2, INFINITY},
        {32, 1, NAN, 1},               {10, 1, NAN, NAN},          {9, NAN, 0, 1},            {10, 2, 0.5, 1.414213562373095},
        {9, 2, 0.5, 1.414213562373095}, {32, 2, 0.5, std::sqrt(2.0)}, {10, 2, 10, 1024},
    };
    for (const Case& row : cases) {
        GcRoot<Avm1Context> context = MakeContext(8);
        context->playerVersion = row.player;
        const double result = MathCall(context.Get(), u"pow", {N(row.a), N(row.b)}).GetNumber();
        if (std::isnan(row.expected))
            EXPECT_TRUE(std::isnan(result)) << row.player << " " << row.a << "^" << row.b;
        else
            EXPECT_EQ(result, row.expected) << row.player << " " << row.a << "^" << row.b;
    }
}

TEST(Avm1ExactPow, FixedPointPowersRoundOnce) {
    const std::vector<std::tuple<double, double, double>> cases = {
        {2, 0.5, 1.414213562373095},   {10, 0.5, 3.16227766016838},    {100, 0.5, 10.000000000000002},
        {2, -0.5, 0.7071067811865475}, {8, 1.0 / 3.0, 2},              {2, 10, 1024},
        {3, -2, std::pow(3.0, -2.0)},  {0, 0.5, 0},                    {-8, 0.5, std::pow(-8.0, 0.5)},
        {10, 400.5, std::pow(10.0, 400.5)}, {INFINITY, 0.5, INFINITY},
    };
    for (const auto& [a, b, expected] : cases) {
        const double result = Avm1Builtins::ExactPow(a, b);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(result)) << a << "^" << b;
        else
            EXPECT_EQ(result, expected) << a << "^" << b;
    }
    EXPECT_EQ(Avm1Builtins::Exp2MinusOne(0.5), 0.41421356237309503);
    EXPECT_EQ(Avm1Builtins::Exp2MinusOne(-0.0), 0);
    EXPECT_LT(Avm1Builtins::Exp2MinusOne(-0.5), 0);
    EXPECT_EQ(Avm1Builtins::Ln2Fixed().ToString(),
              BigInteger::ParseHex("0b17217f7d1cf79abc9e3b39803f2f6af40f343267298b62d").ToString());
    EXPECT_EQ(Avm1Builtins::FixedToDouble(BigInteger(3) << 191), 1.5);
    EXPECT_EQ(Avm1Builtins::FixedToDouble(-(BigInteger(1) << 192)), -1.0);
    // Ties round to even: 2^54 + 2 in units of 2^-192 keeps 53 bits.
    const BigInteger tie = (BigInteger(1) << 54) + BigInteger(2);
    EXPECT_EQ(Avm1Builtins::FixedToDouble(tie), std::ldexp(std::ldexp(1.0, 54), -192));
}

}  // namespace Avm1CoreBuiltinsTest

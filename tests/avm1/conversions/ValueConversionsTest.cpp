// Value conversions by SWF version: number text, text to number, truth, loose and strict
// equality, integers, names and the joins that become ropes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "avm1/values/Avm1Value.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcString.h"

namespace Avm1ConversionTest {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A context of the version with the builtins installed (valueOf calls need Function).
GcRoot<Avm1Context> ContextOf(int32_t version) {
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(version, nullptr, nullptr));
    Avm1Builtins::InstallAll(context.Get());
    return context;
}

// A plain object whose valueOf answers `result` and counts its calls in `calls`.
Avm1Object* ObjectWithValueOf(Avm1Context* context, Avm1Value result, std::vector<std::string>* calls = nullptr,
                              std::string tag = {}) {
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(context->GetObjectPrototype());
    object->SetOwnMember(u"valueOf", Avm1Value::FromObject(Avm1Builtins::CreateNativeFunction(
                                         context, u"valueOf",
                                         [result, calls, tag](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                                             if (calls) calls->push_back(tag);
                                             return result;
                                         })),
                         context);
    return object;
}

bool SameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(Avm1ValueConversion, NumbersPrintAsThePlayerPrintsThem) {
    const std::vector<std::pair<double, std::u16string>> cases = {
        {0.1, u"0.1"}, {1.0 / 3, u"0.333333333333333"}, {123.456, u"123.456"}, {1e15, u"1e+15"},
        {1e21, u"1e+21"}, {123456789012345678.0, u"1.23456789012346e+17"}, {0.00001, u"0.00001"},
        {0.000001, u"1e-6"}, {-0.001, u"-0.001"}, {-0.0, u"0"}, {2147483647.0, u"2147483647"},
        {2147483648.0, u"2147483648"}, {-2147483649.0, u"-2147483649"}, {999999999999999.9, u"1000000000000000"},
        {9999999999999998.0, u"1e+16"}, {-9999999999999998.0, u"-1e+16"},
        {std::numeric_limits<double>::max(), u"1.79769313486231e+308"}, {5e-324, u"4.94065645841247e-324"},
        {NaN, u"NaN"}, {std::numeric_limits<double>::infinity(), u"Infinity"},
        {-std::numeric_limits<double>::infinity(), u"-Infinity"}, {4095, u"4095"}, {-7, u"-7"}, {1.5e-7, u"1.5e-7"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(Avm1Value::NumberToString(number), text) << number;
}

TEST(Avm1ValueConversion, TextToNumberByVersion) {
    struct Case {
        const char16_t* text;
        int32_t version;
        double number;
    };
    const std::vector<Case> cases = {
        {u"0x1F", 6, 31}, {u"0X1f", 6, 31}, {u"0x-1F", 6, -31}, {u"-0x1F", 6, NaN}, {u"0x", 6, NaN},
        {u"010", 6, 8}, {u"-010", 6, -8}, {u"08", 6, 8}, {u"0.5", 6, 0.5}, {u" 12", 6, 12}, {u"12 ", 6, NaN},
        {u"1e", 6, 1}, {u".", 6, 0}, {u" 0x10", 6, NaN}, {u"0xFFFFFFFF", 6, -1}, {u"0x100000000", 6, 0},
        {u"0x1F", 5, NaN}, {u"010", 5, 10}, {u"12abc", 5, NaN}, {u"12abc", 4, 12}, {u"abc", 4, 0}, {u"", 7, NaN},
    };
    for (const Case& row : cases) {
        const double parsed = Avm1Value::ParseNumber(row.text, row.version);
        EXPECT_TRUE(SameNumber(parsed, row.number)) << "SWF " << row.version << " gives " << parsed;
    }
    const double negativeZero = Avm1Value::ParseNumber(u"-0", 6);
    EXPECT_FALSE(std::signbit(negativeZero)) << "the octal path gives +0";
}

TEST(Avm1ValueConversion, ToNumberToStringAndTruthPerVersion) {
    struct Case {
        int32_t version;
        Avm1Value value;
        double number;
        std::u16string text;
        bool truth;
    };
    const std::vector<Case> cases = {
        {6, Avm1Value::Undefined(), 0, u"", false},
        {7, Avm1Value::Undefined(), NaN, u"undefined", false},
        {6, Avm1Value::Null(), 0, u"null", false},
        {7, Avm1Value::Null(), NaN, u"null", false},
        {4, Avm1Value::FromBoolean(true), 1, u"1", true},
        {5, Avm1Value::FromBoolean(true), 1, u"true", true},
        {5, Avm1Value::FromString(u"0"), 0, u"0", false},
        {7, Avm1Value::FromString(u"0"), 0, u"0", true},
        {6, Avm1Value::FromString(u"0x10"), 16, u"0x10", true},
        {5, Avm1Value::FromString(u"0x10"), NaN, u"0x10", false},
        {6, Avm1Value::FromString(u"abc"), NaN, u"abc", false},
        {7, Avm1Value::FromString(u"abc"), NaN, u"abc", true},
        {6, Avm1Value::EmptyString(), NaN, u"", false},
        {5, Avm1Value::FromNumber(NaN), NaN, u"NaN", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE("SWF " + std::to_string(row.version) + " kind " + std::to_string(int(row.value.Kind())));
        GcRoot<Avm1Context> context = ContextOf(row.version);
        EXPECT_TRUE(SameNumber(Avm1Value::ToNumber(row.value, context.Get()), row.number));
        EXPECT_EQ(Avm1Value::ToString(row.value, context.Get()), row.text);
        EXPECT_EQ(Avm1Value::ToBoolean(row.value, row.version), row.truth);
    }
}

TEST(Avm1ValueConversion, ObjectsConvertThroughValueOf) {
    for (const int32_t version : {4, 5, 7}) {
        GcRoot<Avm1Context> context = ContextOf(version);
        Avm1Object* inner = Avm1Object::Create();
        Avm1Object* object = ObjectWithValueOf(context.Get(), Avm1Value::FromObject(inner));
        const double number = Avm1Value::ToNumber(Avm1Value::FromObject(object), context.Get());
        if (version < 5) {
            EXPECT_EQ(number, 0);
        } else {
            EXPECT_TRUE(std::isnan(number)) << version;
        }
        Avm1Object* seven = ObjectWithValueOf(context.Get(), Avm1Value::FromString(u"7"));
        EXPECT_EQ(Avm1Value::ToNumber(Avm1Value::FromObject(seven), context.Get()), 7);
    }
}

TEST(Avm1ValueConversion, LooseEqualityTable) {
    GcRoot<Avm1Context> context = ContextOf(7);
    Avm1Context* c = context.Get();
    Avm1Object* plain = Avm1Object::Create();
    const Avm1Value undefinedValueOf = Avm1Value::FromObject(ObjectWithValueOf(c, Avm1Value::Undefined()));
    const Avm1Value threeValueOf = Avm1Value::FromObject(ObjectWithValueOf(c, Avm1Value::FromNumber(3)));
    const double otherNaN = std::bit_cast<double>(std::bit_cast<uint64_t>(NaN) | 1);
    struct Case {
        Avm1Value a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {Avm1Value::Null(), Avm1Value::Undefined(), true},
        {Avm1Value::FromString(u"1"), Avm1Value::FromNumber(1), true},
        {Avm1Value::FromBoolean(true), Avm1Value::FromString(u"1"), true},
        {Avm1Value::FromNumber(NaN), Avm1Value::FromNumber(NaN), true},
        {Avm1Value::FromNumber(NaN), Avm1Value::FromNumber(otherNaN), false},
        {Avm1Value::FromNumber(NaN), Avm1Value::FromString(u"x"), false},
        {Avm1Value::FromNumber(0), Avm1Value::Null(), false},
        {Avm1Value::FromString(u""), Avm1Value::Undefined(), false},
        {undefinedValueOf, Avm1Value::Undefined(), true},
        {undefinedValueOf, Avm1Value::Null(), true},
        {threeValueOf, Avm1Value::FromString(u"3"), true},
        {Avm1Value::FromNumber(3), threeValueOf, true},
        {Avm1Value::FromObject(plain), Avm1Value::FromObject(plain), true},
        {Avm1Value::FromObject(plain), threeValueOf, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Avm1Value::LooseEquals(cases[i].a, cases[i].b, c), cases[i].equal) << "row " << i;
}

TEST(Avm1ValueConversion, BeforeSwf6ObjectsCompareThroughValueOfRightFirst) {
    GcRoot<Avm1Context> context = ContextOf(5);
    std::vector<std::string> calls;
    const Avm1Value a = Avm1Value::FromObject(ObjectWithValueOf(context.Get(), Avm1Value::FromString(u"s"), &calls, "a"));
    const Avm1Value b = Avm1Value::FromObject(ObjectWithValueOf(context.Get(), Avm1Value::FromString(u"s"), &calls, "b"));
    EXPECT_TRUE(Avm1Value::LooseEquals(a, b, context.Get()));
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));
    GcRoot<Avm1Context> later = ContextOf(7);
    const Avm1Value c = Avm1Value::FromObject(ObjectWithValueOf(later.Get(), Avm1Value::FromString(u"s")));
    const Avm1Value d = Avm1Value::FromObject(ObjectWithValueOf(later.Get(), Avm1Value::FromString(u"s")));
    EXPECT_FALSE(Avm1Value::LooseEquals(c, d, later.Get())) << "two different plain objects";
}

TEST(Avm1ValueConversion, StrictEqualityOnMixedKinds) {
    Avm1Object* object = Avm1Object::Create();
    const GcRoot<Avm1Object> pin(object);
    const std::vector<Avm1Value> values = {
        Avm1Value::Undefined(), Avm1Value::Null(), Avm1Value::FromBoolean(true), Avm1Value::FromNumber(1),
        Avm1Value::FromString(u"1"), Avm1Value::FromObject(object),
    };
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); ++j)
            EXPECT_EQ(Avm1Value::StrictEquals(values[i], values[j]), i == j) << i << " vs " << j;
    EXPECT_TRUE(Avm1Value::StrictEquals(Avm1Value::FromString(u"ab"), Avm1Value::FromString(u"ab")));
    EXPECT_TRUE(Avm1Value::StrictEquals(Avm1Value::FromNumber(NaN), Avm1Value::FromNumber(NaN)));
    EXPECT_TRUE(Avm1Value::StrictEquals(Avm1Value::FromNumber(0.0), Avm1Value::FromNumber(-0.0)));
}

TEST(Avm1ValueConversion, IntegersIndicesNamesAndTypes) {
    const std::vector<std::pair<double, int32_t>> integers = {
        {4294967295.0, -1}, {-1.9, -1}, {2147483648.0, -2147483648}, {NaN, 0}, {1e300, 0}, {-4294967297.0, -1}};
    for (const auto& [number, integer] : integers)
        EXPECT_EQ(Avm1Value::ToInt32(Avm1Value::FromNumber(number), nullptr), integer) << number;
    int32_t index = 0;
    EXPECT_TRUE(Avm1Value::ToArrayIndex(2147483646.0, index));
    EXPECT_EQ(index, 2147483646);
    EXPECT_FALSE(Avm1Value::ToArrayIndex(2147483647.0, index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(Avm1Value::ToArrayIndex(1.5, index));
    EXPECT_EQ(Avm1Value::IndexToName(4095), u"4095");
    EXPECT_EQ(Avm1Value::IndexNameString(12), Avm1Value::IndexNameString(12)) << "small names are made once";
    EXPECT_EQ(Avm1Value::IndexToName(-3), u"-3");
    EXPECT_EQ(Avm1Value::ParseRadixInteger(u"zz", 0, 36), 1295);
    EXPECT_TRUE(std::isnan(Avm1Value::ParseRadixInteger(u"-", 0, 10)));
    EXPECT_EQ(Avm1Value::TypeOf(Avm1Value::Null()), u"null");
    EXPECT_EQ(Avm1Value::TypeOf(Avm1Value::FromString(u"")), u"string");
    EXPECT_EQ(Avm1Value::TypeOf(Avm1Value::FromBoolean(false)), u"boolean");
    const Avm1Value signalling = Avm1Value::FromNumber(std::bit_cast<double>(uint64_t(0x7FF0000000000001)));
    EXPECT_NE(std::bit_cast<uint64_t>(Avm1Value::QuietNaNCopy(signalling).GetNumber()) & (uint64_t(1) << 51), 0u);
}

TEST(Avm1ValueConversion, JoinsOf1024UnitsAndMoreAreRopes) {
    const Avm1Value left = Avm1Value::FromString(std::u16string(1000, u'a'));
    const Avm1Value flat = Avm1Value::Concat(left, Avm1Value::FromString(std::u16string(23, u'b')));
    EXPECT_FALSE(flat.IsRope());
    EXPECT_EQ(Avm1Value::StringLength(flat), 1023);
    const Avm1Value rope = Avm1Value::Concat(left, Avm1Value::FromString(std::u16string(24, u'b')));
    EXPECT_TRUE(rope.IsRope());
    EXPECT_EQ(Avm1Value::StringLength(rope), 1024);
    EXPECT_TRUE(Avm1Value::StringToBoolean(rope, 7));
    EXPECT_EQ(rope.AsString(), std::u16string(1000, u'a') + std::u16string(24, u'b'));
    EXPECT_EQ(&rope.AsString(), &rope.AsString()) << "flattened once and kept";
    // A long chain flattens without deep recursion.
    Avm1Value chain = rope;
    for (int i = 0; i < 200000; ++i) chain = Avm1Value::ConcatText(chain, u"c", false);
    EXPECT_EQ(Avm1Value::StringLength(chain), 1024 + 200000);
    EXPECT_EQ(chain.AsString().back(), u'c');
    const Avm1Value front = Avm1Value::ConcatText(rope, u"x", true);
    EXPECT_EQ(front.AsString().front(), u'x');
}

}  // namespace Avm1ConversionTest

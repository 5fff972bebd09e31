// Array.prototype.sort and sortOn: the default order, the five flags, comparison functions
// (also ones that throw or contradict themselves), write-back and sortOn's field lists.

#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

#include "base/core/Exception.h"

namespace Avm1CoreBuiltinsTest {
namespace {

constexpr int32_t CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16;

Avm1Object* Record(Avm1Context* context, std::initializer_list<std::pair<const char16_t*, Avm1Value>> members) {
    Avm1Object* object = Avm1Object::Create();
    object->SetPrototype(context->GetObjectPrototype());
    for (const auto& [name, value] : members) object->SetOwnMember(name, value, context);
    return object;
}

// The members `name` of the array's elements, joined.
std::string Field(Avm1Array* array, const char16_t* name, Avm1Context* context) {
    std::string text;
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        if (i > 0) text += ",";
        Avm1Object* element = array->GetAt(i).AsObject();
        text += element ? Show(element->GetOwnMemberValue(name, context)) : Show(array->GetAt(i));
    }
    return text;
}

}  // namespace

TEST(Avm1ArraySort, FlagsChooseTheOrder) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    struct Case {
        std::vector<Avm1Value> elements;
        Arguments arguments;
        std::string result;
        std::string after;
    };
    const std::vector<Case> cases = {
        {{S(u"b"), S(u"a"), S(u"C")}, {}, "[C,a,b]", "[C,a,b]"},
        {{S(u"b"), S(u"a"), S(u"C")}, {N(CaseInsensitive)}, "[a,b,C]", "[a,b,C]"},
        {{N(10), N(9), N(1)}, {}, "[1,10,9]", "[1,10,9]"},
        {{N(10), N(9), N(1)}, {N(Numeric)}, "[1,9,10]", "[1,9,10]"},
        {{N(10), S(u"9"), N(1)}, {N(Numeric)}, "[1,10,9]", "[1,10,9]"},
        {{N(1), N(2), N(3)}, {N(Descending)}, "[3,2,1]", "[3,2,1]"},
        {{N(1), N(2), N(1)}, {N(UniqueSort)}, "0", "[1,2,1]"},
        {{N(3), N(1), N(2)}, {N(UniqueSort)}, "[1,2,3]", "[1,2,3]"},
        {{S(u"b"), S(u"a")}, {N(ReturnIndexedArray)}, "[1,0]", "[b,a]"},
        {{N(10), N(9), N(1)}, {N(ReturnIndexedArray | Numeric | Descending)}, "[0,1,2]", "[10,9,1]"},
        {{N(2), N(1)}, {N(0), N(Descending)}, "[2,1]", "[2,1]"},
        {{N(2), N(1)}, {U()}, "undefined", "[2,1]"},
        {{N(2), N(1)}, {S(u"x")}, "undefined", "[2,1]"},
        {{N(2), N(1), N(3)}, {O(Avm1Object::Create()), N(Descending)}, "[3,1,2]", "[3,1,2]"},
        {{N(1), N(1)}, {O(Avm1Object::Create()), N(UniqueSort)}, "0", "[1,1]"},
        {{S(u"\u00e9"), S(u"\u00c9"), S(u"f")}, {N(CaseInsensitive | UniqueSort)}, "0", "[\u00e9,\u00c9,f]"},
    };
    for (const Case& row : cases) {
        Avm1Array* array = ctx->CreateArray(0);
        for (const Avm1Value& value : row.elements) array->Push(value);
        SCOPED_TRACE(Show(O(array)) + " " + (row.arguments.empty() ? "" : Show(row.arguments[0])));
        const Avm1Value result = ArrayMethod(ctx, u"sort", O(array), row.arguments);
        EXPECT_EQ(Show(result), row.result);
        EXPECT_EQ(Show(O(array)), row.after);
    }
}

TEST(Avm1ArraySort, CompareSortValuesFoldsCaseAndConvertsByVersion) {
    GcRoot<Avm1Context> swf6 = MakeContext(6);
    GcRoot<Avm1Context> swf7 = MakeContext(7);
    using Avm1Builtins::CompareSortValues;
    EXPECT_EQ(CompareSortValues(U(), S(u"a"), 0, swf7.Get()), 1) << "undefined is its name from SWF 7";
    EXPECT_EQ(CompareSortValues(U(), S(u"a"), 0, swf6.Get()), -1) << "and the empty text before";
    EXPECT_EQ(CompareSortValues(S(u"ab"), S(u"a"), 0, swf7.Get()), 1);
    EXPECT_EQ(CompareSortValues(S(u"AB"), S(u"ab"), CaseInsensitive, swf7.Get()), 0);
    EXPECT_EQ(CompareSortValues(S(u"AB"), S(u"ab"), CaseInsensitive | Descending, swf7.Get()), 0);
    EXPECT_EQ(CompareSortValues(S(u"[") , S(u"a"), CaseInsensitive, swf7.Get()), -1) << "'[' sorts before the folded 'a'";
    EXPECT_EQ(CompareSortValues(S(u"\U0001F600"), S(u"\uFFFF"), 0, swf7.Get()), -1) << "code units, not code points";
    EXPECT_EQ(CompareSortValues(N(NAN), N(1), Numeric, swf7.Get()), 0);
    EXPECT_EQ(CompareSortValues(N(-1), N(1), Numeric | Descending, swf7.Get()), 1);
}

TEST(Avm1ArraySort, ComparisonFunctionsSeeThePivotFirstAndTheirAnswersAreSigns) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    std::vector<std::string> calls;
    Avm1Function* logging = NativeFunction([&calls](Avm1Context*, const Avm1Value& self, const Arguments& arguments) {
        calls.push_back(Show(self) + ":" + Show(arguments[0]) + "," + Show(arguments[1]));
        return N(arguments[0].GetNumber() - arguments[1].GetNumber());
    });
    Avm1Array* array = MakeArray(ctx, {N(3), N(1), N(2)});
    EXPECT_EQ(ArrayMethod(ctx, u"sort", O(array), {O(logging)}).AsObject(), array);
    EXPECT_EQ(Show(O(array)), "[1,2,3]");
    EXPECT_EQ(calls, (std::vector<std::string>{"undefined:3,1", "undefined:3,2", "undefined:2,1"}));

    struct Case {
        const char* what;
        Avm1Function::NativeBody body;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"a boolean a > b", [](Avm1Context*, const Avm1Value&, const Arguments& a) { return B(a[0].GetNumber() > a[1].GetNumber()); },
         "[1,2,3]"},
        {"the text -1 when less",
         [](Avm1Context*, const Avm1Value&, const Arguments& a) { return a[0].GetNumber() < a[1].GetNumber() ? S(u"-1") : S(u"1"); },
         "[1,2,3]"},
        {"undefined", [](Avm1Context*, const Avm1Value&, const Arguments&) { return U(); }, "[3,1,2]"},
        {"NaN", [](Avm1Context*, const Avm1Value&, const Arguments&) { return N(NAN); }, "[3,1,2]"},
    };
    for (const Case& row : cases) {
        Avm1Array* sorted = MakeArray(ctx, {N(3), N(1), N(2)});
        ArrayMethod(ctx, u"sort", O(sorted), {O(NativeFunction(row.body))});
        EXPECT_EQ(Show(O(sorted)), row.after) << row.what;
    }
}

TEST(Avm1ArraySort, AThrowingComparisonLeavesTheReceiverAsItWas) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    int32_t count = 0;
    Avm1Function* throwing = NativeFunction([&count](Avm1Context*, const Avm1Value&, const Arguments& a) {
        if (++count == 3) throw InvalidOperationException("stop");
        return N(a[0].GetNumber() - a[1].GetNumber());
    });
    Avm1Array* array = MakeArray(ctx, {N(4), N(3), N(2), N(1)});
    EXPECT_THROW(ArrayMethod(ctx, u"sort", O(array), {O(throwing)}), InvalidOperationException);
    EXPECT_EQ(Show(O(array)), "[4,3,2,1]");
}

TEST(Avm1ArraySort, AComparisonThatContradictsItselfStillEnds) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    const std::vector<std::pair<const char*, std::function<double(int32_t)>>> liars = {
        {"alternating", [](int32_t call) { return call % 2 == 0 ? -1.0 : 1.0; }},
        {"always less", [](int32_t) { return -1.0; }},
        {"always more", [](int32_t) { return 1.0; }},
        {"scrambled", [](int32_t call) { return static_cast<double>((call * 7919) % 5) - 2; }},
    };
    for (const auto& [what, answer] : liars) {
        int32_t calls = 0;
        Avm1Function* liar = NativeFunction([&calls, answer = answer](Avm1Context*, const Avm1Value&, const Arguments&) {
            return N(answer(calls++));
        });
        Avm1Array* array = ctx->CreateArray(0);
        for (int32_t i = 0; i < 64; ++i) array->Push(N(i));
        ArrayMethod(ctx, u"sort", O(array), {O(liar)});
        std::vector<bool> seen(64, false);
        for (int32_t i = 0; i < 64; ++i) {
            const double value = array->GetAt(i).GetNumber();
            ASSERT_TRUE(value >= 0 && value < 64) << what;
            EXPECT_FALSE(seen[static_cast<size_t>(value)]) << what << ": every element once";
            seen[static_cast<size_t>(value)] = true;
        }
        EXPECT_LE(calls, 64 * 64 * 4) << what;
    }
}

TEST(Avm1ArraySort, WriteBackTouchesOnlyMovedPositions) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Array* moved = ctx->CreateArray(0);
    moved->SetAt(0, N(3));
    moved->SetAt(2, N(1));
    ArrayMethod(ctx, u"sort", O(moved));
    EXPECT_EQ(Show(O(moved)), "[1,3,undefined]") << "a hole that took part in a swap becomes undefined";
    Avm1Array* kept = ctx->CreateArray(0);
    kept->SetAt(0, N(1));
    kept->SetAt(1, N(2));
    kept->SetLength(3);
    ArrayMethod(ctx, u"sort", O(kept));
    EXPECT_EQ(Show(O(kept)), "[1,2,_]") << "a hole that stays in place stays a hole";

    Avm1Object* plain = MakeArrayLike(ctx, {S(u"c"), S(u"a"), S(u"b")});
    EXPECT_EQ(ArrayMethod(ctx, u"sort", O(plain)).AsObject(), plain);
    EXPECT_EQ(ShowElements(plain, ctx), "[a,b,c]");
    plain->SetOwnMember(u"length", N(-1), ctx);
    EXPECT_THROW(ArrayMethod(ctx, u"sort", O(plain)), ArgumentOutOfRangeException);
    EXPECT_THROW(ArrayMethod(ctx, u"sortOn", O(plain), {S(u"a")}), ArgumentOutOfRangeException);
}

TEST(Avm1ArraySort, SortOnComparesOwnFieldsInOrder) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    auto records = [ctx] {
        return MakeArray(ctx, {O(Record(ctx, {{u"a", N(10)}, {u"b", S(u"x")}})), O(Record(ctx, {{u"a", N(9)}, {u"b", S(u"y")}})),
                               O(Record(ctx, {{u"a", N(10)}, {u"b", S(u"z")}}))});
    };
    struct Case {
        Arguments arguments;
        std::string a;
        std::string b;
    };
    Avm1Array* names = MakeArray(ctx, {S(u"a"), S(u"b")});
    const std::vector<Case> cases = {
        {{S(u"a")}, "10,10,9", ""},
        {{S(u"a"), N(Numeric)}, "9,10,10", ""},
        {{O(names), O(MakeArray(ctx, {N(Numeric), N(Descending)}))}, "9,10,10", "y,z,x"},
        {{O(names), O(MakeArray(ctx, {N(Numeric)}))}, "10,10,9", "x,z,y"},
        {{O(names), N(Descending)}, "9,10,10", "y,z,x"},
        {{S(u"b"), N(Descending)}, "", "z,y,x"},
    };
    for (const Case& row : cases) {
        Avm1Array* array = records();
        SCOPED_TRACE(row.a + "/" + row.b);
        EXPECT_EQ(ArrayMethod(ctx, u"sortOn", O(array), row.arguments).AsObject(), array);
        if (!row.a.empty()) {
            EXPECT_EQ(Field(array, u"a", ctx), row.a);
        }
        if (!row.b.empty()) {
            EXPECT_EQ(Field(array, u"b", ctx), row.b);
        }
    }
    Avm1Array* unique = records();
    EXPECT_EQ(Show(ArrayMethod(ctx, u"sortOn", O(unique), {S(u"a"), N(UniqueSort)})), "0");
    EXPECT_EQ(Show(ArrayMethod(ctx, u"sortOn", O(unique), {O(names), N(UniqueSort | ReturnIndexedArray)})), "[0,2,1]");
    EXPECT_EQ(Field(unique, u"a", ctx), "10,9,10") << "an index array leaves the receiver";
}

TEST(Avm1ArraySort, SortOnIgnoresInheritedFieldsAndOddFirstArguments) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* base = Record(ctx, {{u"a", N(0)}});
    Avm1Object* inheriting = Avm1Object::Create();
    inheriting->SetPrototype(base);
    Avm1Array* array = MakeArray(ctx, {O(Record(ctx, {{u"a", N(5)}})), O(inheriting)});
    ArrayMethod(ctx, u"sortOn", O(array), {S(u"a")});
    EXPECT_EQ(array->GetAt(1).AsObject(), inheriting) << "the inherited field counts as undefined, after 5";

    Avm1Array* numbers = MakeArray(ctx, {N(10), N(9), N(1)});
    EXPECT_EQ(ArrayMethod(ctx, u"sortOn", O(numbers), {O(ctx->CreateArray(0))}).AsObject(), numbers);
    EXPECT_EQ(Show(O(numbers)), "[10,9,1]") << "an empty name list leaves the receiver";
    ArrayMethod(ctx, u"sortOn", O(numbers), {O(Avm1Object::Create())});
    EXPECT_EQ(Show(O(numbers)), "[1,10,9]") << "another object sorts as text";
    EXPECT_EQ(Show(ArrayMethod(ctx, u"sortOn", O(numbers))), "undefined");

    Avm1Array* mixed = MakeArray(ctx, {O(Record(ctx, {{u"a", N(2)}})), N(3), O(Record(ctx, {{u"a", N(1)}})), N(1)});
    ArrayMethod(ctx, u"sortOn", O(mixed), {S(u"a"), N(Numeric)});
    EXPECT_EQ(Field(mixed, u"a", ctx), "1,3,1,2") << "pairs that are not two objects compare as values";
}

TEST(Avm1ArraySort, ParseSortOnFieldsReadsNamesAndFlags) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    using Fields = std::vector<std::pair<std::u16string, int32_t>>;
    Avm1Array* names = MakeArray(ctx, {S(u"a"), N(1)});
    EXPECT_EQ(Avm1Builtins::ParseSortOnFields({O(names), O(MakeArray(ctx, {N(16), N(2)}))}, ctx), (Fields{{u"a", 16}, {u"1", 2}}));
    EXPECT_EQ(Avm1Builtins::ParseSortOnFields({O(names), O(Avm1Object::Create())}, ctx), (Fields{{u"a", 0}, {u"1", 0}}));
    EXPECT_EQ(Avm1Builtins::ParseSortOnFields({O(names), S(u"18")}, ctx), (Fields{{u"a", 18}, {u"1", 18}}));
    EXPECT_EQ(Avm1Builtins::ParseSortOnFields({O(names)}, ctx), (Fields{{u"a", 0}, {u"1", 0}}));
    EXPECT_EQ(Avm1Builtins::ParseSortOnFields({N(5), S(u"16")}, ctx), (Fields{{u"5", 0}})) << "a text flag is not a number";
    EXPECT_EQ(Avm1Builtins::ParseSortOnFields({S(u"x"), N(16)}, ctx), (Fields{{u"x", 16}}));
    EXPECT_TRUE(Avm1Builtins::ParseSortOnFields({O(Avm1Object::Create())}, ctx).empty());
}

}  // namespace Avm1CoreBuiltinsTest

// The Array function and the methods of Array.prototype other than sorting, on arrays, on
// array-like objects and on primitive receivers.

#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

#include "base/core/Exception.h"

namespace Avm1CoreBuiltinsTest {

TEST(Avm1ArrayMethods, PushPopShiftUnshiftOnArrays) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Array* array = MakeArray(ctx, {N(1), N(2)});
    EXPECT_EQ(Show(ArrayMethod(ctx, u"push", O(array))), "2") << "no arguments change nothing";
    EXPECT_EQ(Show(ArrayMethod(ctx, u"push", O(array), {N(3), S(u"x")})), "4");
    EXPECT_EQ(Show(ArrayMethod(ctx, u"pop", O(array))), "x");
    EXPECT_EQ(Show(ArrayMethod(ctx, u"shift", O(array))), "1");
    EXPECT_EQ(Show(O(array)), "[2,3]");
    EXPECT_EQ(Show(ArrayMethod(ctx, u"unshift", O(array), {N(0), N(1)})), "4");
    EXPECT_EQ(Show(O(array)), "[0,1,2,3]");
    Avm1Array* empty = ctx->CreateArray(0);
    EXPECT_EQ(Show(ArrayMethod(ctx, u"pop", O(empty))), "undefined");
    EXPECT_EQ(Show(ArrayMethod(ctx, u"shift", O(empty))), "undefined");
    // A hole moves down as an explicit undefined.
    Avm1Array* holes = ctx->CreateArray(0);
    holes->SetAt(0, N(0));
    holes->SetAt(2, N(2));
    ArrayMethod(ctx, u"shift", O(holes));
    EXPECT_EQ(Show(O(holes)), "[undefined,2]");
}

TEST(Avm1ArrayMethods, PrimitiveReceiversGiveTheirFallbacks) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"push", "undefined"}, {u"pop", "undefined"}, {u"shift", "undefined"}, {u"unshift", "undefined"},
        {u"join", ""},          {u"toString", ""},     {u"reverse", "5"},       {u"slice", "[]"},
        {u"concat", "[1]"},     {u"splice", "undefined"}, {u"sort", "5"},       {u"sortOn", "5"}};
    for (const auto& [method, expected] : cases) {
        SCOPED_TRACE(Utf16ToUtf8(method));
        EXPECT_EQ(Show(ArrayMethod(ctx, method, N(5), {N(1)})), expected);
    }
}

TEST(Avm1ArrayMethods, ArrayLikeAndPlainReceiversKeepOrWriteTheirLength) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* plain = MakeArrayLike(ctx, {N(1)});
    EXPECT_EQ(Show(ArrayMethod(ctx, u"push", O(plain), {N(2)})), "2");
    EXPECT_EQ(ShowElements(plain, ctx), "[1,2]");
    // pop on a plain object deletes the last member but keeps "length".
    EXPECT_EQ(Show(ArrayMethod(ctx, u"pop", O(plain))), "2");
    EXPECT_EQ(Show(plain->GetMember(u"length", ctx)), "2");
    EXPECT_FALSE(plain->HasOwnMember(u"1", ctx));
    // unshift answers the new count even where it does not write it.
    EXPECT_EQ(Show(ArrayMethod(ctx, u"unshift", O(plain), {N(0)})), "3");
    EXPECT_EQ(Show(plain->GetMember(u"length", ctx)), "2");

    // The Array super initializer makes an object array-like: its length follows.
    Avm1Object* subclass = Avm1Object::Create();
    Avm1Function* arrayClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"Array"));
    ASSERT_NE(arrayClass, nullptr);
    ASSERT_TRUE(arrayClass->nativeConstructorBody);
    arrayClass->nativeConstructorBody(ctx, O(subclass), {N(5)});
    EXPECT_EQ(Show(subclass->GetMember(u"length", ctx)), "5");
    EXPECT_EQ(subclass->GetMemberAttributes(u"length", ctx), Avm1Object::DontEnum | Avm1Object::DontDelete);
    EXPECT_EQ(Show(ArrayMethod(ctx, u"pop", O(subclass))), "undefined");
    EXPECT_EQ(Show(subclass->GetMember(u"length", ctx)), "4");
    Avm1Object* listed = Avm1Object::Create();
    arrayClass->nativeConstructorBody(ctx, O(listed), {S(u"a"), S(u"b")});
    EXPECT_EQ(ShowElements(listed, ctx), "[a,b]");

    // A String wrapper reads its length through the chain.
    Avm1Object* wrapper = Avm1Builtins::CreatePrimitiveWrapper(S(u"abc"), ctx->GetStringPrototype());
    EXPECT_EQ(Avm1Builtins::GetArrayLikeLength(wrapper, ctx), 0) << "no own length, and String.prototype has none";
    Avm1Builtins::SetArrayLikeLength(wrapper, 2, ctx);
    EXPECT_EQ(Avm1Builtins::GetArrayLikeLength(wrapper, ctx), 2);
    EXPECT_EQ(Avm1Builtins::GetArrayLikeLength(nullptr, ctx), 0);
}

TEST(Avm1ArrayMethods, JoinSeparatorsFollowTheSwfVersion) {
    struct Case {
        int32_t version;
        Arguments arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {7, {}, "a,b,undefined"},
        {7, {U()}, "aundefinedbundefinedundefined"},
        {6, {U()}, "ab"},
        {6, {S(u"-")}, "a-b-"},
        {7, {N(0)}, "a0b0undefined"},
    };
    for (const Case& row : cases) {
        GcRoot<Avm1Context> context = MakeContext(row.version);
        Avm1Array* array = MakeArray(context.Get(), {S(u"a"), S(u"b"), U()});
        EXPECT_EQ(Show(ArrayMethod(context.Get(), u"join", O(array), row.arguments)), row.expected) << row.version;
    }
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Array* array = MakeArray(context.Get(), {N(1)});
    array->Push(O(array));
    EXPECT_EQ(Show(ArrayMethod(context.Get(), u"toString", O(array))), "1,");
    Avm1Object* plain = MakeArrayLike(context.Get(), {N(1), Avm1Value::Null()});
    plain->SetOwnMember(u"2", O(plain), context.Get());
    plain->SetOwnMember(u"length", N(3), context.Get());
    EXPECT_EQ(Show(ArrayMethod(context.Get(), u"join", O(plain), {S(u"+")})), "1+null+[object Object]");
    // Through a borrowed Array toString the object meets its own join: the empty text.
    plain->SetOwnMember(u"toString", Lookup(context.Get(), u"Array.prototype")->GetMember(u"toString", context.Get()),
                        context.Get());
    EXPECT_EQ(Show(ArrayMethod(context.Get(), u"join", O(plain), {S(u"+")})), "1+null+");
}

TEST(Avm1ArrayMethods, ReverseSwapsElementsAndHoles) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Array* array = ctx->CreateArray(0);
    array->SetAt(0, N(1));
    array->SetAt(1, N(2));
    array->SetAt(3, N(4));
    const Avm1Value result = ArrayMethod(ctx, u"reverse", O(array));
    EXPECT_EQ(result.AsObject(), array);
    EXPECT_EQ(Show(O(array)), "[4,undefined,2,1]") << "a hole that moves becomes undefined";
    Avm1Object* plain = MakeArrayLike(ctx, {N(1), N(2), N(3)});
    ArrayMethod(ctx, u"reverse", O(plain));
    EXPECT_EQ(ShowElements(plain, ctx), "[3,2,1]");
}

TEST(Avm1ArrayMethods, ConcatFlattensArraysOneLevel) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Array* inner = MakeArray(ctx, {N(3)});
    Avm1Array* two = MakeArray(ctx, {N(2), O(inner)});
    Avm1Value result = ArrayMethod(ctx, u"concat", O(MakeArray(ctx, {N(1)})), {O(two), N(4)});
    EXPECT_EQ(Show(result), "[1,2,[3],4]");
    EXPECT_EQ(dynamic_cast<Avm1Array*>(result.AsObject())->GetAt(2).AsObject(), inner);
    // A plain receiver spreads, a plain argument does not.
    Avm1Object* plain = MakeArrayLike(ctx, {N(7), N(8)});
    EXPECT_EQ(Show(ArrayMethod(ctx, u"concat", O(plain), {O(plain)})), "[7,8,object]");
    EXPECT_EQ(Show(ArrayMethod(ctx, u"concat", O(plain), {O(MakeArray(ctx, {}))})), "[7,8]");
    // A function receiver is one element.
    EXPECT_EQ(Show(ArrayMethod(ctx, u"concat", O(Lookup(ctx, u"Array")))), "[object]");
}

TEST(Avm1ArrayMethods, SliceClampsItsBounds) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    struct Case {
        Arguments arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "[1,2,3,4]"},           {{N(1)}, "[2,3,4]"},         {{N(-2)}, "[3,4]"},
        {{N(1), N(-1)}, "[2,3]"},    {{N(1), U()}, "[2,3,4]"},    {{N(-10), N(2)}, "[1,2]"},
        {{N(3), N(1)}, "[]"},        {{S(u"2")}, "[3,4]"},        {{N(NAN), N(10)}, "[1,2,3,4]"},
    };
    for (const Case& row : cases) {
        Avm1Array* array = MakeArray(ctx, {N(1), N(2), N(3), N(4)});
        EXPECT_EQ(Show(ArrayMethod(ctx, u"slice", O(array), row.arguments)), row.expected) << row.arguments.size();
        EXPECT_EQ(Show(O(array)), "[1,2,3,4]");
    }
}

TEST(Avm1ArrayMethods, SpliceRemovesInsertsAndRefusesOddArguments) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    struct Case {
        Arguments arguments;
        std::string removed;
        std::string after;
    };
    const std::vector<Case> cases = {
        {{N(1)}, "[2,3]", "[1]"},
        {{N(1), U()}, "undefined", "[1,2,3]"},
        {{U()}, "undefined", "[1,2,3]"},
        {{}, "undefined", "[1,2,3]"},
        {{N(1), N(-1)}, "undefined", "[1,2,3]"},
        {{N(1), N(1), S(u"x"), S(u"y")}, "[2]", "[1,x,y,3]"},
        {{N(-1), N(5)}, "[3]", "[1,2]"},
        {{N(0), N(0), N(0)}, "[]", "[0,1,2,3]"},
    };
    for (const Case& row : cases) {
        Avm1Array* array = MakeArray(ctx, {N(1), N(2), N(3)});
        EXPECT_EQ(Show(ArrayMethod(ctx, u"splice", O(array), row.arguments)), row.removed) << row.after;
        EXPECT_EQ(Show(O(array)), row.after);
    }
    // A plain object keeps its old positions past the new length.
    Avm1Object* plain = MakeArrayLike(ctx, {N(1), N(2), N(3)});
    EXPECT_EQ(Show(ArrayMethod(ctx, u"splice", O(plain), {N(0), N(1)})), "[1]");
    EXPECT_EQ(Show(plain->GetMember(u"length", ctx)), "2");
    EXPECT_EQ(Show(plain->GetMember(u"2", ctx)), "3");
    // A new length past 32 bits overflows before anything is written.
    Avm1Array* huge = ctx->CreateArray(0);
    huge->SetLength(2147483647);
    EXPECT_THROW(ArrayMethod(ctx, u"splice", O(huge), {N(2147483647), N(0), N(1)}), OverflowException);
    EXPECT_EQ(huge->GetLength(), 2147483647);
}

TEST(Avm1ArrayMethods, TheArrayFunctionBuildsArrays) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    auto* arrayClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"Array"));
    ASSERT_NE(arrayClass, nullptr);
    struct Case {
        Arguments arguments;
        int32_t length;
        std::string elements;
    };
    const std::vector<Case> cases = {
        {{N(3)}, 3, "[_,_,_]"},      {{N(2.9)}, 2, "[_,_]"},  {{N(-1)}, 0, "[]"},  {{N(NAN)}, 0, "[]"},
        {{S(u"3")}, 1, "[3]"},       {{N(1), N(2)}, 2, "[1,2]"}, {{}, 0, "[]"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.elements);
        const Avm1Value made = arrayClass->Construct(ctx, row.arguments);
        auto* array = dynamic_cast<Avm1Array*>(made.AsObject());
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->GetLength(), row.length);
        EXPECT_EQ(Show(made), row.elements);
        EXPECT_EQ(array->GetPrototype(), ctx->GetArrayPrototype());
        const Avm1Value called = arrayClass->InvokeAsScriptFrame(ctx, U(), row.arguments);
        EXPECT_EQ(Show(called), row.elements) << "a plain call builds the same array";
    }
    // A plain call never fills its receiver.
    Avm1Array* receiver = MakeArray(ctx, {N(9)});
    const Avm1Value made = arrayClass->InvokeAsScriptFrame(ctx, O(receiver), {N(1), N(2)});
    EXPECT_NE(made.AsObject(), receiver);
    EXPECT_EQ(Show(O(receiver)), "[9]");
    const std::pair<const char16_t*, int32_t> flags[] = {
        {u"CASEINSENSITIVE", 1}, {u"DESCENDING", 2}, {u"UNIQUESORT", 4}, {u"RETURNINDEXEDARRAY", 8}, {u"NUMERIC", 16}};
    for (const auto& [name, value] : flags) EXPECT_EQ(arrayClass->GetMember(name, ctx).GetNumber(), value) << Utf16ToUtf8(name);
}

TEST(Avm1ArrayMethods, HugeSparseLengthsAreRefusedInsteadOfBuilt) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Array* huge = ctx->CreateArray(0);
    huge->SetLength(2147483647);
    huge->SetAt(0, N(1));
    const std::vector<std::pair<std::u16string, Arguments>> walks = {
        {u"join", {}}, {u"toString", {}}, {u"slice", {}}, {u"reverse", {}}, {u"shift", {}},
        {u"unshift", {N(0)}}, {u"concat", {}}, {u"splice", {N(0)}}, {u"sort", {}}, {u"sortOn", {S(u"a")}}};
    for (const auto& [method, arguments] : walks)
        EXPECT_THROW(ArrayMethod(ctx, method, O(huge), arguments), OutOfMemoryException) << Utf16ToUtf8(method);
    EXPECT_EQ(huge->GetLength(), 2147483647);
    EXPECT_EQ(Show(huge->GetAt(0)), "1");
    // Methods that touch only the ends still work.
    EXPECT_EQ(Show(ArrayMethod(ctx, u"pop", O(huge))), "undefined");
    EXPECT_EQ(huge->GetLength(), 2147483646);
    EXPECT_EQ(Show(ArrayMethod(ctx, u"slice", O(huge), {N(0), N(2)})), "[1,undefined]");
}

TEST(Avm1ArrayMethods, ReadLengthCountsAnyObjectsLength) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    const std::vector<std::pair<Avm1Value, int32_t>> cases = {
        {U(), 0}, {N(NAN), 0}, {N(-3), 0}, {N(INFINITY), 2147483647}, {S(u"5"), 5}, {N(3.9), 3}, {B(true), 1}};
    for (const auto& [length, expected] : cases) {
        Avm1Object* object = Avm1Object::Create();
        object->SetOwnMember(u"length", length, ctx);
        EXPECT_EQ(Avm1Builtins::ReadLength(object, ctx), expected) << Show(length);
    }
}

}  // namespace Avm1CoreBuiltinsTest

// Object.prototype's methods, the Object function and its construct guard, and
// Object.registerClass, called as natives on a context with the builtins installed.

#include <gtest/gtest.h>

#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

namespace Avm1ObjectClassTest {

using namespace Avm1CoreBuiltinsTest;

namespace {

Avm1Value ObjectMethod(Avm1Context* context, const std::u16string& method, const Avm1Value& self,
                       const Arguments& arguments = {}) {
    return Call(context, u"Object.prototype", method, self, arguments);
}

Avm1Function* GlobalFunction(Avm1Context* context, const std::u16string& name) {
    return dynamic_cast<Avm1Function*>(context->GetGlobalObject()->GetMember(name, context).AsObject());
}

Avm1Object* NewPlain(Avm1Context* context) {
    return GlobalFunction(context, u"Object")->Construct(context, {}).AsObject();
}

Avm1Function* Getter(Avm1Value answer) {
    return NativeFunction([answer](Avm1Context*, const Avm1Value&, const Arguments&) { return answer; });
}

}  // namespace

TEST(Avm1ObjectPrototype, ToStringNamesFunctionsAndEverythingElseAsObject) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    EXPECT_EQ(Show(ObjectMethod(ctx, u"toString", O(NewPlain(ctx)))), "[object Object]");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"toString", O(GlobalFunction(ctx, u"Object")))), "[type Function]");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"toString", O(Getter(U())))), "[type Function]");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"toString", N(5))), "[object Object]");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"valueOf", N(5))), "5");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"toLocaleString", B(true))), "true");
}

TEST(Avm1ObjectPrototype, OwnershipEnumerabilityAndPrototypeQueries) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* object = NewPlain(ctx);
    object->SetMember(u"", N(1), ctx);
    object->SetMember(u"own", N(2), ctx);
    object->SetMember(u"hidden", N(3), ctx);
    object->MarkDontEnum(u"hidden", ctx);
    Avm1Object* objectPrototype = ctx->GetObjectPrototype();
    const struct {
        const char16_t* method;
        Avm1Value self;
        Arguments arguments;
        bool expected;
    } cases[] = {
        {u"hasOwnProperty", O(object), {}, false},
        {u"hasOwnProperty", O(object), {S(u"")}, false},
        {u"hasOwnProperty", O(object), {S(u"own")}, true},
        {u"hasOwnProperty", O(object), {S(u"toString")}, false},
        {u"hasOwnProperty", S(u"abc"), {S(u"length")}, false},
        {u"isPropertyEnumerable", O(objectPrototype), {S(u"toString")}, false},
        {u"isPropertyEnumerable", O(object), {S(u"own")}, true},
        {u"isPropertyEnumerable", O(object), {S(u"hidden")}, false},
        {u"isPropertyEnumerable", O(object), {}, false},
        {u"isPrototypeOf", O(object), {O(object)}, false},
        {u"isPrototypeOf", O(objectPrototype), {O(object)}, true},
        {u"isPrototypeOf", O(objectPrototype), {N(5)}, false},
        {u"isPrototypeOf", N(5), {O(object)}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(Utf16ToUtf8(row.method) + " " + (row.arguments.empty() ? "" : Show(row.arguments[0])));
        EXPECT_EQ(Show(ObjectMethod(ctx, row.method, row.self, row.arguments)), row.expected ? "true" : "false");
    }
}

TEST(Avm1ObjectPrototype, AddPropertyNeedsAGetterAndASetterOrAnExplicitNull) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Function* getter = Getter(S(u"got"));
    Avm1Function* setter = Getter(U());
    const struct {
        const char* label;
        Arguments arguments;
        bool expected;
    } cases[] = {
        {"two arguments", {S(u"x"), O(getter)}, false},
        {"null setter", {S(u"x"), O(getter), Avm1Value::Null()}, true},
        {"number setter", {S(u"x"), O(getter), N(5)}, false},
        {"undefined setter", {S(u"x"), O(getter), U()}, false},
        {"no getter", {S(u"x"), N(1), O(setter)}, false},
        {"empty name", {S(u""), O(getter), O(setter)}, false},
        {"both", {S(u"x"), O(getter), O(setter)}, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        Avm1Object* object = NewPlain(ctx);
        EXPECT_EQ(Show(ObjectMethod(ctx, u"addProperty", O(object), row.arguments)), row.expected ? "true" : "false");
        EXPECT_EQ(Show(object->GetMember(u"x", ctx)), row.expected ? "got" : "undefined");
    }
    EXPECT_EQ(Show(ObjectMethod(ctx, u"addProperty", S(u"abc"), {S(u"x"), O(getter), O(setter)})), "false");

    // A read-only property keeps answering its getter.
    Avm1Object* readOnly = NewPlain(ctx);
    ObjectMethod(ctx, u"addProperty", O(readOnly), {S(u"x"), O(getter), Avm1Value::Null()});
    readOnly->SetMember(u"x", N(9), ctx);
    EXPECT_EQ(Show(readOnly->GetMember(u"x", ctx)), "got");
}

TEST(Avm1ObjectPrototype, AddPropertyAtAnIndexPastTheEndGrowsAnArray) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Function* getter = Getter(N(7));
    for (const auto& [name, length] : {std::pair{u"5", 6}, {u"2", 3}, {u"x", 3}}) {
        Avm1Array* array = MakeArray(ctx, {N(1), N(2), N(3)});
        EXPECT_EQ(Show(ObjectMethod(ctx, u"addProperty", O(array), {S(name), O(getter), O(getter)})), "true");
        EXPECT_EQ(array->GetLength(ctx), length) << Utf16ToUtf8(name);
    }
}

TEST(Avm1ObjectPrototype, WatchReplacesAndUnwatchRemoves) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* object = NewPlain(ctx);
    Avm1Function* first = Getter(S(u"first"));
    Avm1Function* second = Getter(S(u"second"));
    EXPECT_EQ(Show(ObjectMethod(ctx, u"watch", O(object), {S(u"x")})), "false");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"watch", O(object), {S(u""), O(first)})), "false");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"watch", O(object), {S(u"x"), O(first)})), "true");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"watch", O(object), {S(u"x"), O(second)})), "true");
    object->SetMember(u"x", N(1), ctx);
    EXPECT_EQ(Show(object->GetMember(u"x", ctx)), "second");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"unwatch", O(object), {S(u"y")})), "false");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"unwatch", O(object), {S(u"x")})), "true");
    object->SetMember(u"x", N(2), ctx);
    EXPECT_EQ(Show(object->GetMember(u"x", ctx)), "2");
    EXPECT_EQ(Show(ObjectMethod(ctx, u"watch", S(u"abc"), {S(u"x"), O(first)})), "false");
}

TEST(Avm1ObjectFunction, PlainCallsAndNewWrapOrPassThrough) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Function* objectClass = GlobalFunction(ctx, u"Object");
    Avm1Object* plain = objectClass->InvokeAsScriptFrame(ctx, U(), {}).AsObject();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPrototype(), nullptr);
    EXPECT_EQ(Show(plain->GetMember(u"toString", ctx)), "undefined");

    Avm1Object* made = objectClass->Construct(ctx, {}).AsObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPrototype(), ctx->GetObjectPrototype());

    Avm1Object* text = objectClass->InvokeAsScriptFrame(ctx, U(), {S(u"abc")}).AsObject();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetPrototype(), ctx->GetStringPrototype());
    EXPECT_EQ(Show(text->GetMember(u"length", ctx)), "3");

    EXPECT_EQ(objectClass->Construct(ctx, {O(made)}).AsObject(), made);
    // A receiver made by another class is not taken for the instance.
    EXPECT_NE(objectClass->InvokeAsScriptFrame(ctx, O(text), {}).AsObject(), text);
}

TEST(Avm1ObjectFunction, NewOfAPrimitiveWithoutItsClassDependsOnThePlayer) {
    const struct {
        int32_t player;
        bool undefinedResult;
    } cases[] = {{17, true}, {18, false}, {19, true}, {20, false}, {32, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.player);
        GcRoot<Avm1Context> context = MakeContext(8);
        Avm1Context* ctx = context.Get();
        ctx->playerVersion = row.player;
        ctx->GetGlobalObject()->SetMember(u"Number", N(1), ctx);
        const Avm1Value made = GlobalFunction(ctx, u"Object")->Construct(ctx, {N(5)});
        EXPECT_EQ(made.IsUndefined(), row.undefinedResult);
        EXPECT_EQ(made.IsObject(), !row.undefinedResult);
        // A string still has its class.
        EXPECT_TRUE(GlobalFunction(ctx, u"Object")->Construct(ctx, {S(u"a")}).IsObject());
    }
}

TEST(Avm1ObjectFunction, RegisterClassTakesFunctionsAndNullOnly) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Function* classFunction = Getter(U());
    const struct {
        Arguments arguments;
        bool expected;
        bool registered;
    } cases[] = {
        {{S(u"sym")}, false, false},
        {{S(u"sym"), N(5)}, false, false},
        {{S(u"sym"), O(classFunction)}, true, true},
        {{S(u"sym"), N(5)}, false, true},
        {{S(u"sym"), Avm1Value::Null()}, true, false},
        {{S(u"sym"), O(classFunction)}, true, true},
        {{S(u"sym"), U()}, true, false},
    };
    int row = 0;
    for (const auto& step : cases) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(Show(Call(ctx, u"Object", u"registerClass", U(), step.arguments)), step.expected ? "true" : "false");
        EXPECT_EQ(ctx->TryGetRegisteredClass(8, u"sym"), step.registered ? classFunction : nullptr);
    }
}

TEST(Avm1ObjectPrototype, Swf5SeesOnlyTheThreeOldMethods) {
    for (int32_t version : {5, 6}) {
        GcRoot<Avm1Context> context = MakeContext(version);
        Avm1Context* ctx = context.Get();
        Avm1Object* prototype = ctx->GetObjectPrototype();
        for (const char16_t* name : {u"toString", u"valueOf", u"toLocaleString"})
            EXPECT_TRUE(prototype->GetMember(name, ctx).IsObject()) << Utf16ToUtf8(name);
        for (const char16_t* name :
             {u"hasOwnProperty", u"isPropertyEnumerable", u"isPrototypeOf", u"addProperty", u"watch", u"unwatch"})
            EXPECT_EQ(prototype->GetMember(name, ctx).IsObject(), version >= 6) << Utf16ToUtf8(name) << " " << version;
    }
}

TEST(Avm1ObjectPrototype, OnlyToLocaleStringHasAPrototype) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* toLocaleString = Lookup(ctx, u"Object.prototype.toLocaleString");
    Avm1Object* prototype = Lookup(ctx, u"Object.prototype.toLocaleString.prototype");
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetMember(u"constructor", ctx).AsObject(), toLocaleString);
    EXPECT_EQ(Lookup(ctx, u"Object.prototype.toString.prototype"), nullptr);
    EXPECT_EQ(Lookup(ctx, u"Math.abs.prototype"), nullptr);
}

}  // namespace Avm1ObjectClassTest

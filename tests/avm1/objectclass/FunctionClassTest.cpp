// Function.prototype.call and apply (receivers, odd argument lists) and the Function
// function, called as natives.

#include <gtest/gtest.h>

#include "avm1/objects/Avm1SuperObject.h"
#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

namespace Avm1FunctionClassTest {

using namespace Avm1CoreBuiltinsTest;

namespace {

// A native that records its receiver and arguments.
struct Recorder {
    Avm1Value receiver;
    Arguments arguments;
    int32_t calls = 0;
    Avm1Function* function = nullptr;

    Recorder() {
        function = NativeFunction([this](Avm1Context*, const Avm1Value& self, const Arguments& given) {
            receiver = self;
            arguments = given;
            ++calls;
            return S(u"ran");
        });
    }
    std::string Shown(Avm1Context* context) const {
        std::string text;
        for (const Avm1Value& value : arguments) text += (text.empty() ? "" : ",") + Show(value, context);
        return text;
    }
};

Avm1Value FunctionMethod(Avm1Context* context, const std::u16string& method, const Avm1Value& self,
                         const Arguments& arguments = {}) {
    return Call(context, u"Function.prototype", method, self, arguments);
}

}  // namespace

TEST(Avm1FunctionCallApply, CallChoosesItsReceiver) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* global = ctx->GetGlobalObject();
    Recorder recorder;
    Avm1Object* object = MakeArrayLike(ctx, {});

    EXPECT_EQ(Show(FunctionMethod(ctx, u"call", O(recorder.function))), "ran");
    EXPECT_EQ(recorder.receiver.AsObject(), global);
    FunctionMethod(ctx, u"call", O(recorder.function), {Avm1Value::Null(), N(1), S(u"b")});
    EXPECT_EQ(recorder.receiver.AsObject(), global);
    EXPECT_EQ(recorder.Shown(ctx), "1,b");
    FunctionMethod(ctx, u"call", O(recorder.function), {O(object)});
    EXPECT_EQ(recorder.receiver.AsObject(), object);
    EXPECT_EQ(recorder.Shown(ctx), "");

    FunctionMethod(ctx, u"call", O(recorder.function), {N(5)});
    Avm1Object* boxed = recorder.receiver.AsObject();
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->GetPrototype(), ctx->GetNumberPrototype());
    EXPECT_EQ(Show(boxed->ValueOf(ctx)), "5");

    // Without a global Number the number makes no object, and the global object stands in.
    global->SetMember(u"Number", U(), ctx);
    FunctionMethod(ctx, u"call", O(recorder.function), {N(5)});
    EXPECT_EQ(recorder.receiver.AsObject(), global);

    // A native reached through a super reference gets the object behind the reference.
    Avm1Object* instance = MakeArrayLike(ctx, {});
    Avm1SuperObject* reference = Avm1SuperObject::Create(O(instance), 1);
    FunctionMethod(ctx, u"call", O(recorder.function), {O(reference)});
    EXPECT_EQ(recorder.receiver.AsObject(), instance);

    // call on something that is no function answers undefined.
    EXPECT_EQ(Show(Call(ctx, u"Function.prototype.call", u"call", O(Lookup(ctx, u"Function.prototype.call")), {N(5)})),
              "undefined");
    EXPECT_EQ(Show(FunctionMethod(ctx, u"call", O(object))), "undefined");
}

TEST(Avm1FunctionCallApply, ApplyReadsAnyObjectWithALength) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Recorder recorder;
    Avm1Object* receiver = MakeArrayLike(ctx, {});
    auto withLength = [ctx](Avm1Value length) {
        Avm1Object* list = MakeArrayLike(ctx, {S(u"a"), S(u"b"), S(u"c")});
        list->SetMember(u"length", length, ctx);
        return O(list);
    };
    const struct {
        const char* label;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {"array", {O(receiver), O(MakeArray(ctx, {N(1), N(2)}))}, "1,2"},
        {"string", {O(receiver), S(u"ab")}, ""},
        {"number", {O(receiver), N(3)}, ""},
        {"missing", {O(receiver)}, ""},
        {"short list", {O(receiver), O(MakeArrayLike(ctx, {S(u"a")}))}, "a"},
        {"length 2 over one element", {O(receiver), withLength(N(2))}, "a,b"},
        {"length 2.7", {O(receiver), withLength(N(2.7))}, "a,b"},
        {"length -1", {O(receiver), withLength(N(-1))}, ""},
        {"length Infinity", {O(receiver), withLength(N(INFINITY))}, ""},
        {"length NaN", {O(receiver), withLength(N(NAN))}, ""},
        {"length \"2\"", {O(receiver), withLength(S(u"2"))}, "a,b"},
        {"length true", {O(receiver), withLength(B(true))}, "a"},
        {"length 5", {O(receiver), withLength(N(5))}, "a,b,c,undefined,undefined"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        recorder.arguments.clear();
        EXPECT_EQ(Show(FunctionMethod(ctx, u"apply", O(recorder.function), row.arguments)), "ran");
        EXPECT_EQ(recorder.receiver.AsObject(), receiver);
        EXPECT_EQ(recorder.Shown(ctx), row.expected);
    }
    // A script-sized length does not make the native build an argument list of that size.
    Avm1Object* huge = MakeArrayLike(ctx, {});
    huge->SetMember(u"length", N(2147483647), ctx);
    const int32_t calls = recorder.calls;
    EXPECT_ANY_THROW(FunctionMethod(ctx, u"apply", O(recorder.function), {O(receiver), O(huge)}));
    EXPECT_EQ(recorder.calls, calls);
    EXPECT_EQ(Show(FunctionMethod(ctx, u"apply", N(1), {O(receiver)})), "undefined");
}

TEST(Avm1FunctionClass, FunctionReturnsItsArgumentOrAnObject) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    auto* functionClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"Function"));
    ASSERT_NE(functionClass, nullptr);
    EXPECT_EQ(Show(functionClass->InvokeAsScriptFrame(ctx, U(), {S(u"x")})), "x");
    Avm1Object* plain = functionClass->InvokeAsScriptFrame(ctx, U(), {}).AsObject();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPrototype(), nullptr);
    Avm1Object* made = functionClass->Construct(ctx, {}).AsObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPrototype(), ctx->GetFunctionPrototype());
    EXPECT_EQ(Lookup(ctx, u"Function.prototype.constructor"), functionClass);
}

TEST(Avm1FunctionClass, Swf5HasNoGlobalFunctionButSeesCallAndApply) {
    GcRoot<Avm1Context> context = MakeContext(5);
    Avm1Context* ctx = context.Get();
    EXPECT_TRUE(ctx->GetGlobalObject()->GetMember(u"Function", ctx).IsUndefined());
    Avm1Object* functionPrototype = ctx->GetFunctionPrototype();
    EXPECT_TRUE(functionPrototype->GetMember(u"apply", ctx).IsObject());
    auto* call = dynamic_cast<Avm1Function*>(functionPrototype->GetMember(u"call", ctx).AsObject());
    ASSERT_NE(call, nullptr);
    Recorder recorder;
    EXPECT_EQ(Show(call->InvokeAsScriptFrame(ctx, O(recorder.function), {U(), N(4)})), "ran");
    EXPECT_EQ(recorder.Shown(ctx), "4");
}

TEST(Avm1FunctionClass, PrimitiveSuperInitializersWrapTheReceiver) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    auto* stringClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"String"));
    auto* numberClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"Number"));
    ASSERT_TRUE(stringClass && numberClass && stringClass->nativeConstructorBody && numberClass->nativeConstructorBody);

    Avm1Object* text = MakeArrayLike(ctx, {});
    text->DeleteMember(u"length", ctx);
    EXPECT_EQ(Show(stringClass->nativeConstructorBody(ctx, O(text), {S(u"abc")})), "abc");
    Avm1Value primitive;
    ASSERT_TRUE(text->TryGetPrimitiveValue(primitive));
    EXPECT_EQ(Show(primitive), "abc");
    EXPECT_TRUE(text->IsBuiltinInstance());
    EXPECT_EQ(Show(text->GetMember(u"length", ctx)), "3");
    const uint32_t attributes = text->GetMemberAttributes(u"length", ctx);
    EXPECT_EQ(attributes & (Avm1Object::DontEnum | Avm1Object::DontDelete), Avm1Object::DontEnum | Avm1Object::DontDelete);

    Avm1Object* number = MakeArrayLike(ctx, {});
    number->DeleteMember(u"length", ctx);
    EXPECT_EQ(Show(numberClass->nativeConstructorBody(ctx, O(number), {N(7)})), "7");
    ASSERT_TRUE(number->TryGetPrimitiveValue(primitive));
    EXPECT_EQ(Show(primitive), "7");
    EXPECT_FALSE(number->HasOwnMember(u"length", ctx));
    // A receiver that is no object is left alone; the conversion is the answer all the same.
    EXPECT_EQ(Show(numberClass->nativeConstructorBody(ctx, N(1), {S(u"8")})), "8");
}

}  // namespace Avm1FunctionClassTest

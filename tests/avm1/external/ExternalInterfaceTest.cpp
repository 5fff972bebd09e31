// The ExternalInterface bridge: host functions, the external handler, callbacks, and the
// conversion of values in both directions with their depth limit.

#include <gtest/gtest.h>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcRoot.h"

namespace Avm1ExternalTest {

using Arguments = std::vector<Avm1Value>;

class ExternalBridge : public ::testing::Test {
protected:
    ExternalBridge() { Avm1Builtins::InstallAll(context.Get()); }

    Avm1Function* Native() {
        return GcNew<Avm1Function>([](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::Undefined(); });
    }
    // ExternalInterface.call through the builtin.
    Avm1Value CallNative(const Arguments& arguments) {
        Avm1Object* flash = context->GetGlobalObject()->GetMember(u"flash", context.Get()).AsObject();
        Avm1Object* external = flash->GetMember(u"external", context.Get()).AsObject();
        Avm1Object* bridge = external->GetMember(u"ExternalInterface", context.Get()).AsObject();
        auto* call = dynamic_cast<Avm1Function*>(bridge->GetMember(u"call", context.Get()).AsObject());
        return call->InvokeAsScriptFrame(context.Get(), Avm1Value::FromObject(bridge), arguments);
    }

    GcRoot<Avm1Context> context{GcNew<Avm1Context>(8, nullptr, nullptr)};
};


TEST_F(ExternalBridge, HostFunctionsNeedTheVorbelinPrefixAndAHostHook) {
    std::vector<std::u16string> asked;
    Avm1Value result;
    EXPECT_FALSE(context->TryCallHostFunction(u"Vorbelin.stick", {}, result)) << "no host hook";
    context->callProductFunction = [&asked](const std::u16string& name, const std::vector<SwfExternalValue>& arguments,
                                            SwfExternalValue& answer) {
        asked.push_back(name);
        if (name != u"Vorbelin.stick") return false;
        answer.kind = SwfExternalValue::KindObject;
        answer.objectValue = std::make_shared<Dictionary<std::u16string, SwfExternalValue>>();
        answer.objectValue->Set(u"x", SwfExternalValue::Number(arguments.at(0).numberValue));
        answer.objectValue->Set(u"y", SwfExternalValue::Number(-1));
        return true;
    };
    EXPECT_FALSE(context->TryCallHostFunction(u"Vorbelin", {}, result)) << "shorter than the prefix";
    EXPECT_FALSE(context->TryCallHostFunction(u"vorbelin.stick", {}, result)) << "the prefix is case-sensitive";
    EXPECT_FALSE(context->TryCallHostFunction(u"Vorbelin.", {}, result)) << "reaches the hook, which declines";
    ASSERT_TRUE(context->TryCallHostFunction(u"Vorbelin.stick", {Avm1Value::FromNumber(1)}, result));
    Avm1Object* object = result.AsObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetOwnMemberNames(context.Get()), (std::vector<std::u16string>{u"__proto__", u"x", u"y"}))
        << "a linked prototype is an own member";
    EXPECT_EQ(object->GetMember(u"x", context.Get()).GetNumber(), 1);
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"Vorbelin.", u"Vorbelin.stick"}));
}

TEST_F(ExternalBridge, TheCallNativeTriesHostFunctionsThenTheExternalHandler) {
    std::vector<std::u16string> external;
    context->callProductFunction = [](const std::u16string& name, const std::vector<SwfExternalValue>&,
                                      SwfExternalValue& answer) {
        answer = SwfExternalValue{};
        return name == u"Vorbelin.stick";
    };
    EXPECT_TRUE(CallNative({Avm1Value::FromString(u"Vorbelin.stick"), Avm1Value::FromNumber(1)}).IsNull());
    EXPECT_TRUE(CallNative({Avm1Value::FromString(u"Vorbelin.other")}).IsNull()) << "no external handler";
    context->externalCallHandler = [&external](const std::u16string& name, const std::vector<SwfExternalValue>&,
                                               SwfExternalValue& answer) {
        external.push_back(name);
        answer = SwfExternalValue::String(u"answer");
        return true;
    };
    EXPECT_EQ(CallNative({Avm1Value::FromNumber(12)}).AsString(), u"answer");
    EXPECT_EQ(external, std::vector<std::u16string>{u"12"}) << "a number skips the host functions and becomes text";
    EXPECT_TRUE(CallNative({Avm1Value::Null()}).IsNull());
}

TEST_F(ExternalBridge, CallbacksNeedAnExternalHandlerANameAndAFunction) {
    Avm1Function* function = Native();
    EXPECT_FALSE(context->AddExternalCallback(u"ping", Avm1Value::Null(), function));
    context->externalCallHandler = [](const std::u16string&, const std::vector<SwfExternalValue>&, SwfExternalValue&) {
        return true;
    };
    EXPECT_FALSE(context->AddExternalCallback(u"", Avm1Value::Null(), function));
    EXPECT_FALSE(context->AddExternalCallback(u"ping", Avm1Value::Null(), nullptr));
    Avm1Object* receiver = Avm1Object::Create();
    EXPECT_TRUE(context->AddExternalCallback(u"ping", Avm1Value::FromObject(receiver), function));
    EXPECT_TRUE(context->AddExternalCallback(u"ping", Avm1Value::Null(), function));
    ASSERT_EQ(context->externalCallbacks.Count(), 1);
    EXPECT_TRUE(context->externalCallbacks.FindValue(u"ping")->receiver.IsNull()) << "overwritten";
}

TEST_F(ExternalBridge, FunctionsBecomeNullAndDeepContainersStopAtSixtyFour) {
    Avm1Array* array = context->CreateArray(0);
    array->Push(Avm1Value::FromObject(Native()));
    array->Push(Avm1Value::FromBoolean(true));
    const SwfExternalValue converted = context->ToExternalValue(Avm1Value::FromObject(array), 0);
    ASSERT_EQ(converted.kind, SwfExternalValue::KindArray);
    EXPECT_EQ(converted.arrayValue->at(0).kind, SwfExternalValue::KindNull);
    EXPECT_TRUE(converted.arrayValue->at(1).boolValue);

    Avm1Object* holder = Avm1Object::Create();
    holder->SetOwnMember(u"f", Avm1Value::FromObject(Native()));
    EXPECT_EQ(context->ToExternalValue(Avm1Value::FromObject(holder), 0).objectValue->FindValue(u"f")->kind,
              SwfExternalValue::KindNull);

    Avm1Array* top = context->CreateArray(0);
    Avm1Array* at = top;
    for (int i = 0; i < 70; ++i) {
        Avm1Array* next = context->CreateArray(0);
        at->Push(Avm1Value::FromObject(next));
        at = next;
    }
    SwfExternalValue walk = context->ToExternalValue(Avm1Value::FromObject(top), 0);
    int depth = 0;
    while (walk.kind == SwfExternalValue::KindArray) {
        ++depth;
        const SwfExternalValue inner = walk.arrayValue->at(0);
        walk = inner;
    }
    EXPECT_EQ(depth, 64) << "the 65th level is null";

    SwfExternalValue nested;
    SwfExternalValue* cursor = &nested;
    for (int i = 0; i < 70; ++i) {
        cursor->kind = SwfExternalValue::KindArray;
        cursor->arrayValue = std::make_shared<std::vector<SwfExternalValue>>(1);
        cursor = &cursor->arrayValue->at(0);
    }
    Avm1Value back = context->FromExternalValue(nested, 0);
    depth = 0;
    for (auto* level = dynamic_cast<Avm1Array*>(back.AsObject()); level;
         level = dynamic_cast<Avm1Array*>(level->GetAt(0).AsObject()))
        ++depth;
    EXPECT_EQ(depth, 64);
}

TEST_F(ExternalBridge, ReturnedArraysFollowTheCurrentArrayClass) {
    Avm1Object* ownPrototype = Avm1Object::Create();
    Avm1Function* ownArray = Native();
    ownArray->SetOwnMember(u"prototype", Avm1Value::FromObject(ownPrototype));
    context->GetGlobalObject()->SetMember(u"Array", Avm1Value::FromObject(ownArray), context.Get());
    SwfExternalValue array;
    array.kind = SwfExternalValue::KindArray;
    array.arrayValue = std::make_shared<std::vector<SwfExternalValue>>(1, SwfExternalValue::String(u"a"));
    Avm1Object* back = context->FromExternalValue(array, 0).AsObject();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPrototype(), ownPrototype);
    SwfExternalValue undefinedValue;
    undefinedValue.kind = SwfExternalValue::KindUndefined;
    EXPECT_TRUE(context->FromExternalValue(undefinedValue, 0).IsUndefined());
    SwfExternalValue emptyText;
    emptyText.kind = SwfExternalValue::KindString;
    EXPECT_EQ(context->FromExternalValue(emptyText, 0).AsString(), u"");
}

}  // namespace Avm1ExternalTest

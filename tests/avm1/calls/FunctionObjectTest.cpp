// Function objects driven from native code: construction with odd "prototype" values,
// native construct bodies, the constructor members by SWF version, names and strings.

#include <gtest/gtest.h>

#include "avm1/objects/Avm1Function.h"
#include "base/core/Exception.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

Avm1Function* ScriptFunction(const std::vector<uint8_t>& body) {
    auto code = std::make_shared<const std::vector<uint8_t>>(body);
    return GcNew<Avm1Function>(code, 0, static_cast<uint32_t>(body.size()));
}

Avm1Function* Native(Avm1Function::NativeBody body) { return GcNew<Avm1Function>(std::move(body)); }

}  // namespace

TEST(Avm1FunctionObjects, ConstructorsRefuseEmptyBodies) {
    EXPECT_THROW(Avm1Function(Avm1Function::NativeBody{}), ArgumentNullException);
    EXPECT_THROW(Avm1Function(Avm1Function::Code{}, 0, 0), ArgumentNullException);
}

TEST(Avm1FunctionObjects, APrimitivePrototypeIsKeptAsHiddenProto) {
    ActionMachine machine(7);
    Avm1Context* context = machine.context.Get();
    Avm1Function* function = ScriptFunction({0});
    GcRoot<Avm1Function> pin(function);
    function->SetOwnMember(u"prototype", Avm1Value::FromNumber(5), context);
    Avm1Object* instance = function->Construct(context, {}).AsObject();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetPrototype(), nullptr);
    EXPECT_EQ(instance->GetPrototypeValue().GetNumber(), 5);
    EXPECT_EQ(instance->GetMemberAttributes(u"__proto__", context), Avm1Object::DontEnum | Avm1Object::DontDelete);
}

TEST(Avm1FunctionObjects, NativeConstructionResults) {
    ActionMachine machine(7);
    Avm1Context* context = machine.context.Get();
    // A construct body that answers a primitive: `new` yields it.
    Avm1Function* primitive = Native([](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::Undefined();
    });
    GcRoot<Avm1Function> pinPrimitive(primitive);
    primitive->nativeNewBody = [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::FromNumber(3);
    };
    EXPECT_EQ(primitive->Construct(context, {}).GetNumber(), 3);

    // A call body used through `new` that answers another object: that object is the
    // result and records the constructor.
    GcRoot<Avm1Object> other(Avm1Object::Create());
    Avm1Object* otherObject = other.Get();
    Avm1Function* replacing = Native([otherObject](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::FromObject(otherObject);
    });
    GcRoot<Avm1Function> pinReplacing(replacing);
    const Avm1Value made = replacing->Construct(context, {});
    EXPECT_EQ(made.AsObject(), otherObject);
    EXPECT_EQ(otherObject->GetMember(u"__constructor__", context).AsObject(), replacing);

    // A script constructor's object result is ignored.
    Avm1Function* script = ScriptFunction({0});
    GcRoot<Avm1Function> pinScript(script);
    machine.interpreter->scriptCallHook = [otherObject](Avm1Function*, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::FromObject(otherObject);
    };
    Avm1Object* instance = script->Construct(context, {}).AsObject();
    EXPECT_NE(instance, otherObject);
    EXPECT_EQ(instance->GetMember(u"__constructor__", context).AsObject(), script);
}

TEST(Avm1FunctionObjects, ConstructorMembersFollowTheSwfVersion) {
    struct Row {
        int32_t version;
        bool hasConstructor;
    };
    for (const Row& row : std::vector<Row>{{5, true}, {6, true}, {7, false}}) {
        SCOPED_TRACE(row.version);
        ActionMachine machine(row.version);
        Avm1Context* context = machine.context.Get();
        Avm1Function* function = ScriptFunction({0});
        GcRoot<Avm1Function> pin(function);
        GcRoot<Avm1Object> instance(Avm1Object::Create());
        function->InitializeInstance(instance.Get(), context);
        Avm1Value value;
        EXPECT_EQ(instance->TryGetPlainValue(u"constructor", value, context), row.hasConstructor);
        EXPECT_TRUE(instance->TryGetPlainValue(u"__constructor__", value, context));
        EXPECT_EQ(instance->GetMemberAttributes(u"__constructor__", context) & Avm1Object::DontEnum, Avm1Object::DontEnum);
        // Hidden from SWF 5 code only.
        EXPECT_EQ(instance->IsVisibleToVersion(u"__constructor__", context), row.version >= 6);
        EXPECT_EQ(instance->GetConstructorObject(), function);
    }
}

TEST(Avm1FunctionObjects, NamesAndStrings) {
    Avm1Function* anonymous = ScriptFunction({0});
    GcRoot<Avm1Function> pinAnonymous(anonymous);
    EXPECT_EQ(anonymous->GetDefaultString(), u"[function ]");
    EXPECT_EQ(anonymous->GetDisplayName(), u"<anon>@0");
    anonymous->name = u"later";
    EXPECT_EQ(anonymous->GetDisplayName(), u"<anon>@0");

    Avm1Function* native = Native([](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::Undefined();
    });
    GcRoot<Avm1Function> pinNative(native);
    native->name = u"N";
    EXPECT_EQ(native->GetDefaultString(), u"[native function N]");
    EXPECT_EQ(native->GetDisplayName(), u"native N");
    EXPECT_FALSE(native->NeedsSuperObject());
    EXPECT_TRUE(anonymous->NeedsSuperObject());

    // A parameter "this" counts only when it lives in the activation.
    anonymous->parameters = {{u"this", 1}};
    EXPECT_FALSE(anonymous->DeclaresThisParameter());
    Avm1Function* declaring = ScriptFunction({0});
    GcRoot<Avm1Function> pinDeclaring(declaring);
    declaring->parameters = {{u"a", 0}, {u"this", 0}};
    EXPECT_TRUE(declaring->DeclaresThisParameter());
}

TEST(Avm1FunctionObjects, ScriptCallWithoutInterpreterIsUndefined) {
    Avm1Function* function = ScriptFunction({0x96, 0x02, 0x00, 0x08, 0x00, 0x3E, 0x00});
    GcRoot<Avm1Function> pin(function);
    EXPECT_TRUE(function->InvokeAsScriptFrame(nullptr, Avm1Value::Undefined(), {}).IsUndefined());
}

TEST(Avm1FunctionObjects, NativeCallsScriptFunctionOutsideAnyScript) {
    // A function made by a frame script, called later from native code (an event, say):
    // it owns the execution state for the call and returns its value.
    ActionMachine machine(7);
    machine.Run(R"(
        DefineFunction "twice" ("x") tEnd
          Push "x"
          GetVariable
          Push 2
          Multiply
          Return
        tEnd:)");
    Avm1Context* context = machine.context.Get();
    Avm1Object* rootObject = context->WrapDisplayObject(machine.root);
    auto* function = dynamic_cast<Avm1Function*>(rootObject->GetMember(u"twice", context).AsObject());
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->InvokeAsScriptFrame(context, Avm1Value::Undefined(), {Avm1Value::FromNumber(21)}).GetNumber(), 42);
    EXPECT_EQ(machine.interpreter->CallDepth(), 0);
    EXPECT_EQ(machine.interpreter->ExecutionState()->inUse, 0);
}

}  // namespace Avm1ActionsTest

// The global functions of the ASnative table (ASnative, ASconstructor, ASSetNative,
// ASSetNativeAccessor), the natives that exist only inside the table, and the Error class.
// Classes the core installer lacks (Stage, a filter, Transform) are defined by the test,
// which then builds the table again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1ErrorBuiltins.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcRoot.h"
#include "base/text/Utf.h"

namespace Avm1NativesTest {

using Arguments = std::vector<Avm1Value>;

class Avm1NativeCalls : public ::testing::Test {
protected:
    Avm1NativeCalls() {
        Avm1Context* ctx = context.Get();
        Avm1Builtins::InstallAll(ctx);
        Avm1Object* global = ctx->GetGlobalObject();
        stage = Avm1Object::Create();
        stage->SetOwnMember(u"scaleMode", Avm1Value::FromString(u"showAll"));
        global->SetOwnMember(u"Stage", Avm1Value::FromObject(stage));
        // Stand-ins for the global functions of category 100 that tell their calls apart.
        for (const char16_t* name : {u"escape", u"parseInt"}) {
            const std::u16string tag = std::u16string(name) + u":";
            global->SetOwnMember(name, Avm1Value::FromObject(Native([tag](Avm1Context* c, const Avm1Value&, const Arguments& arguments) {
                return Avm1Value::FromString(tag + Avm1Value::ToString(arguments.at(0), c));
            })));
        }

        // flash.filters.BlurFilter with an accessor blurX on its prototype, and
        // flash.geom.Transform.
        Avm1Object* flash = global->GetMember(u"flash", ctx).AsObject();
        Avm1Object* filters = Avm1Object::Create();
        Avm1Object* geom = Avm1Object::Create();
        flash->SetOwnMember(u"filters", Avm1Value::FromObject(filters));
        flash->SetOwnMember(u"geom", Avm1Value::FromObject(geom));
        Avm1Function* blur = Native([](Avm1Context*, const Avm1Value&, const Arguments&) {
            return Avm1Value::FromString(u"blur called");
        });
        Avm1Object* blurPrototype = Avm1Object::Create();
        blur->SetOwnMember(u"prototype", Avm1Value::FromObject(blurPrototype));
        blurPrototype->DefineAccessor(u"blurX", Native([](Avm1Context* c, const Avm1Value& self, const Arguments&) {
            return self.AsObject()->GetMember(u"_blurX", c);
        }), Native([](Avm1Context* c, const Avm1Value& self, const Arguments& arguments) {
            self.AsObject()->SetOwnMember(u"_blurX", arguments.at(0), c);
            return Avm1Value::Undefined();
        }));
        filters->SetOwnMember(u"BlurFilter", Avm1Value::FromObject(blur));
        geom->SetOwnMember(u"Transform", Avm1Value::FromObject(Native([](Avm1Context*, const Avm1Value&, const Arguments&) {
            return Avm1Value::FromString(u"transform called");
        })));
        // The table again, now that the set has these classes.
        Avm1NativeTable::Install(ctx);
        Avm1NativeTable::AddLateEntries(ctx);
    }

    static Avm1Function* Native(Avm1Function::NativeBody body) { return GcNew<Avm1Function>(std::move(body)); }

    Avm1Function* GlobalFunction(const std::u16string& name) {
        return dynamic_cast<Avm1Function*>(context->GetGlobalObject()->GetMember(name, context.Get()).AsObject());
    }

    Avm1Value CallGlobal(const std::u16string& name, const Arguments& arguments, const Avm1Value& self = Avm1Value::Undefined()) {
        Avm1Function* function = GlobalFunction(name);
        return function ? function->InvokeAsScriptFrame(context.Get(), self, arguments) : Avm1Value::FromString(u"<none>");
    }

    // ASnative(category, index) called with the receiver and arguments; "<none>" when
    // ASnative gave no function.
    Avm1Value CallNative(int32_t category, int32_t index, const Avm1Value& self, const Arguments& arguments = {}) {
        const Avm1Value made = CallGlobal(u"ASnative", {Avm1Value::FromNumber(category), Avm1Value::FromNumber(index)});
        auto* function = dynamic_cast<Avm1Function*>(made.AsObject());
        return function ? function->InvokeAsScriptFrame(context.Get(), self, arguments) : Avm1Value::FromString(u"<none>");
    }

    std::string Text(const Avm1Value& value) { return Utf16ToUtf8(Avm1Value::ToString(value, context.Get())); }

    static Avm1Value S(const char16_t* text) { return Avm1Value::FromString(text); }
    static Avm1Value N(double number) { return Avm1Value::FromNumber(number); }

    GcRoot<Avm1Context> context{GcNew<Avm1Context>(8, nullptr, nullptr)};
    GcRoot<Avm1Interpreter> interpreter{GcNew<Avm1Interpreter>(context.Get(), nullptr)};
    Avm1Object* stage = nullptr;
};

TEST_F(Avm1NativeCalls, NumbersThatExistAndNumbersThatDoNot) {
    struct Row {
        int32_t category;
        int32_t index;
        Avm1Value self;
        Arguments arguments;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {100, 0, Avm1Value::Undefined(), {S(u"a b")}, "escape:a b"},
        {100, 2, Avm1Value::Undefined(), {S(u"12px")}, "parseInt:12px"},
        {100, 1, Avm1Value::Undefined(), {}, "undefined"},               // no unescape here
        {102, 0, S(u"abc\u00e9!"), {}, "ABC\u00e9!"},                    // ASCII letters only
        {102, 1, S(u"\u00c0BC"), {}, "\u00c0bc"},
        {106, 2, Avm1Value::Undefined(), {S(u"5")}, "5"},                // Number
        {107, 2, Avm1Value::Undefined(), {N(1)}, "true"},                // Boolean
        {200, 99, Avm1Value::Undefined(), {N(1), N(2)}, "NaN"},          // the category's default
        {251, 99, Avm1Value::Undefined(), {}, "undefined"},              // an empty number
        {2, 0, Avm1Value::Undefined(), {}, "false"},                     // not inside `new`
        {666, 1, Avm1Value::Undefined(), {}, "showAll"},                 // Stage.scaleMode
        {1102, 0, Avm1Value::Undefined(), {}, "blur called"},            // filter constructor
        {1106, 0, Avm1Value::Undefined(), {}, "transform called"},
        {99999, 0, Avm1Value::Undefined(), {}, "<none>"},
        {-1, 0, Avm1Value::Undefined(), {}, "<none>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.category) + ", " + std::to_string(row.index));
        const Avm1Value result = CallNative(row.category, row.index, row.self, row.arguments);
        EXPECT_EQ(result.IsUndefined() ? std::string("undefined") : Text(result), row.expected);
    }
    // The default of category 200 still converts its operands (valueOf runs).
    int32_t conversions = 0;
    Avm1Object* operand = Avm1Object::Create();
    operand->SetOwnMember(u"valueOf", Avm1Value::FromObject(Native([&conversions](Avm1Context*, const Avm1Value&, const Arguments&) {
        ++conversions;
        return Avm1Value::FromNumber(1);
    })));
    EXPECT_TRUE(std::isnan(CallNative(200, 99, Avm1Value::Undefined(), {Avm1Value::FromObject(operand), N(2),
                                                                         Avm1Value::FromObject(operand)}).GetNumber()));
    EXPECT_EQ(conversions, 1) << "only the first two operands";
}

TEST_F(Avm1NativeCalls, StageFilterAndReceiverAccessors) {
    CallNative(666, 2, Avm1Value::Undefined(), {S(u"noScale")});
    EXPECT_EQ(Text(stage->GetMember(u"scaleMode", context.Get())), "noScale");

    Avm1Object* filter = Avm1Object::Create();
    CallNative(1102, 2, Avm1Value::FromObject(filter), {N(8)});
    EXPECT_EQ(Text(filter->GetMember(u"_blurX", context.Get())), "8");
    EXPECT_EQ(Text(CallNative(1102, 1, Avm1Value::FromObject(filter))), "8");
    EXPECT_TRUE(CallNative(1102, 1, N(3)).IsUndefined()) << "no receiver object";
    EXPECT_TRUE(CallNative(1102, 3, Avm1Value::FromObject(filter)).IsUndefined()) << "blurY has no accessor";

    // Transform's "matrix" is looked up on the receiver at each call.
    Avm1Object* transform = Avm1Object::Create();
    EXPECT_TRUE(CallNative(1106, 101, Avm1Value::FromObject(transform)).IsUndefined());
    transform->DefineAccessor(u"matrix", Native([](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromString(u"m");
    }), nullptr);
    EXPECT_EQ(Text(CallNative(1106, 101, Avm1Value::FromObject(transform))), "m");
}

TEST_F(Avm1NativeCalls, SetNativeNamesNumbersOnAnObject) {
    Avm1Object* target = Avm1Object::Create();
    target->SetPrototype(context->GetObjectPrototype());
    const Avm1Value self = Avm1Value::FromObject(target);
    CallGlobal(u"ASSetNative", {self, N(100), S(u"esc,,parse"), N(0)});
    auto call = [&](const char16_t* name, const Arguments& arguments) {
        auto* function = dynamic_cast<Avm1Function*>(target->GetMember(name, context.Get()).AsObject());
        return function ? Text(function->InvokeAsScriptFrame(context.Get(), self, arguments)) : std::string("<none>");
    };
    EXPECT_EQ(call(u"esc", {S(u"a b")}), "escape:a b");
    EXPECT_EQ(call(u"parse", {S(u"12px")}), "parseInt:12px") << "the empty name still takes index 1";

    // A leading version digit hides the new member from older movies.
    CallGlobal(u"ASSetNative", {self, N(100), S(u"7x,esc")});
    EXPECT_TRUE(target->HasOwnMember(u"x", context.Get()));
    context->defaultSwfVersion = 6;
    EXPECT_FALSE(target->IsVisibleToVersion(u"x", context.Get()));
    EXPECT_TRUE(target->IsVisibleToVersion(u"esc", context.Get())) << "esc existed before";
    context->defaultSwfVersion = 7;
    EXPECT_TRUE(target->IsVisibleToVersion(u"x", context.Get()));
    context->defaultSwfVersion = 8;

    // Accessors take two numbers each: getter, then setter.
    CallGlobal(u"ASSetNativeAccessor", {self, N(102), S(u"up"), N(0)});
    EXPECT_EQ(Text(target->GetMember(u"up", context.Get())), "[OBJECT OBJECT]");
    // Fewer than three arguments, or a primitive target: nothing to see, nothing breaks.
    EXPECT_TRUE(CallGlobal(u"ASSetNative", {self, N(100)}).IsUndefined());
    EXPECT_TRUE(CallGlobal(u"ASSetNative", {N(1), N(100), S(u"esc")}).IsUndefined());
}

TEST_F(Avm1NativeCalls, ConstructorsAndTheGlobalFunctions) {
    const Avm1Value made = CallGlobal(u"ASconstructor", {N(252), N(0)});
    Avm1Object* function = made.AsObject();
    ASSERT_NE(function, nullptr);
    Avm1Object* prototype = function->GetMember(u"prototype", context.Get()).AsObject();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetMember(u"constructor", context.Get()).AsObject(), function);
    EXPECT_EQ(prototype->GetMemberAttributes(u"constructor") & (Avm1Object::DontEnum | Avm1Object::DontDelete),
              Avm1Object::DontEnum | Avm1Object::DontDelete);
    EXPECT_EQ(prototype->GetPrototype(), context->GetObjectPrototype());
    EXPECT_TRUE(CallGlobal(u"ASconstructor", {N(252)}).IsUndefined());

    Avm1Object* global = context->GetGlobalObject();
    for (const char16_t* name : {u"ASnative", u"ASconstructor", u"ASSetNative", u"ASSetNativeAccessor", u"enableDebugConsole"}) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        ASSERT_NE(GlobalFunction(name), nullptr);
        EXPECT_NE(global->GetMemberAttributes(name) & Avm1Object::DontEnum, 0u);
        const bool linked = std::u16string(name).starts_with(u"ASSet");
        EXPECT_EQ(GlobalFunction(name)->GetPrototype(), linked ? context->GetFunctionPrototype() : nullptr);
    }
}

TEST_F(Avm1NativeCalls, SharedObjectEntriesFillTheirCategory) {
    Avm1Object* sharedObject = Avm1Object::Create();
    Avm1Object* sharedPrototype = Avm1Object::Create();
    sharedPrototype->SetOwnMember(u"flush", Avm1Value::FromObject(Native([](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromString(u"flushed");
    })));
    sharedObject->SetOwnMember(u"getRemote", Avm1Value::FromObject(Native([](Avm1Context*, const Avm1Value&, const Arguments&) {
        return Avm1Value::FromString(u"remote");
    })));
    Avm1NativeTable::AddSharedObjectEntries(
        context.Get(), sharedObject, sharedPrototype,
        [](Avm1Context*, const Avm1Value&, const Arguments&) { return Avm1Value::FromString(u"a"); }, nullptr, nullptr);
    EXPECT_EQ(Text(CallNative(2106, 2, Avm1Value::Undefined())), "flushed");
    EXPECT_EQ(Text(CallNative(2106, 202, Avm1Value::Undefined())), "a");
    EXPECT_EQ(Text(CallNative(2106, 203, Avm1Value::Undefined())), "remote");
    EXPECT_TRUE(CallNative(2106, 204, Avm1Value::Undefined()).IsUndefined());
}

// ---- Error ----

TEST_F(Avm1NativeCalls, ErrorMessageNameAndToString) {
    Avm1Function* error = GlobalFunction(u"Error");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(context->GetGlobalObject()->GetMemberAttributes(u"Error") & Avm1Object::DontEnum, 0u);
    auto make = [&](const Arguments& arguments) { return error->Construct(context.Get(), arguments).AsObject(); };
    auto toString = [&](Avm1Object* object) {
        auto* method = dynamic_cast<Avm1Function*>(object->GetMember(u"toString", context.Get()).AsObject());
        return method ? method->InvokeAsScriptFrame(context.Get(), Avm1Value::FromObject(object), {})
                      : Avm1Value::FromString(u"<none>");
    };

    Avm1Object* boom = make({S(u"boom")});
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(Text(boom->GetMember(u"message", context.Get())), "boom");
    EXPECT_EQ(Text(toString(boom)), "boom");
    EXPECT_EQ(Text(boom->GetMember(u"name", context.Get())), "Error");

    Avm1Object* plain = make({});
    EXPECT_EQ(Text(plain->GetMember(u"message", context.Get())), "Error");
    EXPECT_EQ(Text(toString(plain)), "Error");
    EXPECT_FALSE(plain->HasOwnMember(u"message", context.Get()));

    const Avm1Value five = toString(make({N(5)}));
    EXPECT_TRUE(five.IsNumber()) << "the message as it is, not as text";
    EXPECT_EQ(five.GetNumber(), 5);

    EXPECT_TRUE(boom->HasOwnMember(u"message", context.Get())) << "the constructor wrote it";

    // Object.prototype.toString names the class.
    auto* objectToString =
        dynamic_cast<Avm1Function*>(context->GetObjectPrototype()->GetMember(u"toString", context.Get()).AsObject());
    ASSERT_NE(objectToString, nullptr);
    EXPECT_EQ(Text(objectToString->InvokeAsScriptFrame(context.Get(), Avm1Value::FromObject(boom), {})), "[object Error]");

    // Error.prototype.toString on something that is no object.
    auto* prototypeToString = dynamic_cast<Avm1Function*>(
        error->GetPrototypeObject(context.Get())->GetMember(u"toString", context.Get()).AsObject());
    ASSERT_NE(prototypeToString, nullptr);
    EXPECT_TRUE(prototypeToString->InvokeAsScriptFrame(context.Get(), N(5), {}).IsUndefined());
}

TEST(Avm1ErrorInstall, ThePrototypeMembersAreHiddenAndTheClassIsOnTheGlobalObject) {
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(8, nullptr, nullptr));
    Avm1ErrorBuiltins::Install(context.Get());
    Avm1Object* global = context->GetGlobalObject();
    auto* error = dynamic_cast<Avm1Function*>(global->GetMember(u"Error", context.Get()).AsObject());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->name, u"Error");
    Avm1Object* prototype = error->GetPrototypeObject(context.Get());
    ASSERT_NE(prototype, nullptr);
    for (const char16_t* name : {u"message", u"name", u"toString", u"constructor"}) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        EXPECT_TRUE(prototype->HasOwnMember(name, context.Get()));
        EXPECT_NE(prototype->GetMemberAttributes(name) & Avm1Object::DontEnum, 0u);
    }
    EXPECT_EQ(prototype->GetMember(u"constructor", context.Get()).AsObject(), error);
    EXPECT_NE(global->GetMemberAttributes(u"Error") & Avm1Object::DontEnum, 0u);
    EXPECT_EQ(std::find(error->retained.begin(), error->retained.end(), prototype) != error->retained.end(), true)
        << "the construct behaviour's prototype is kept for the collector";
}

TEST_F(Avm1NativeCalls, ErrorCalledAsAFunctionSetsOnlyAGivenMessage) {
    Avm1Function* error = GlobalFunction(u"Error");
    ASSERT_NE(error, nullptr);
    // A derived class's super call: the message lands on the derived instance.
    Avm1Object* derived = Avm1Object::Create();
    derived->SetPrototype(error->GetPrototypeObject(context.Get()));
    EXPECT_TRUE(error->InvokeAsScriptFrame(context.Get(), Avm1Value::FromObject(derived), {S(u"bad")}).IsUndefined());
    EXPECT_EQ(Text(derived->GetMember(u"message", context.Get())), "bad");
    Avm1Object* other = Avm1Object::Create();
    error->InvokeAsScriptFrame(context.Get(), Avm1Value::FromObject(other), {Avm1Value::Undefined()});
    EXPECT_FALSE(other->HasOwnMember(u"message", context.Get()));
    error->InvokeAsScriptFrame(context.Get(), Avm1Value::FromObject(other), {Avm1Value::Null()});
    EXPECT_TRUE(other->GetMember(u"message", context.Get()).IsNull());
}

}  // namespace Avm1NativesTest

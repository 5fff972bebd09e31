// The ASnative table: numbers from the method lists and the late entries, getters and
// setters by name, the XML escape native, and what ASnative answers.

#include <gtest/gtest.h>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/natives/Avm1NativeTable.h"
#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Function.h"
#include "base/gc/GcRoot.h"

namespace Avm1NativeTableTest {

using Arguments = std::vector<Avm1Value>;

class NativeNumbers : public ::testing::Test {
protected:
    NativeNumbers() {
        // Classes the core installer lacks, defined before the set is finished.
        installer = [this](Avm1Context* installing) {
            Avm1Object* global = installing->GetGlobalObject();
            mouse = Avm1Object::Create();
            global->SetOwnMember(u"Mouse", Avm1Value::FromObject(mouse));
            mouse->SetOwnMember(u"show", Avm1Value::FromObject(Named(u"show")));
            textField = Avm1Object::Create();
            Avm1Object* textFieldPrototype = Avm1Object::Create();
            global->SetOwnMember(u"TextField", Avm1Value::FromObject(textField));
            textField->SetOwnMember(u"prototype", Avm1Value::FromObject(textFieldPrototype));
        };
    }

    // A native that answers its name, its receiver's "tag" and its argument count.
    Avm1Function* Named(const std::u16string& name) {
        return GcNew<Avm1Function>([name](Avm1Context* ctx, const Avm1Value& self, const Arguments& arguments) {
            std::u16string text = name + u"/" + std::u16string(1, char16_t(u'0' + arguments.size()));
            if (Avm1Object* object = self.AsObject()) text += u"/" + Avm1Value::ToString(object->GetMember(u"tag", ctx), ctx);
            return Avm1Value::FromString(text);
        });
    }

    // Installs the core builtins with the test's own classes defined before the set is finished.
    void Install() {
        installer(context.Get());
        Avm1Builtins::InstallAll(context.Get());
    }

    Avm1Value Call(int32_t category, int32_t index, const Avm1Value& receiver, const Arguments& arguments = {}) {
        Avm1Function* function = dynamic_cast<Avm1Function*>(Avm1NativeTable::Create(context.Get(), category, index).AsObject());
        if (!function) return Avm1Value::FromString(u"<no function>");
        return function->InvokeAsScriptFrame(context.Get(), receiver, arguments);
    }

    GcRoot<Avm1Context> context{GcNew<Avm1Context>(8, nullptr, nullptr)};
    std::function<void(Avm1Context*)> installer;
    Avm1Object* mouse = nullptr;
    Avm1Object* textField = nullptr;
};


TEST(Avm1NativeRows, TheLateEntriesAndListsHaveTheirCounts) {
    EXPECT_EQ(Avm1NativeTable::LateEntries().size(), 239u);
    int functions = 0, constructors = 0, getters = 0, setters = 0;
    for (const std::u16string& row : Avm1NativeTable::LateEntries()) {
        const char16_t kind = row.back();
        functions += kind == u'f';
        constructors += kind == u'c';
        getters += kind == u'g';
        setters += kind == u's';
    }
    EXPECT_EQ(functions, 156);
    EXPECT_EQ(constructors, 15);
    EXPECT_EQ(getters, 36);
    EXPECT_EQ(setters, 32);
    EXPECT_EQ(Avm1NativeTable::LateEntries()[1], u"101,12,AsBroadcaster,broadcastMessage,f");
    EXPECT_EQ(Avm1NativeTable::MethodLists().size(), 9u);
}

TEST(Avm1NativeRows, NumericFieldsReadAsTrimmedInt32OrZero) {
    EXPECT_EQ(Avm1NativeTable::ParseField(u" 104 "), 104);
    EXPECT_EQ(Avm1NativeTable::ParseField(u"-1"), -1);
    EXPECT_EQ(Avm1NativeTable::ParseField(u"12a"), 0);
    EXPECT_EQ(Avm1NativeTable::ParseField(u"99999999999"), 0);
}

TEST_F(NativeNumbers, AFunctionNumberKeepsCallingTheFunctionFoundAtInstallation) {
    Install();
    EXPECT_EQ(Call(5, 0, Avm1Value::Undefined()).AsString(), u"show/0");
    mouse->SetOwnMember(u"show", Avm1Value::FromObject(Named(u"replaced")));
    EXPECT_EQ(Call(5, 0, Avm1Value::Undefined()).AsString(), u"show/0");
    EXPECT_TRUE(Call(5, 1, Avm1Value::Undefined()).IsUndefined())
        << "Mouse.hide is missing: its number is empty and answers undefined";
}

TEST_F(NativeNumbers, GettersWorkOnTheReceiverForPrototypeRowsAndOnTheNamedObjectOtherwise) {
    Install();
    Avm1Object* field = Avm1Object::Create();
    field->SetOwnMember(u"gridFitType", Avm1Value::FromString(u"pixel"));
    EXPECT_EQ(Call(104, 300, Avm1Value::FromObject(field)).AsString(), u"pixel");
    EXPECT_TRUE(Call(104, 300, Avm1Value::FromNumber(1)).IsUndefined()) << "a receiver that is no object";
    Call(104, 301, Avm1Value::FromObject(field), {Avm1Value::FromString(u"subpixel")});
    EXPECT_EQ(field->GetMember(u"gridFitType", context.Get()).AsString(), u"subpixel");

    EXPECT_TRUE(Call(2107, 1, Avm1Value::FromObject(field)).GetBoolean()) << "System.exactSettings, whatever the receiver";
    Call(2107, 2, Avm1Value::Undefined(), {Avm1Value::FromBoolean(false)});
    Avm1Object* system = context->GetGlobalObject()->GetMember(u"System", context.Get()).AsObject();
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->GetMember(u"exactSettings", context.Get()).GetBoolean());
}

TEST_F(NativeNumbers, MethodListsNumberRunsOfMethods) {
    Install();
    Avm1Object* target = Avm1Object::Create();
    // (101, 0) is Object.prototype.watch.
    target->SetOwnMember(u"x", Avm1Value::FromNumber(1));
    Avm1Function* watcher = GcNew<Avm1Function>([](Avm1Context*, const Avm1Value&, const Arguments& arguments) {
        return arguments.at(2);
    });
    EXPECT_TRUE(Call(101, 0, Avm1Value::FromObject(target), {Avm1Value::FromString(u"x"), Avm1Value::FromObject(watcher)}).GetBoolean());
    // (200, 17) is Math.pow; (101, 12) AsBroadcaster.broadcastMessage.
    EXPECT_EQ(Call(200, 17, Avm1Value::Undefined(), {Avm1Value::FromNumber(2), Avm1Value::FromNumber(10)}).GetNumber(), 1024);
    Avm1Value broadcast;
    context->GetGlobalObject()->GetMember(u"AsBroadcaster", context.Get()).AsObject()->TryGetOwnMember(u"broadcastMessage", broadcast);
    const std::shared_ptr<Avm1NativeTableData> table = context->GetNativeTable();
    ASSERT_NE(table, nullptr);
    const std::shared_ptr<Avm1NativeCategory>* category = table->FindValue(101);
    ASSERT_NE(category, nullptr);
    EXPECT_NE(std::find((*category)->keptObjects.begin(), (*category)->keptObjects.end(), broadcast.AsObject()),
              (*category)->keptObjects.end());
}

TEST_F(NativeNumbers, InstallNumbersTheGlobalClassesItself) {
    Install();
    Avm1Value made = Call(252, 0, Avm1Value::Undefined(), {Avm1Value::FromNumber(1), Avm1Value::FromNumber(2)});
    auto* array = dynamic_cast<Avm1Array*>(made.AsObject());
    ASSERT_NE(array, nullptr) << "(252, 0) is the Array class";
    EXPECT_EQ(array->GetLength(), 2);
    EXPECT_TRUE(Call(101, 9, Avm1Value::Undefined()).IsObject()) << "(101, 9) is the Object class";
    EXPECT_TRUE(Call(103, 256, Avm1Value::Undefined()).IsString()) << "(103, 256) is the Date class, called plainly";
    EXPECT_EQ(Call(103, 257, Avm1Value::Undefined(), {Avm1Value::FromNumber(70), Avm1Value::FromNumber(0)}).GetNumber(), 0)
        << "(103, 257) is Date.UTC";
}

TEST_F(NativeNumbers, TheXmlEscapeNativeFillsAFreeNumber) {
    Install();
    EXPECT_EQ(Call(100, 5, Avm1Value::Undefined(), {Avm1Value::FromString(u"<a href='x'>&\"</a>")}).AsString(),
              u"&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_TRUE(Call(100, 5, Avm1Value::Undefined()).IsUndefined());
}

TEST_F(NativeNumbers, AsNativeAnswersOnlyTwoArgumentsAndKnownCategories) {
    Install();
    Avm1Function* asNative =
        dynamic_cast<Avm1Function*>(context->GetGlobalObject()->GetMember(u"ASnative", context.Get()).AsObject());
    ASSERT_NE(asNative, nullptr);
    auto ask = [&](const Arguments& arguments) { return asNative->InvokeAsScriptFrame(context.Get(), Avm1Value::Undefined(), arguments); };
    EXPECT_TRUE(ask({Avm1Value::FromNumber(5)}).IsUndefined());
    EXPECT_TRUE(ask({Avm1Value::FromNumber(5), Avm1Value::FromNumber(0), Avm1Value::FromNumber(0)}).IsUndefined());
    EXPECT_TRUE(ask({Avm1Value::FromNumber(-1), Avm1Value::FromNumber(0)}).IsUndefined());
    EXPECT_TRUE(ask({Avm1Value::FromNumber(31337), Avm1Value::FromNumber(0)}).IsUndefined());
    Avm1Value made = ask({Avm1Value::FromNumber(5), Avm1Value::FromNumber(70000)});
    auto* function = dynamic_cast<Avm1Function*>(made.AsObject());
    ASSERT_NE(function, nullptr) << "an unknown index of a known category still gives a function";
    EXPECT_TRUE(function->InvokeAsScriptFrame(context.Get(), Avm1Value::Undefined(), {}).IsUndefined());
    EXPECT_EQ(function->GetPrototype(), context->GetFunctionPrototype());
    EXPECT_NE(ask({Avm1Value::FromNumber(5), Avm1Value::FromNumber(0)}).AsObject(),
              ask({Avm1Value::FromNumber(5), Avm1Value::FromNumber(0)}).AsObject())
        << "each call makes a new function";
}

TEST_F(NativeNumbers, EachBuiltinSetHasItsOwnTable) {
    Install();
    const std::shared_ptr<Avm1NativeTableData> first = context->GetNativeTable();
    context->builtinInstaller = [this](Avm1Context* installing) { Avm1Builtins::InstallAll(installing); };
    context->runningSwfVersion = 6;
    const std::shared_ptr<Avm1NativeTableData> second = context->GetNativeTable();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Avm1NativeTable::Create(context.Get(), 5, 0).IsUndefined())
        << "the SWF 6 set has no Mouse: category 5 is unknown there";
}

}  // namespace Avm1NativeTableTest

// System: the capabilities report, security, IME constants and fallbacks, Product, the
// codepage switches and $version.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

struct SystemMachine {
    explicit SystemMachine(int32_t version = 8) : machine(version), context(machine.context.Get()) {}
    Avm1Object* Path(std::initializer_list<const char16_t*> names) {
        Avm1Object* at = context->GetGlobalObject();
        for (const char16_t* name : names) at = at ? at->GetMember(name, context).AsObject() : nullptr;
        return at;
    }
    Avm1Value Call(Avm1Object* receiver, const char16_t* method, const std::vector<Avm1Value>& arguments = {}) {
        auto* function = static_cast<Avm1Function*>(receiver->GetMember(method, context).AsObject());
        return function->InvokeAsScriptFrame(context, Avm1Value::FromObject(receiver), arguments);
    }
    std::string Text(const Avm1Value& value) { return Utf16ToUtf8(Avm1Value::ConvertToString(value, context)); }
    std::string Member(Avm1Object* object, const char16_t* name) { return Text(object->GetMember(name, context)); }
    ActionMachine machine;
    Avm1Context* context;
};

}  // namespace

TEST(Avm1SystemObject, CapabilitiesReport) {
    SystemMachine s;
    Avm1Object* capabilities = s.Path({u"System", u"capabilities"});
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(s.Member(capabilities, u"version").substr(3), " 32,0,0,0");
    EXPECT_EQ(s.Member(capabilities, u"language"), "en");
    EXPECT_EQ(s.Member(capabilities, u"screenDPI"), "72");
    EXPECT_EQ(s.Member(capabilities, u"hasScreenBroadcast"), "false");
    EXPECT_EQ(s.Member(capabilities, u"maxLevelIDC"), "5.1");
    EXPECT_EQ(s.Member(capabilities, u"playerType"), "StandAlone");
    const std::string server = s.Member(capabilities, u"serverString");
    EXPECT_EQ(server.rfind("A=t&SA=t&", 0), 0u);
    EXPECT_NE(server.find("%2032%2C0%2C0%2C0&M="), std::string::npos);
    EXPECT_NE(server.find("&PT=StandAlone&AVD=f&LFD=f&WD=f"), std::string::npos);
    // _internal is hidden and cannot change.
    capabilities->SetMember(u"_internal", Avm1Value::FromNumber(5), s.context);
    EXPECT_EQ(s.Member(capabilities, u"_internal"), "0");
    EXPECT_NE(capabilities->GetMemberAttributes(u"_internal", s.context) & Avm1Object::DontEnum, 0u);
}

TEST(Avm1SystemObject, SecurityAndSwitches) {
    SystemMachine s;
    Avm1Object* security = s.Path({u"System", u"security"});
    EXPECT_EQ(s.Text(s.Call(security, u"allowDomain")), "false");
    EXPECT_EQ(s.Text(s.Call(security, u"allowDomain", {Avm1Value::FromString(u"*")})), "true");
    EXPECT_EQ(s.Member(security, u"sandboxType"), "localWithFile");
    s.Call(security, u"loadPolicyFile", {Avm1Value::FromString(u"http://example.invalid/crossdomain.xml")});
    EXPECT_TRUE(s.machine.Reported("System.security.loadPolicyFile was not accepted by the host"));

    std::vector<std::u16string> panels;
    s.context->showSettingsPanel = [&panels](const std::u16string& panel) { panels.push_back(panel); };
    Avm1Object* system = s.Path({u"System"});
    s.Call(system, u"showSettings", {Avm1Value::FromNumber(2)});
    s.Call(system, u"showSettings");
    s.Call(system, u"showSettings", {Avm1Value::FromNumber(9)});
    EXPECT_EQ(panels, (std::vector<std::u16string>{u"microphone", u"default", u"default"}));

    SystemMachine six(6);
    Avm1Object* system6 = six.Path({u"System"});
    system6->SetMember(u"exactSettings", Avm1Value::FromString(u"0"), six.context);
    EXPECT_FALSE(six.context->exactSettings);
    SystemMachine seven(7);
    Avm1Object* system7 = seven.Path({u"System"});
    system7->SetMember(u"exactSettings", Avm1Value::FromString(u"0"), seven.context);
    EXPECT_TRUE(seven.context->exactSettings);
}

TEST(Avm1SystemObject, ImeProductCodecAndVersion) {
    SystemMachine s;
    Avm1Object* ime = s.Path({u"System", u"IME"});
    EXPECT_EQ(s.Member(ime, u"KOREAN"), "KOREAN");
    ime->SetMember(u"KOREAN", Avm1Value::FromString(u"x"), s.context);
    EXPECT_EQ(s.Member(ime, u"KOREAN"), "KOREAN");
    EXPECT_FALSE(ime->DeleteMember(u"KOREAN", s.context));
    EXPECT_EQ(s.Text(s.Call(ime, u"getEnabled")), "false");
    EXPECT_EQ(s.Text(s.Call(ime, u"getConversionMode")), "KOREAN");
    EXPECT_EQ(s.Text(s.Call(ime, u"doConversion")), "true");
    EXPECT_EQ(s.Text(s.Call(ime, u"setConversionMode", {Avm1Value::FromString(u"CHINESE")})), "false");
    EXPECT_EQ(s.context->imeObject, ime);

    auto* product = static_cast<Avm1Function*>(s.Path({u"System", u"Product"}));
    Avm1Object* instance = product->Construct(s.context, {Avm1Value::FromString(u"x")}).AsObject();
    ASSERT_NE(instance, nullptr);
    instance->SetMember(u"name", Avm1Value::FromString(u"y"), s.context);
    EXPECT_EQ(s.Member(instance, u"name"), "x");
    EXPECT_EQ(s.Text(s.Call(instance, u"isRunning")), "false");

    EXPECT_EQ(s.Member(s.Path({u"SoundCodec"}), u"NELLYMOSER"), "Nellymoser");
    Avm1Object* root = s.context->WrapDisplayObject(s.machine.root);
    EXPECT_EQ(s.Member(root, u"$version").substr(3), " 32,0,0,0");
}

}  // namespace Avm1ActionsTest

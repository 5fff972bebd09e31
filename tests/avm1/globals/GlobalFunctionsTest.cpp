// The global functions: conversions against the tables of their rules, the clock's bonus,
// host commands, `set` by path and ASSetPropFlags.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/objects/Avm1Function.h"
#include "avm1/objects/Avm1Object.h"
#include "base/text/Utf.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

struct Globals {
    explicit Globals(int32_t version = 8) : machine(version), context(machine.context.Get()) {}
    Avm1Value Call(const char16_t* name, const std::vector<Avm1Value>& arguments = {}) {
        auto* function = static_cast<Avm1Function*>(context->GetGlobalObject()->GetMember(name, context).AsObject());
        return function->InvokeAsScriptFrame(context, Avm1Value::Undefined(), arguments);
    }
    std::string Text(const Avm1Value& value) { return Utf16ToUtf8(Avm1Value::ConvertToString(value, context)); }
    ActionMachine machine;
    Avm1Context* context;
};

Avm1Value S(const char16_t* text) { return Avm1Value::FromString(text); }
Avm1Value D(double value) { return Avm1Value::FromNumber(value); }

}  // namespace

TEST(Avm1GlobalFunctions, ParseInt) {
    struct Case {
        const char16_t* text;
        std::optional<int32_t> radix;
        double expected;  // NaN: NaN
    };
    const double nan = NAN;
    const Case cases[] = {
        {u"0x1A", {}, 26},   {u"-0x1A", {}, nan}, {u"0x1A", 10, 1},   {u"017", {}, 15},  {u"019", {}, 19},
        {u"0", {}, 0},       {u"-017", {}, -15},  {u" 0x1A", {}, 0},  {u"12px", {}, 12}, {u"px12", {}, nan},
        {u"12", 1, nan},     {u"12", 37, nan},    {u"12", 0, nan},    {u"", {}, nan},    {u"  \t", {}, nan},
        {u"ff", 16, 255},    {u"Z", 36, 35},      {u"  -42", {}, -42},
    };
    for (const Case& c : cases) {
        const double got = Avm1Builtins::ParseIntText(c.text, c.radix);
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_EQ(got, c.expected);
    }
    // A sign before 0x with radix 36 reads the whole text, sign ignored: 0, x, 1, A in base 36.
    EXPECT_EQ(Avm1Builtins::ParseIntText(u"-0x1A", 36), 33 * 36 * 36 + 1 * 36 + 10);
}

TEST(Avm1GlobalFunctions, ParseFloatIsNaNIsFinite) {
    Globals g7(7);
    const std::pair<const char16_t*, const char*> floats[] = {{u"1.5e3abc", "1500"}, {u".5", "0.5"},   {u".", "0"},
                                                             {u"e5", "NaN"},         {u"\u00A012", "12"}, {u"99.99", "99.99"}};
    for (const auto& [text, expected] : floats) EXPECT_EQ(g7.Text(g7.Call(u"parseFloat", {S(text)})), expected) << Utf16ToUtf8(text);
    EXPECT_TRUE(std::signbit(g7.Call(u"parseFloat", {S(u"-.")}).GetNumber()));
    EXPECT_EQ(g7.Text(g7.Call(u"isNaN")), "true");
    EXPECT_EQ(g7.Text(g7.Call(u"isNaN", {Avm1Value::Undefined()})), "true");
    EXPECT_EQ(g7.Text(g7.Call(u"isFinite")), "false");
    EXPECT_EQ(g7.Text(g7.Call(u"isFinite", {S(u"12")})), "true");
    Globals g6(6);
    EXPECT_EQ(g6.Text(g6.Call(u"isNaN", {Avm1Value::Undefined()})), "false");
}

TEST(Avm1GlobalFunctions, EscapeAndUnescape) {
    const std::pair<std::u16string, std::u16string> escapes[] = {
        {u"a b&c", u"a%20b%26c"}, {u"\u00E9", u"%C3%A9"}, {u"-_.!~*()", u"%2D%5F%2E%21%7E%2A%28%29"},
        {std::u16string(u"ab\0cd", 5), u"ab"}, {std::u16string(1, char16_t(0xD800)), u"%EF%BF%BD"}};
    for (const auto& [text, expected] : escapes) EXPECT_EQ(Avm1Builtins::EscapeText(text), expected);
    const std::pair<std::u16string, std::u16string> unescapes[] = {
        {u"%41%42", u"AB"}, {u"a+b", u"a b"}, {u"%2B", u"+"},        {u"%%41", u"A"},       {u"%zz1", u"z1"},
        {u"ab%4", u"ab"},   {u"%C3%A9", u"\u00E9"}, {u"%E9", u"\uFFFD"}, {u"", u""}};
    for (const auto& [text, expected] : unescapes) EXPECT_EQ(Avm1Builtins::UnescapeText(text), expected) << Utf16ToUtf8(text);
}

TEST(Avm1GlobalFunctions, ClockVersionTraceAndCommands) {
    Globals g;
    double now = 1000.0;
    g.context->getMovieTime = [&now] { return now; };
    const double first = g.Call(u"getTimer").GetNumber();
    double last = first;
    for (int i = 2; i <= 25; ++i) last = g.Call(u"getTimer").GetNumber();
    EXPECT_EQ(last - first, 2);  // the 20th and the 25th call each add a millisecond

    EXPECT_EQ(g.Text(g.Call(u"getVersion")).substr(3), " 32,0,0,0");

    g.machine.traces.clear();
    g.Call(u"trace", {S(u"hello")});
    EXPECT_EQ(g.machine.traces, std::vector<std::string>{"hello"});

    g.Call(u"fscommand", {S(u"quit")});
    EXPECT_TRUE(g.machine.Reported("Unhandled FSCommand 'quit'."));
}

TEST(Avm1GlobalFunctions, SetWritesByPath) {
    Globals g;
    MovieClip* a = GcNew<MovieClip>(nullptr, nullptr);
    a->SetName(u"a");
    g.machine.root->PlaceChildAtDepth(a, 1);
    g.Call(u"set", {S(u"/a:x"), D(5)});
    EXPECT_EQ(g.Text(g.context->WrapDisplayObject(a)->GetMember(u"x", g.context)), "5");
    g.Call(u"set", {S(u"y"), D(6)});
    EXPECT_EQ(g.Text(g.context->WrapDisplayObject(g.machine.root)->GetMember(u"y", g.context)), "6");
    g.Call(u"set", {S(u"/nosuchclip:z"), D(7)});
    EXPECT_EQ(g.Text(g.context->WrapDisplayObject(g.machine.root)->GetMember(u"z", g.context)), "7");
    g.Call(u"set", {S(u""), D(8)});  // nothing
}

TEST(Avm1GlobalFunctions, SetPropFlags) {
    Globals g;
    Avm1Object* o = Avm1Object::Create();
    o->SetMember(u"a", D(1), g.context);
    o->SetMember(u"b", D(2), g.context);
    g.Call(u"ASSetPropFlags", {Avm1Value::FromObject(o), Avm1Value::Null(), D(1)});
    EXPECT_NE(o->GetMemberAttributes(u"a", g.context) & Avm1Object::DontEnum, 0u);
    EXPECT_NE(o->GetMemberAttributes(u"b", g.context) & Avm1Object::DontEnum, 0u);
    g.Call(u"ASSetPropFlags", {Avm1Value::FromObject(o), S(u"a, b"), D(0), D(1)});
    EXPECT_EQ(o->GetMemberAttributes(u"a", g.context) & Avm1Object::DontEnum, 0u);
    EXPECT_EQ(o->GetMemberAttributes(u"b", g.context) & Avm1Object::DontEnum, 0u);
    g.Call(u"ASSetPropFlags", {Avm1Value::FromObject(o), S(u"a"), D(1), D(1)});
    EXPECT_NE(o->GetMemberAttributes(u"a", g.context) & Avm1Object::DontEnum, 0u);
    g.Call(u"ASSetPropFlags", {D(3), S(u"a"), D(7)});  // not an object: nothing
}

}  // namespace Avm1ActionsTest

// The String class: its methods on texts, empty texts, surrogate pairs and other receivers,
// the SWF-version rules of charCodeAt and split, the player-version rule of substring, and
// the String function's three bodies.

#include "tests/avm1/corebuiltins/CoreBuiltinsFixture.h"

namespace Avm1CoreBuiltinsTest {
namespace {

struct StringCase {
    int32_t version;
    Avm1Value receiver;
    const char16_t* method;
    Arguments arguments;
    std::string expected;
};

// Arrays show their elements between "|", since split's pieces may hold commas.
std::string ShowPieces(const Avm1Value& value, Avm1Context* context) {
    auto* array = dynamic_cast<Avm1Array*>(value.AsObject());
    if (!array) return Show(value, context);
    std::string text = "[";
    for (int32_t i = 0; i < array->GetLength(); ++i) text += (i > 0 ? "|" : "") + Show(array->GetAt(i), context);
    return text + "]";
}

void RunStringCases(const std::vector<StringCase>& cases) {
    std::map<int32_t, GcRoot<Avm1Context>> contexts;
    for (const StringCase& row : cases) {
        auto found = contexts.find(row.version);
        if (found == contexts.end()) found = contexts.emplace(row.version, MakeContext(row.version)).first;
        Avm1Context* context = found->second.Get();
        std::string arguments;
        for (const Avm1Value& argument : row.arguments) arguments += Show(argument) + ";";
        SCOPED_TRACE("SWF " + std::to_string(row.version) + " " + Show(row.receiver) + "." + Utf16ToUtf8(row.method) + "(" +
                     arguments + ")");
        EXPECT_EQ(ShowPieces(Call(context, u"String.prototype", row.method, row.receiver, row.arguments), context), row.expected);
    }
}

}  // namespace

TEST(Avm1StringMethods, PositionsAndSearches) {
    const Avm1Value hello = S(u"hello");
    RunStringCases({
        {8, hello, u"charAt", {N(1)}, "e"},
        {8, hello, u"charAt", {N(-1)}, ""},
        {8, hello, u"charAt", {N(5)}, ""},
        {8, hello, u"charAt", {}, "h"},
        {8, hello, u"charAt", {S(u"4")}, "o"},
        {8, hello, u"charCodeAt", {N(0)}, "104"},
        {8, hello, u"charCodeAt", {N(-1)}, "NaN"},
        {5, hello, u"charCodeAt", {N(-1)}, "NaN"},
        {5, hello, u"charCodeAt", {N(5)}, "0"},
        {6, hello, u"charCodeAt", {N(5)}, "NaN"},
        {8, hello, u"concat", {N(1), U(), B(true)}, "hello1undefinedtrue"},
        {6, hello, u"concat", {U()}, "hello"},
        {8, hello, u"indexOf", {}, "undefined"},
        {8, hello, u"indexOf", {S(u"l")}, "2"},
        {8, hello, u"indexOf", {S(u"l"), N(3)}, "3"},
        {8, hello, u"indexOf", {S(u"l"), N(-5)}, "2"},
        {8, hello, u"indexOf", {S(u"")}, "0"},
        {8, S(u"ab"), u"indexOf", {S(u""), N(3)}, "-1"},
        {8, S(u"ab"), u"indexOf", {S(u""), N(2)}, "2"},
        {8, hello, u"indexOf", {S(u"x")}, "-1"},
        {8, hello, u"lastIndexOf", {}, "undefined"},
        {8, hello, u"lastIndexOf", {S(u"l")}, "3"},
        {8, hello, u"lastIndexOf", {S(u"l"), N(2)}, "2"},
        {8, hello, u"lastIndexOf", {S(u"h"), N(0)}, "0"},
        {8, hello, u"lastIndexOf", {S(u"e"), N(0)}, "-1"},
        {8, hello, u"lastIndexOf", {S(u""), N(-1)}, "-1"},
        {8, hello, u"lastIndexOf", {S(u"")}, "5"},
        {8, hello, u"lastIndexOf", {S(u""), N(2)}, "2"},
        {8, hello, u"lastIndexOf", {S(u"hello world")}, "-1"},
    });
}

TEST(Avm1StringMethods, SubstringSubstrAndSliceClampTheirBounds) {
    GcRoot<Avm1Context> old = MakeContext(8);
    old->playerVersion = 9;
    const Avm1Value hello = S(u"hello");
    EXPECT_EQ(Show(Call(old.Get(), u"String.prototype", u"substring", hello, {N(7), N(1)})), "") << "player 9";
    EXPECT_EQ(Show(Call(old.Get(), u"String.prototype", u"substring", hello, {N(3), N(1)})), "el");
    RunStringCases({
        {8, hello, u"substring", {}, "undefined"},
        {8, hello, u"substring", {N(3), N(1)}, "el"},
        {8, hello, u"substring", {N(7), N(1)}, "ello"},
        {8, hello, u"substring", {N(-2)}, "hello"},
        {8, hello, u"substring", {N(1), U()}, "ello"},
        {8, hello, u"substr", {}, "undefined"},
        {8, hello, u"substr", {N(-3)}, "llo"},
        {8, hello, u"substr", {N(1), N(-2)}, "ell"},
        {8, hello, u"substr", {N(1), N(2147483647)}, "ello"},
        {8, hello, u"substr", {N(-2147483647 - 1.0), N(-2147483647 - 1.0)}, ""},
        {8, hello, u"substr", {N(1), N(2)}, "el"},
        {8, hello, u"slice", {}, "undefined"},
        {8, hello, u"slice", {N(-3), N(-1)}, "ll"},
        {8, hello, u"slice", {N(3), N(1)}, ""},
        {8, hello, u"slice", {N(1)}, "ello"},
        {8, hello, u"slice", {N(NAN), N(2)}, "he"},
    });
}

TEST(Avm1StringMethods, SplitFollowsTheSwfVersion) {
    const Avm1Value list = S(u"a,b,c");
    RunStringCases({
        {6, S(u"a,b"), u"split", {}, "[a,b]"},
        {5, S(u"a,b"), u"split", {}, "[a|b]"},
        {6, S(u"a,b"), u"split", {U()}, "[a,b]"},
        {6, S(u"a::b"), u"split", {S(u"::")}, "[a|b]"},
        {5, S(u"a::b"), u"split", {S(u"::")}, "[a::b]"},
        {6, S(u"a,"), u"split", {S(u",")}, "[a|]"},
        {5, S(u",a,"), u"split", {S(u",")}, "[|a|]"},
        {6, S(u"abc"), u"split", {S(u"")}, "[a|b|c]"},
        {5, S(u"abc"), u"split", {S(u"")}, "[abc]"},
        {6, list, u"split", {S(u","), N(2)}, "[a|b]"},
        {5, list, u"split", {S(u","), N(2)}, "[a|b]"},
        {6, list, u"split", {S(u","), N(0)}, "[]"},
        {6, list, u"split", {S(u","), N(-1)}, "[]"},
        {5, list, u"split", {S(u","), N(0)}, "[]"},
        {6, S(u"abc"), u"split", {S(u""), N(2)}, "[a|b]"},
        {6, S(u""), u"split", {S(u"")}, "[]"},
        {8, S(u"a1b1c"), u"split", {N(1)}, "[a|b|c]"},
        {8, S(u"aaa"), u"split", {S(u"aa")}, "[|a]"},
    });
    // The empty text split by a comma is one empty string, not nothing.
    GcRoot<Avm1Context> context = MakeContext(6);
    for (const auto& [separator, count] : std::vector<std::pair<const char16_t*, int32_t>>{{u",", 1}, {u"", 0}}) {
        const Avm1Value pieces = Call(context.Get(), u"String.prototype", u"split", S(u""), {S(separator)});
        auto* array = dynamic_cast<Avm1Array*>(pieces.AsObject());
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->GetLength(), count) << Utf16ToUtf8(separator);
        if (count == 1) {
            EXPECT_TRUE(array->GetAt(0).IsString());
        }
    }
}

TEST(Avm1StringMethods, SurrogatePairsCountAsTwoUnits) {
    const Avm1Value face = S(u"a\U0001F600b");
    RunStringCases({
        {8, face, u"charCodeAt", {N(1)}, "55357"},
        {8, face, u"charCodeAt", {N(2)}, "56832"},
        {8, face, u"slice", {N(1), N(3)}, "\xF0\x9F\x98\x80"},
        {8, face, u"substr", {N(1), N(2)}, "\xF0\x9F\x98\x80"},
        {8, face, u"indexOf", {S(u"b")}, "3"},
        {8, face, u"toUpperCase", {}, "A\xF0\x9F\x98\x80" "B"},
    });
    GcRoot<Avm1Context> context = MakeContext(8);
    auto* units = dynamic_cast<Avm1Array*>(Call(context.Get(), u"String.prototype", u"split", face, {S(u"")}).AsObject());
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->GetLength(), 4);
    EXPECT_EQ(units->GetAt(1).AsString(), std::u16string(1, char16_t(0xD83D)));
    EXPECT_EQ(units->GetAt(2).AsString(), std::u16string(1, char16_t(0xDE00)));
}

TEST(Avm1StringMethods, CaseMappingAndOtherReceivers) {
    RunStringCases({
        {8, S(u"Stra\u00dfe \u00e9t\u00c9"), u"toUpperCase", {}, "STRA\u00dfE \u00c9T\u00c9"},
        {8, S(u"\u0130I"), u"toLowerCase", {}, "\u0069i"},
        {8, S(u""), u"toUpperCase", {}, ""},
        {8, N(123), u"charAt", {N(1)}, "2"},
        {7, U(), u"toUpperCase", {}, "UNDEFINED"},
        {6, U(), u"toUpperCase", {}, ""},
        {8, B(true), u"concat", {S(u"!")}, "true!"},
    });
}

TEST(Avm1StringMethods, ToStringAndValueOfOnlyUnwrapStrings) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    Avm1Object* plain = Avm1Object::Create();
    plain->SetPrototype(ctx->GetObjectPrototype());
    EXPECT_EQ(Show(Call(ctx, u"String.prototype", u"toString", O(plain))), "undefined");
    EXPECT_EQ(Show(Call(ctx, u"String.prototype", u"valueOf", O(plain))), "[object Object]");
    EXPECT_EQ(Show(Call(ctx, u"String.prototype", u"toString", S(u"x"))), "x");
    Avm1Object* number = Avm1Builtins::CreatePrimitiveWrapper(N(5), ctx->GetNumberPrototype());
    EXPECT_EQ(Show(Call(ctx, u"String.prototype", u"toString", O(number))), "undefined");
}

TEST(Avm1StringMethods, TheStringFunctionConvertsWrapsAndInitializes) {
    GcRoot<Avm1Context> context = MakeContext(8);
    Avm1Context* ctx = context.Get();
    auto* stringClass = dynamic_cast<Avm1Function*>(Lookup(ctx, u"String"));
    ASSERT_NE(stringClass, nullptr);
    EXPECT_EQ(stringClass, ctx->GetStringFunction());
    const Avm1Value empty = stringClass->InvokeAsScriptFrame(ctx, U(), {});
    EXPECT_TRUE(empty.IsString());
    EXPECT_EQ(Show(empty), "");
    EXPECT_EQ(Show(stringClass->InvokeAsScriptFrame(ctx, U(), {N(1.5)})), "1.5");

    const Avm1Value wrapped = stringClass->Construct(ctx, {S(u"abc")});
    Avm1Object* wrapper = wrapped.AsObject();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Utf16ToUtf8(Avm1Value::TypeOf(wrapped)), "object");
    EXPECT_EQ(wrapper->GetPrototype(), ctx->GetStringPrototype());
    EXPECT_EQ(Show(wrapper->GetMember(u"length", ctx)), "3");
    EXPECT_EQ(wrapper->GetMemberAttributes(u"length", ctx), Avm1Object::DontEnum | Avm1Object::DontDelete);
    EXPECT_EQ(Show(Call(ctx, u"String.prototype", u"charAt", wrapped, {N(2)})), "c");
    EXPECT_EQ(Show(Call(ctx, u"String.prototype", u"toString", wrapped)), "abc");

    Avm1Object* subclass = Avm1Object::Create();
    ASSERT_TRUE(stringClass->nativeConstructorBody);
    EXPECT_EQ(Show(stringClass->nativeConstructorBody(ctx, O(subclass), {N(42)})), "42");
    EXPECT_EQ(Show(Call(ctx, u"String.prototype", u"valueOf", O(subclass))), "42");
    EXPECT_EQ(Show(subclass->GetMember(u"length", ctx)), "2");

    struct Case {
        Arguments codes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{N(72), N(0), N(73)}, "H"}, {{N(65601)}, "A"}, {{}, ""}, {{S(u"72"), N(-65463)}, "HI"}, {{N(0x10000)}, ""}};
    for (const Case& row : cases) EXPECT_EQ(Show(Call(ctx, u"String", u"fromCharCode", U(), row.codes)), row.expected);
}

}  // namespace Avm1CoreBuiltinsTest

// Object.registerClass as scripts call it: the class it registers for an exported symbol is
// the one the runtime gives the symbol's clips, and null or undefined take it back.

#include "tests/player/avm1bind/Avm1BindFixture.h"

namespace Avm1BindTest {
namespace {

using RegisterClassNative = Avm1BindFixture;

// "true", "false", or "other" for an answer that is no boolean.
std::string CallRegisterClass(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    Avm1Object* object = context->GetGlobalObject()->GetMember(u"Object", context).AsObject();
    auto* registerClass = dynamic_cast<Avm1Function*>(object ? object->GetMember(u"registerClass", context).AsObject() : nullptr);
    EXPECT_NE(registerClass, nullptr);
    if (!registerClass) return "other";
    const Avm1Value answer = registerClass->InvokeAsScriptFrame(context, Avm1Value::FromObject(object), arguments);
    return answer.IsBoolean() ? (answer.GetBoolean() ? "true" : "false") : "other";
}

TEST_F(RegisterClassNative, TheRegisteredClassReachesTheSymbolsClipsUntilTakenBack) {
    Load({.exports = {{Sprite, "Hero"}}});
    Avm1Function* hero = Class();
    auto spriteClip = [this] {
        return runtime->InstantiateFrom(runtime->movies.front(), Sprite, runtime->rootClip, nullptr)->AsMovieClip();
    };
    const Avm1Value symbol = Avm1Value::FromString(u"Hero");

    EXPECT_EQ(CallRegisterClass(Context(), {symbol, Avm1Value::FromNumber(5)}), "false");
    EXPECT_EQ(CallRegisterClass(Context(), {symbol}), "false");
    EXPECT_EQ(CallRegisterClass(Context(), {symbol, Avm1Value::FromObject(hero)}), "true");
    MovieClip* registered = spriteClip();
    runtime->ApplyAvm1RegisteredClass(registered, RootContext(), Sprite, std::nullopt);
    EXPECT_EQ(Context()->WrapDisplayObject(registered)->GetPrototype(), PrototypeOf(hero));
    EXPECT_TRUE(runtime->pendingClassByClip.ContainsKey(registered));

    EXPECT_EQ(CallRegisterClass(Context(), {symbol, Avm1Value::Null()}), "true");
    MovieClip* plain = spriteClip();
    runtime->ApplyAvm1RegisteredClass(plain, RootContext(), Sprite, std::nullopt);
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(plain));
    EXPECT_NE(Context()->WrapDisplayObject(plain)->GetPrototype(), PrototypeOf(hero));
}

}  // namespace
}  // namespace Avm1BindTest

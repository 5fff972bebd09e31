// Finding and applying the AVM1 class registered for a clip's symbol.

#include "tests/player/avm1bind/Avm1BindFixture.h"

namespace Avm1BindTest {
namespace {

using RegisteredClass = Avm1BindFixture;

// A clip of the root movie built from sprite 10, not on any timeline.
MovieClip* SpriteClip(Core::SwfRuntime& runtime) {
    return runtime.InstantiateFrom(runtime.movies.front(), Sprite, runtime.rootClip, nullptr)->AsMovieClip();
}

TEST_F(RegisteredClass, TheExportNameFindsTheClassAndLinksThePrototype) {
    Load({.exports = {{Sprite, "Hero"}}});
    Avm1Function* hero = Class();
    Context()->RegisterClass(u"Hero", hero);
    MovieClip* clip = SpriteClip(*runtime);
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, std::nullopt);
    GcObject* pending = nullptr;
    ASSERT_TRUE(runtime->pendingClassByClip.TryGetValue(clip, pending));
    EXPECT_EQ(pending, hero);
    EXPECT_EQ(Context()->WrapDisplayObject(clip)->GetPrototype(), PrototypeOf(hero));
    EXPECT_TRUE(log.empty());

    EXPECT_TRUE(runtime->RunPendingAvm1Constructor(clip));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(runtime->classAppliedClips.Contains(clip));
    EXPECT_FALSE(runtime->RunPendingAvm1Constructor(clip));
    // An applied clip never takes a class again.
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, std::nullopt);
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(clip));
}

TEST_F(RegisteredClass, TheNameComesFromTheGivenLinkageTheExportsOrTheDefinition) {
    struct Case {
        const char* label;
        std::optional<std::u16string> linkage;
        bool exported;
        std::optional<std::u16string> className;
        const char16_t* expected;  // the registered name that must be found, or null
    };
    const std::vector<Case> cases = {
        {"given linkage wins", u"Given", true, u"FromDefinition", u"Given"},
        {"empty linkage falls to the export", u"", true, std::nullopt, u"Exported"},
        {"no export falls to the definition", std::nullopt, false, u"FromDefinition", u"FromDefinition"},
        {"nothing names it", std::nullopt, false, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        runtime = RuntimeTest::NewRuntime();
        MovieSpec spec;
        if (c.exported) spec.exports = {{Sprite, "Exported"}};
        Load(spec);
        if (c.className) movie->GetCharacter(Sprite)->className = c.className;
        Avm1Function* wanted = nullptr;
        for (const char16_t* name : {u"Given", u"Exported", u"FromDefinition"}) {
            Avm1Function* cls = Class();
            Context()->RegisterClass(name, cls);
            if (c.expected && std::u16string(name) == c.expected) wanted = cls;
        }
        MovieClip* clip = SpriteClip(*runtime);
        runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, c.linkage);
        GcObject* pending = nullptr;
        EXPECT_EQ(runtime->pendingClassByClip.TryGetValue(clip, pending), wanted != nullptr);
        EXPECT_EQ(pending, wanted);
    }
}

TEST_F(RegisteredClass, ASymbolExportedTwiceTakesTheClassOfItsOtherName) {
    Load({.exports = {{Sprite, "A"}, {Sprite, "B"}}});
    Avm1Function* b = Class();
    Context()->RegisterClass(u"B", b);
    MovieClip* clip = SpriteClip(*runtime);
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, u"A");
    EXPECT_EQ(Context()->WrapDisplayObject(clip)->GetPrototype(), PrototypeOf(b));
}

TEST_F(RegisteredClass, AConstructorWithoutPrototypeLeavesTheObjectWithoutPrototypeLink) {
    Load({.exports = {{Sprite, "Hero"}}});
    Context()->RegisterClass(u"Hero", Class(false));
    MovieClip* clip = SpriteClip(*runtime);
    Avm1Object* self = Context()->WrapDisplayObject(clip);
    ASSERT_NE(self->GetPrototype(), nullptr);
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, std::nullopt);
    // Read on the object itself: wrapping it again would link the MovieClip prototype anew.
    EXPECT_EQ(self->GetPrototype(), nullptr);
    EXPECT_TRUE(runtime->pendingClassByClip.ContainsKey(clip));
}

TEST_F(RegisteredClass, APendingClassIsKeptWhenAppliedAgain) {
    Load({.exports = {{Sprite, "Hero"}}});
    Avm1Function* first = Class();
    Context()->RegisterClass(u"Hero", first);
    MovieClip* clip = SpriteClip(*runtime);
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, std::nullopt);
    Context()->RegisterClass(u"Hero", Class());
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, std::nullopt);
    GcObject* pending = nullptr;
    ASSERT_TRUE(runtime->pendingClassByClip.TryGetValue(clip, pending));
    EXPECT_EQ(pending, first);
}

TEST_F(RegisteredClass, NamesMatchIgnoringCaseUpToSwf6AndExactlyFromSwf7) {
    for (const auto& [version, found] : std::vector<std::pair<uint8_t, bool>>{{6, true}, {7, false}}) {
        SCOPED_TRACE(int(version));
        runtime = RuntimeTest::NewRuntime();
        Load({.version = version, .exports = {{Sprite, "hero"}}});
        Context()->runningSwfVersion = version;  // registered by code of that version
        Context()->RegisterClass(u"HERO", Class());
        Context()->runningSwfVersion = 0;
        MovieClip* clip = SpriteClip(*runtime);
        runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, std::nullopt);
        EXPECT_EQ(runtime->pendingClassByClip.ContainsKey(clip), found);
        // The other version's registry is not consulted.
        EXPECT_EQ(Context()->TryGetRegisteredClass(version >= 7 ? 6 : 7, u"HERO"), nullptr);
    }
}

TEST_F(RegisteredClass, NothingHappensWithoutClipInterpreterOrAMovieClip) {
    Load({.exports = {{Sprite, "Hero"}}}, false);
    MovieClip* clip = SpriteClip(*runtime);
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, u"Hero");
    EXPECT_TRUE(runtime->pendingClassByClip.IsEmpty());
    runtime->avm1 = GcNew<Avm1Interpreter>();
    Context()->RegisterClass(u"Hero", Class());
    runtime->ApplyAvm1RegisteredClass(nullptr, RootContext(), Sprite, u"Hero");
    runtime->ApplyAvm1RegisteredClass(runtime->stage, RootContext(), Sprite, u"Hero");
    EXPECT_TRUE(runtime->pendingClassByClip.IsEmpty());
    // Unregistering (a null class) leaves nothing to find.
    Context()->RegisterClass(u"Hero", nullptr);
    runtime->ApplyAvm1RegisteredClass(clip, RootContext(), Sprite, u"Hero");
    EXPECT_TRUE(runtime->pendingClassByClip.IsEmpty());
}

}  // namespace
}  // namespace Avm1BindTest

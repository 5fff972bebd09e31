// What a timeline placement gives an AVM1 object: automatic instance names, the parent's
// member, deferred class binding of exported symbols, text-variable retries, AS2
// replacements of built-in classes; and the scriptable-kind and clip-collection queries.

#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm2/Avm2Runtime.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/shape/ShapeObject.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "tests/player/avm1bind/Avm1BindFixture.h"
#include "tests/support/fixtures/CollectAtExit.h"

namespace Avm1BindTest {
namespace {

using TimelineBinding = Avm1BindFixture;

TEST_F(TimelineBinding, UnnamedClipsAreNumberedFromOneAndShapesUseNoNumber) {
    Load({.frames = {{Place{.depth = 1, .characterId = Square}, Place{.depth = 2, .characterId = Sprite},
                      Place{.depth = 3, .characterId = Sprite}, Place{.depth = 4, .characterId = Square}}}});
    Play();
    EXPECT_EQ(NameOf(At(1)), "(none)");
    EXPECT_EQ(NameOf(At(2)), "'instance1'");
    EXPECT_EQ(NameOf(At(3)), "'instance2'");
    EXPECT_EQ(NameOf(At(4)), "(none)");
    EXPECT_EQ(runtime->avm1InstanceCounter, 2);
}

TEST_F(TimelineBinding, PlacementNamesAreKeptEvenWhenEmpty) {
    Load({.frames = {{Place{.depth = 1, .characterId = Sprite, .name = ""},
                      Place{.depth = 2, .characterId = Sprite, .name = "hero"},
                      Place{.depth = 3, .characterId = Sprite}}}});
    Play();
    EXPECT_EQ(NameOf(At(1)), "''");
    EXPECT_EQ(NameOf(At(2)), "'hero'");
    EXPECT_EQ(NameOf(At(3)), "'instance1'");
}

TEST_F(TimelineBinding, NothingIsBoundWithoutAnAvm1Interpreter) {
    Load({.frames = {{Place{.depth = 1, .characterId = Sprite}}}}, false);
    Play();
    EXPECT_EQ(NameOf(At(1)), "(none)");
    EXPECT_EQ(runtime->avm1InstanceCounter, 0);
}

TEST_F(TimelineBinding, ClipsOfAnAs3TimelineGetNoAvm1Name) {
    MovieSpec spec{.version = 9, .frames = {{Place{.depth = 1, .characterId = Sprite}}}};
    movie = BuildMovie(spec);
    movie->abcBlocks.push_back(std::make_shared<SwfAbcBlock>());
    movie->isActionScript3 = true;
    runtime->Load(movie);
    runtime->avm1 = GcNew<Avm1Interpreter>();
    runtime->avm2 = std::make_unique<Avm2Runtime>();
    Play();
    // The AS3 machine names it from its own counter; the AVM1 counter stays untouched.
    EXPECT_EQ(NameOf(At(1)), "'instance1'");
    EXPECT_EQ(runtime->avm1InstanceCounter, 0);
}

TEST_F(TimelineBinding, TheCounterWrapsToNegativeNamesInsteadOfOverflowing) {
    Load({.frames = {{Place{.depth = 1, .characterId = Sprite}}}});
    runtime->avm1InstanceCounter = 2147483647;
    Play();
    EXPECT_EQ(NameOf(At(1)), "'instance-2147483648'");
}

TEST_F(TimelineBinding, ANamedChildIsAMemberOfItsParentAtOnce) {
    Load({.frames = {
              {Place{.depth = 1, .characterId = Sprite, .name = "hero"}, Place{.depth = 2, .characterId = Sprite}}}});
    Avm1Object* parent = Context()->WrapDisplayObject(runtime->rootClip);
    ASSERT_NE(dynamic_cast<Avm1MovieClipObject*>(parent), nullptr);
    const uint32_t before = static_cast<Avm1MovieClipObject*>(parent)->ChildInstanceVersion();
    EXPECT_FALSE(parent->HasMember(u"hero", Context()));
    Play();
    for (const auto& [name, depth] : std::vector<std::pair<std::u16string, int32_t>>{{u"hero", 1}, {u"instance1", 2}}) {
        Avm1Object* member = parent->GetMember(name, Context()).AsObject();
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(Avm1DisplayObjectWrapper::DisplayObjectOf(member), At(depth));
    }
    EXPECT_GT(static_cast<Avm1MovieClipObject*>(parent)->ChildInstanceVersion(), before);
    // An own member of the same name wins over the child.
    parent->SetOwnMember(u"hero", Avm1Value::FromNumber(3));
    EXPECT_EQ(parent->GetMember(u"hero", Context()).GetNumber(), 3);
}

TEST_F(TimelineBinding, ExportedClipsWithoutAClassWaitForDeferredBinding) {
    Load({.exports = {{Sprite, "Hero"}}, .frames = {{Place{.depth = 1, .characterId = Sprite}}}});
    Play();
    auto* clip = At(1)->AsMovieClip();
    ASSERT_NE(clip, nullptr);
    Core::SwfRuntime::PendingAttach attach;
    ASSERT_TRUE(runtime->pendingAttachByClip.TryGetValue(clip, attach));
    EXPECT_EQ(attach.context, RootContext());
    EXPECT_EQ(attach.characterId, Sprite);
    // Its construct event armed the deferred constructor (around the onConstruct method).
    EXPECT_EQ(KindsFor(runtime->constructActionQueue, clip),
              (std::vector<int>{int(Core::SwfQueuedActionKind::PlaceAttachedContent),
                                int(Core::SwfQueuedActionKind::ClipEventMethod),
                                int(Core::SwfQueuedActionKind::CallDeferredConstructor)}));
}

TEST_F(TimelineBinding, PlacedClipsOfARegisteredSymbolGetTheClassQueuedForConstruction) {
    Load({.exports = {{Sprite, "Hero"}}, .frames = {{Place{.depth = 1, .characterId = Sprite}}}});
    Avm1Function* hero = Class();
    Context()->RegisterClass(u"Hero", hero);
    Play();
    auto* clip = At(1)->AsMovieClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Context()->WrapDisplayObject(clip)->GetPrototype(), PrototypeOf(hero));
    EXPECT_FALSE(runtime->pendingAttachByClip.ContainsKey(clip));
    EXPECT_TRUE(runtime->classAppliedClips.Contains(clip));
    EXPECT_EQ(KindsFor(runtime->constructActionQueue, clip),
              (std::vector<int>{int(Core::SwfQueuedActionKind::ApplyRegisteredClass),
                                int(Core::SwfQueuedActionKind::ClipEventMethod),
                                int(Core::SwfQueuedActionKind::ConstructRegisteredClass)}));
    EXPECT_TRUE(KindsFor(runtime->initActionQueue, clip).empty());
    EXPECT_TRUE(KindsFor(runtime->actionQueue, clip).empty());  // onLoad waits for the class
    EXPECT_TRUE(log.empty());                                   // constructed only when the queue runs
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, std::vector<std::string>{"ctor 'instance1'"});
}

TEST_F(TimelineBinding, ATextFieldWaitsForItsVariableTargetAndBindsWhenTheClipIsPlaced) {
    Load({.frames = {{}, {Place{.depth = 2, .characterId = Sprite, .name = "target"}}}});
    Play();
    auto definition = std::make_shared<SwfEditTextCharacter>();
    definition->id = 30;
    definition->variableName = u"target.score";
    auto* field = GcNew<ShapeObject>(std::shared_ptr<SwfShapeData>());
    field->characterRef = definition;
    runtime->rootClip->PlaceChildAtDepth(field, 1);
    runtime->RegisterUnboundTextVariables(runtime->rootClip);
    EXPECT_TRUE(runtime->unboundTextVariables.Contains(field));

    Play();  // places "target"
    EXPECT_FALSE(runtime->unboundTextVariables.Contains(field));
    std::shared_ptr<Core::SwfRuntime::Avm1TextFieldVariableBinding> binding;
    ASSERT_TRUE(runtime->textFieldVariableBindings.TryGetValue(field, binding));
    EXPECT_EQ(binding->owner, At(2));
    EXPECT_EQ(binding->variablePath, u"target.score");
}

TEST_F(TimelineBinding, TextFieldsOffTheStageOrWithoutVariablesAreHandledAsTheirKindSays) {
    Load({});
    auto withVariable = std::make_shared<SwfEditTextCharacter>();
    withVariable->variableName = u"score";
    auto withoutVariable = std::make_shared<SwfEditTextCharacter>();
    auto* detached = GcNew<ShapeObject>(std::shared_ptr<SwfShapeData>());
    detached->characterRef = withVariable;
    auto* plain = GcNew<ShapeObject>(std::shared_ptr<SwfShapeData>());
    plain->characterRef = withoutVariable;
    EXPECT_FALSE(runtime->BindTextFieldVariable(detached, true));
    EXPECT_TRUE(runtime->BindTextFieldVariable(plain, true));
    runtime->rootClip->PlaceChildAtDepth(detached, 5);
    EXPECT_TRUE(runtime->BindTextFieldVariable(detached, true));  // the root clip owns "score"
}

TEST_F(TimelineBinding, ReplacedButtonClassRunsForSwf6ButtonsOnly) {
    for (uint8_t version : {5, 6}) {
        SCOPED_TRACE(int(version));
        runtime = RuntimeTest::NewRuntime();
        log.clear();
        Load({.version = version});
        // A script's own Button class: a script function, run through the interpreter.
        auto* replacement = GcNew<Avm1Function>(std::make_shared<const std::vector<uint8_t>>(1, uint8_t(0)), 0, 1);
        replacement->SetOwnMember(u"prototype", Avm1Value::FromObject(GcNew<Avm1Object>()));
        runtime->avm1->scriptCallHook = [this](Avm1Function*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            log.push_back("ctor " + NameOf(Avm1ClipScene::DisplayOf(self)));
            return Avm1Value::Undefined();
        };
        Context()->GetGlobalObject()->SetOwnMember(u"Button", Avm1Value::FromObject(replacement));
        auto* button = GcNew<ButtonObject>(std::make_shared<SwfButtonCharacter>());
        button->movieId = RootContext()->movieId;
        runtime->rootClip->PlaceChildAtDepth(button, 1);
        runtime->BindTimelineChild(runtime->rootClip, button);
        EXPECT_EQ(NameOf(button), "'instance1'");
        if (version >= 6) {
            EXPECT_EQ(log, std::vector<std::string>{"ctor 'instance1'"});
            EXPECT_EQ(Context()->WrapDisplayObject(button)->GetPrototype(), PrototypeOf(replacement));
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(TimelineBinding, ButtonStateChildrenShareTheCounter) {
    Load({});
    auto* button = GcNew<ButtonObject>(std::make_shared<SwfButtonCharacter>());
    auto* state = GcNew<ButtonStateContainer>();
    button->states[ButtonObject::StateUp] = state;
    ASSERT_EQ(button->GetButtonStateContainer(), state);
    auto* inner = GcNew<MovieClip>(RootContext(), nullptr);
    auto* named = GcNew<MovieClip>(RootContext(), nullptr);
    named->AssignName(u"kept");
    auto* shape = GcNew<ShapeObject>(std::shared_ptr<SwfShapeData>());
    state->PlaceChildAtDepth(inner, 1);
    state->PlaceChildAtDepth(named, 2);
    state->PlaceChildAtDepth(shape, 3);
    runtime->rootClip->PlaceChildAtDepth(button, 1);
    runtime->BindTimelineChild(runtime->rootClip, button);
    EXPECT_EQ(NameOf(button), "'instance1'");
    EXPECT_EQ(NameOf(inner), "'instance2'");
    EXPECT_EQ(NameOf(named), "'kept'");
    EXPECT_EQ(NameOf(shape), "(none)");
}

// ---- queries ----

// A movie context whose movie defines `characters` and imports the ids of `imports` from
// the library at "lib<n>" under the name "asset".
SwfMovieContext* HandMadeContext(Core::SwfRuntime& runtime, int32_t index,
                                 std::vector<std::shared_ptr<SwfCharacter>> characters,
                                 std::vector<std::pair<uint16_t, int>> imports = {},
                                 std::vector<std::pair<std::u16string, uint16_t>> exports = {}) {
    auto movie = std::make_shared<SwfMovie>();
    auto header = std::make_shared<SwfHeader>();
    header->version = 8;
    movie->header = header;
    for (auto& character : characters) movie->AddCharacter(character);
    for (const auto& [id, library] : imports) {
        auto block = std::make_shared<SwfImportBlock>();
        const std::string url = "lib" + std::to_string(library);
        block->url = std::u16string(url.begin(), url.end());
        auto asset = std::make_shared<SwfImportedAsset>();
        asset->assetId = id;
        asset->assetName = u"asset";
        block->assets.push_back(asset);
        movie->imports.push_back(block);
    }
    for (const auto& [name, id] : exports) movie->exportIds.Set(name, id);
    return runtime.NewMovieContext(movie, index);
}

template <class T>
std::shared_ptr<SwfCharacter> Definition(uint16_t id) {
    auto character = std::make_shared<T>();
    character->id = id;
    return character;
}

TEST_F(TimelineBinding, ScriptableCharactersAreSpritesButtonsAndEditTexts) {
    Load({});
    SwfMovieContext* context = HandMadeContext(*runtime, 7,
                                               {Definition<SwfSpriteCharacter>(1), Definition<SwfButtonCharacter>(2),
                                                Definition<SwfEditTextCharacter>(3), Definition<SwfShapeCharacter>(4)},
                                               {{5, 99}});
    const std::vector<std::pair<uint16_t, bool>> table = {{1, true},  {2, true},  {3, true},
                                                          {4, false}, {5, false}, {6, false}};
    for (const auto& [id, expected] : table) {
        SCOPED_TRACE(id);
        EXPECT_EQ(runtime->IsScriptableCharacter(context, id), expected);
    }
    // Without a context the root movie is asked: its sprite 10 and shape 1.
    EXPECT_TRUE(runtime->IsScriptableCharacter(nullptr, Sprite));
    EXPECT_FALSE(runtime->IsScriptableCharacter(nullptr, Square));
}

TEST_F(TimelineBinding, ImportChainsOf64LinksResolveAnd65DoNot) {
    Load({});
    // contexts[i] imports id 1 from lib<i+1>; the last one defines sprite 1 and exports it.
    constexpr int Links = 65;
    std::vector<SwfMovieContext*> contexts(Links + 1);
    for (int i = Links; i >= 0; --i) {
        std::vector<std::pair<uint16_t, int>> imports;
        std::vector<std::shared_ptr<SwfCharacter>> characters;
        if (i < Links)
            imports.push_back({1, i + 1});
        else
            characters.push_back(Definition<SwfSpriteCharacter>(1));
        contexts[i] = HandMadeContext(*runtime, 10 + i, characters, imports, {{u"asset", 1}});
        const std::string url = "lib" + std::to_string(i);
        runtime->importedLibraries.Set(std::u16string(url.begin(), url.end()),
                                       Core::SwfRuntime::ImportRecord{contexts[i], contexts[i]->movie});
    }
    EXPECT_TRUE(runtime->IsScriptableCharacter(contexts[1], 1));   // 64 links
    EXPECT_FALSE(runtime->IsScriptableCharacter(contexts[0], 1));  // 65 links
    // A library that is not loaded leaves the import unresolved.
    runtime->importedLibraries.Remove(u"lib65");
    EXPECT_FALSE(runtime->IsScriptableCharacter(contexts[64], 1));
    EXPECT_TRUE(runtime->HasUnresolvedImport(contexts[64], 1));
}

TEST_F(TimelineBinding, CollectMovieClipsListsParentsBeforeChildrenInChildOrder) {
    Load({.frames = {{Place{.depth = 1, .characterId = Sprite, .name = "a"}, Place{.depth = 2, .characterId = Square},
                      Place{.depth = 3, .characterId = Sprite, .name = "b"}}}});
    Play();
    auto* nested = GcNew<MovieClip>(RootContext(), nullptr);
    nested->AssignName(u"a1");
    At(1)->AsContainer()->PlaceChildAtDepth(nested, 9);
    std::vector<MovieClip*> clips;
    Core::SwfRuntime::CollectMovieClips(runtime->stage, clips);
    std::vector<std::string> names;
    for (MovieClip* clip : clips) names.push_back(clip == runtime->rootClip ? "root" : NameOf(clip));
    EXPECT_EQ(names, (std::vector<std::string>{"root", "'a'", "'a1'", "'b'"}));
}

}  // namespace
}  // namespace Avm1BindTest

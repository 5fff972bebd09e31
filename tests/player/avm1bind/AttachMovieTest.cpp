// attachMovie: instances of exported symbols, their names, depths, init objects and
// registered classes, the frame check of streamed exports, and the misses that give null.

#include "tests/player/avm1bind/Avm1BindFixture.h"

namespace Avm1BindTest {
namespace {

using AttachMovie = Avm1BindFixture;
using Kind = Core::SwfQueuedActionKind;

TEST_F(AttachMovie, BuildsANamedInstanceWithInitMembersBeforeItsConstructorAndEventsAfter) {
    Load({.exports = {{Sprite, "Hero"}}});
    std::vector<uint32_t> events;
    runtime->clipEventHooks.Add([&events](DisplayObject*, uint32_t type) { events.push_back(type); });
    Avm1Function* hero = Class(true, [this](Avm1Object* self) {
        log.push_back("speed=" + std::to_string(self->GetMember(u"speed", Context()).GetNumber()));
        log.push_back("queued=" + std::to_string(runtime->initActionQueue.size() +
                                                 runtime->constructActionQueue.size() + runtime->actionQueue.size()));
    });
    Context()->RegisterClass(u"Hero", hero);
    auto* init = GcNew<Avm1Object>();
    init->SetOwnMember(u"speed", Avm1Value::FromNumber(5));

    DisplayObject* instance = runtime->AttachMovieFromLibrary(runtime->rootClip, u"Hero", u"h1", 7, init);
    ASSERT_NE(instance, nullptr);
    MovieClip* clip = instance->AsMovieClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(At(7), instance);
    EXPECT_EQ(NameOf(instance), "'h1'");
    EXPECT_NE(clip->GetChildAtDepth(1), nullptr);  // its first frame was built
    EXPECT_EQ(log, (std::vector<std::string>{"ctor 'h1'", "speed=5.000000", "queued=0"}));
    EXPECT_EQ(Context()->WrapDisplayObject(clip)->GetPrototype(), PrototypeOf(hero));
    EXPECT_TRUE(runtime->classAppliedClips.Contains(clip));
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(clip));
    // initialize, construct and load, each in its own queue; the class is not queued again.
    EXPECT_EQ(KindsFor(runtime->initActionQueue, clip), std::vector<int>{int(Kind::ClipEventHook)});
    EXPECT_EQ(KindsFor(runtime->constructActionQueue, clip),
              (std::vector<int>{int(Kind::ClipEventMethod), int(Kind::ClipEventHook)}));
    EXPECT_EQ(KindsFor(runtime->actionQueue, clip),
              (std::vector<int>{int(Kind::ClipEventMethod), int(Kind::ClipEventHook)}));
}

TEST_F(AttachMovie, ReplacesWhatWasAtTheDepthAndAcceptsALinkageNameOfAnotherCase) {
    Load({.exports = {{Sprite, "Hero"}}, .frames = {{Place{.depth = 3, .characterId = Square}}}});
    Play();
    DisplayObject* before = At(3);
    ASSERT_NE(before, nullptr);
    DisplayObject* instance = runtime->AttachMovieFromLibrary(runtime->rootClip, u"hERO", u"x", 3, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(At(3), instance);
    EXPECT_NE(before->GetParent(), runtime->rootClip);
}

TEST_F(AttachMovie, MissesGiveNull) {
    Load({.exports = {{Sprite, "Hero"}, {Square, "Box"}}});
    // An export whose id has no definition, and one imported from a library never loaded.
    movie->exportIds.Set(u"Ghost", 77);
    movie->exportIds.Set(u"Imported", 20);
    auto block = std::make_shared<SwfImportBlock>();
    block->url = u"missing.swf";
    auto asset = std::make_shared<SwfImportedAsset>();
    asset->assetId = 20;
    asset->assetName = u"Anything";
    block->assets.push_back(asset);
    movie->imports.push_back(block);

    struct Case {
        const char* label;
        bool parent;
        std::u16string linkage;
    };
    for (const Case& c : std::vector<Case>{{"no parent", false, u"Hero"},
                                           {"empty linkage", true, u""},
                                           {"not exported", true, u"Villain"},
                                           {"no definition", true, u"Ghost"},
                                           {"unresolved import", true, u"Imported"}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(runtime->AttachMovieFromLibrary(c.parent ? runtime->rootClip : nullptr, c.linkage, u"n", 1, nullptr),
                  nullptr);
    }
    EXPECT_EQ(At(1), nullptr);
    // A shape can be attached; it takes no class and gets no events.
    DisplayObject* box = runtime->AttachMovieFromLibrary(runtime->rootClip, u"Box", u"box", 2, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->AsMovieClip(), nullptr);
    EXPECT_TRUE(runtime->initActionQueue.empty() && runtime->constructActionQueue.empty());
}

TEST_F(AttachMovie, WaitsForTheFrameThatExportsTheSymbol) {
    Load({.exports = {{Sprite, "Hero"}}});
    movie->exportFrames.Set(u"Hero", 5);
    RootContext()->framesLoaded = 3;
    EXPECT_FALSE(runtime->IsExportFrameLoaded(RootContext(), u"Hero"));
    EXPECT_FALSE(runtime->IsExportFrameLoaded(RootContext(), u"HERO"));  // the second pass ignores case
    EXPECT_TRUE(runtime->IsExportFrameLoaded(RootContext(), u"Unknown"));
    EXPECT_EQ(runtime->AttachMovieFromLibrary(runtime->rootClip, u"Hero", u"h", 1, nullptr), nullptr);
    RootContext()->framesLoaded = 5;
    EXPECT_NE(runtime->AttachMovieFromLibrary(runtime->rootClip, u"Hero", u"h", 1, nullptr), nullptr);
}

TEST_F(AttachMovie, TheFrameCheckNeverBlocksActionScript3MoviesOrMissingContexts) {
    Load({.exports = {{Sprite, "Hero"}}});
    movie->exportFrames.Set(u"Hero", 5);
    RootContext()->framesLoaded = 0;
    EXPECT_TRUE(runtime->IsExportFrameLoaded(nullptr, u"Hero"));
    movie->isActionScript3 = true;
    EXPECT_TRUE(runtime->IsExportFrameLoaded(RootContext(), u"Hero"));
}

// Records the names its members are set under, in order.
class RecordingObject : public Avm1Object {
public:
    void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) override {
        order.push_back(Utf16ToUtf8(name));
        Avm1Object::SetMember(name, value, context);
    }
    std::vector<std::string> order;
};

TEST_F(AttachMovie, InitObjectMembersAreCopiedLastFirstThroughSetters) {
    Load({});
    auto* init = GcNew<Avm1Object>();
    init->SetOwnMember(u"a", Avm1Value::FromNumber(1));
    init->SetOwnMember(u"b", Avm1Value::FromNumber(2));
    init->SetOwnMember(u"c", Avm1Value::FromNumber(3));
    init->SetOwnMember(u"a", Avm1Value::FromNumber(4));  // overwriting keeps its place
    auto* target = GcNew<RecordingObject>();
    runtime->CopyAvm1InitObject(target, init);
    EXPECT_EQ(target->order, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(target->GetMember(u"a", Context()).GetNumber(), 4);
    runtime->CopyAvm1InitObject(target, nullptr);
    runtime->CopyAvm1InitObject(nullptr, init);
    EXPECT_EQ(target->order.size(), 3u);
}

TEST_F(AttachMovie, AFullyParsedMovieCanAttachSymbolsExportedInItsLastFrame) {
    // Exported after two frames: the export frame is past the first.
    Load({.exports = {{Sprite, "Hero"}}, .frames = {{}, {}, {}}});
    movie->exportFrames.Set(u"Hero", 2);
    EXPECT_EQ(RootContext()->framesLoaded, 3);
    EXPECT_NE(runtime->AttachMovieFromLibrary(runtime->rootClip, u"Hero", u"h", 1, nullptr), nullptr);
}

}  // namespace
}  // namespace Avm1BindTest

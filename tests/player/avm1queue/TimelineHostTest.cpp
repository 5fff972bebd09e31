// Timeline host operations: which machine runs a timeline, immediate construction, AS3
// child names and order, the AVM1 execution list and the deferred removal of clips that
// still have unload handlers to run.

#include "avm2/Avm2Runtime.h"
#include "swf/display/SwfPlaceCommand.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "tests/player/avm1queue/QueueFixture.h"

namespace Avm1QueueTest {
namespace {

class TimelineHost : public QueueFixture {
protected:
    std::vector<MovieClip*> ListedClips() const {
        std::vector<MovieClip*> clips;
        for (MovieClip* clip = runtime->avm1ExecutionListHead; clip; clip = clip->nextInExecutionList)
            clips.push_back(clip);
        return clips;
    }

    void UseAs3Machine() {
        runtime->avm2 = std::make_unique<Avm2Runtime>();
        runtime->rootMovie->isActionScript3 = true;
    }
};

TEST_F(TimelineHost, TheExecutionListPutsEachClipOnceInFrontOfTheHead) {
    UseInterpreter();
    MovieClip* a = Clip("a");
    MovieClip* b = Clip("b");
    MovieClip* c = Clip("c");
    for (MovieClip* clip : {a, b, a, c, static_cast<MovieClip*>(nullptr)}) runtime->AddToExecutionList(clip);
    EXPECT_EQ(ListedClips(), (std::vector<MovieClip*>{c, b, a}));
    EXPECT_TRUE(a->onExecutionList && b->onExecutionList && c->onExecutionList);
}

TEST_F(TimelineHost, OnlyAnAvm1OnlyRuntimeKeepsAnExecutionList) {
    MovieClip* a = Clip("a");
    runtime->AddToExecutionList(a);
    EXPECT_EQ(runtime->avm1ExecutionListHead, nullptr) << "no AVM1 machine";
    UseInterpreter();
    UseAs3Machine();
    runtime->AddToExecutionList(a);
    EXPECT_EQ(runtime->avm1ExecutionListHead, nullptr) << "an AVM2 machine runs too";
    EXPECT_FALSE(a->onExecutionList);
}

TEST_F(TimelineHost, IsAvm2TimelineAsksTheClipsMovieThenTheFirstMovieThenTheRoot) {
    auto as3 = VersionedMovie(10);
    as3->isActionScript3 = true;
    auto as2 = VersionedMovie(8);
    MovieClip* clip = Clip("clip");
    EXPECT_FALSE(runtime->IsAvm2Timeline(clip)) << "no AVM2 machine";
    UseAs3Machine();
    EXPECT_FALSE(runtime->IsAvm2Timeline(nullptr));
    EXPECT_TRUE(runtime->IsAvm2Timeline(clip)) << "no contexts: the AS3 root movie decides";
    runtime->rootMovie = nullptr;
    EXPECT_TRUE(runtime->IsAvm2Timeline(clip)) << "no root movie at all";
    runtime->rootMovie = as2;
    EXPECT_FALSE(runtime->IsAvm2Timeline(clip));

    runtime->movies.push_back(runtime->NewMovieContext(as3, 0));
    runtime->movies.push_back(runtime->NewMovieContext(as2, 1));
    clip->movieId = runtime->movies[1]->movieId;
    EXPECT_FALSE(runtime->IsAvm2Timeline(clip)) << "its own AS2 movie";
    clip->movieId = 77;
    EXPECT_TRUE(runtime->IsAvm2Timeline(clip)) << "an unknown movie id falls back to the first context";
}

TEST_F(TimelineHost, InitializeImmediatelyConstructsOnlyForAScriptMachineThatWantsIt) {
    auto timeline = std::make_shared<SwfTimeline>();
    timeline->frames.push_back(std::make_shared<SwfFrame>());
    MovieClip* parent = Clip("parent");
    auto* child = GcNew<MovieClip>(runtime, timeline);
    parent->PlaceChildAtDepth(child, 1);
    runtime->InitializeImmediately(parent, child);
    EXPECT_FALSE(child->constructed) << "no machine";
    UseInterpreter();
    runtime->InitializeImmediately(parent, nullptr);
    runtime->InitializeImmediately(parent, child);
    EXPECT_TRUE(child->constructed);
}

TEST_F(TimelineHost, As3TimelineChildrenGetAutomaticNamesAndPlacementNumbersOnce) {
    UseAs3Machine();
    MovieClip* parent = Clip("parent");
    auto* first = GcNew<MovieClip>(runtime, nullptr);
    auto* named = GcNew<MovieClip>(runtime, nullptr);
    auto* second = GcNew<MovieClip>(runtime, nullptr);
    auto* elsewhere = GcNew<MovieClip>(runtime, nullptr);
    named->SetName(u"hero");
    parent->PlaceChildAtDepth(first, 1);
    parent->PlaceChildAtDepth(named, 2);
    parent->PlaceChildAtDepth(second, 3);
    for (DisplayObject* child : {static_cast<DisplayObject*>(first), static_cast<DisplayObject*>(named),
                                 static_cast<DisplayObject*>(second), static_cast<DisplayObject*>(first),
                                 static_cast<DisplayObject*>(elsewhere), static_cast<DisplayObject*>(nullptr)})
        runtime->OnTimelineChildAdded(parent, child);

    EXPECT_EQ(first->GetName(), std::optional<std::u16string>(u"instance1"));
    EXPECT_EQ(named->GetName(), std::optional<std::u16string>(u"hero"));
    EXPECT_EQ(second->GetName(), std::optional<std::u16string>(u"instance2"));
    EXPECT_FALSE(elsewhere->GetName()) << "not a child of the clip";
    int64_t order = 0;
    ASSERT_TRUE(runtime->avm2PendingConstruction.TryGetValue(first, order));
    EXPECT_EQ(order, 1);
    ASSERT_TRUE(runtime->avm2PendingConstruction.TryGetValue(named, order));
    EXPECT_EQ(order, 2);
    ASSERT_TRUE(runtime->avm2PendingConstruction.TryGetValue(second, order));
    EXPECT_EQ(order, 3);
    EXPECT_EQ(runtime->avm2PendingConstruction.Count(), 3);
}

TEST_F(TimelineHost, Avm1TimelinesLeaveChildNamingToTheirBinding) {
    UseInterpreter();
    MovieClip* parent = Clip("parent");
    auto* child = GcNew<MovieClip>(runtime, nullptr);
    parent->PlaceChildAtDepth(child, 1);
    runtime->OnTimelineChildAdded(parent, child);
    EXPECT_FALSE(child->GetName());
    EXPECT_TRUE(runtime->avm2PendingConstruction.IsEmpty());
}

// ---------------------------------------------------------------- deferred removal

class DeferredRemoval : public TimelineHost {
protected:
    void SetUp() override {
        TimelineHost::SetUp();
        UseInterpreter();
        root = Clip("root");
    }
    MovieClip* root = nullptr;
};

TEST_F(DeferredRemoval, AClipWithAnUnloadHandlerWaitsAtItsParkedDepthUntilTheHandlerRan) {
    MovieClip* leaving = Clip("leaving", root, 5);
    MovieClip* inner = Clip("inner", leaving, 1);
    MovieClip* quiet = Clip("quiet", leaving, 2);
    AddHandler(inner, Flags::Unload, 'u');

    EXPECT_TRUE(root->RemoveTimelineChild(leaving));
    EXPECT_EQ(leaving->GetParent(), root) << "still shown";
    EXPECT_EQ(leaving->depth, -6);
    EXPECT_EQ(root->GetChildAtDepth(5), nullptr) << "the depth is free for the timeline";
    EXPECT_EQ(runtime->pendingRemovals, (std::vector<DisplayObject*>{leaving}));
    ASSERT_NE(runtime->FindClipMarks(leaving), nullptr);
    EXPECT_TRUE(runtime->FindClipMarks(leaving)->unloadDeferred);
    EXPECT_FALSE(runtime->FindClipMarks(leaving)->keptForUnload) << "its own count is 0";
    EXPECT_TRUE(runtime->FindClipMarks(inner)->keptForUnload);
    EXPECT_FALSE(runtime->FindClipMarks(quiet) && runtime->FindClipMarks(quiet)->keptForUnload);
    EXPECT_TRUE(inner->unloaded && leaving->unloaded && quiet->unloaded);

    runtime->FinishPendingRemovals();
    EXPECT_EQ(leaving->GetParent(), root) << "the handler has not run yet";

    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"inner:u"}));
    EXPECT_EQ(runtime->FindClipMarks(inner)->pendingUnloadCount, 0);
    runtime->FinishPendingRemovals();
    EXPECT_EQ(leaving->GetParent(), nullptr);
    EXPECT_TRUE(runtime->pendingRemovals.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"inner:u"})) << "unload ran once";
}

TEST_F(DeferredRemoval, AClipWithoutUnloadHandlersIsRemovedAtOnce) {
    MovieClip* leaving = Clip("leaving", root, 5);
    AddHandler(leaving, Flags::Load, 'l');
    EXPECT_FALSE(runtime->RemoveAvm1Clip(leaving, false));
    EXPECT_TRUE(leaving->unloaded) << "the unload event was still raised";
    EXPECT_TRUE(root->RemoveTimelineChild(leaving));
    EXPECT_EQ(leaving->GetParent(), nullptr);
    EXPECT_TRUE(runtime->pendingRemovals.empty());
}

TEST_F(DeferredRemoval, KeepDepthLeavesTheDepthAndAskingAgainChangesNothing) {
    MovieClip* leaving = Clip("leaving", root, 5);
    AddHandler(leaving, Flags::Unload, 'u');
    EXPECT_TRUE(runtime->RemoveAvm1Clip(leaving, true));
    EXPECT_EQ(leaving->depth, 5);
    MovieClip* other = Clip("other", root, 6);
    AddHandler(other, Flags::Unload, 'v');
    EXPECT_TRUE(runtime->RemoveAvm1Clip(other, false));
    EXPECT_TRUE(runtime->RemoveAvm1Clip(other, false)) << "already waiting";
    EXPECT_EQ(other->depth, -7) << "not parked twice";
    EXPECT_EQ(runtime->pendingRemovals, (std::vector<DisplayObject*>{leaving, other}));
    EXPECT_EQ(runtime->FindClipMarks(other)->pendingUnloadCount, 1) << "unload raised once";
}

TEST_F(DeferredRemoval, NothingIsDeferredWithoutMachineParentOrForARemovedClip) {
    MovieClip* a = Clip("a", root, 1);
    AddHandler(a, Flags::Unload, 'u');
    EXPECT_FALSE(runtime->RemoveAvm1Clip(nullptr, false));
    auto* loose = GcNew<MovieClip>(runtime, nullptr);
    AddHandler(loose, Flags::Unload, 'u');
    EXPECT_FALSE(runtime->RemoveAvm1Clip(loose, false));
    a->removed = 1;
    EXPECT_FALSE(runtime->RemoveAvm1Clip(a, false));
    a->removed = 0;
    Avm1Interpreter* interpreter = runtime->avm1;
    runtime->avm1 = nullptr;
    EXPECT_FALSE(runtime->RemoveAvm1Clip(a, false));
    runtime->avm1 = interpreter;
    EXPECT_FALSE(a->unloaded) << "none of these raised unload";
}

TEST_F(DeferredRemoval, BesideAnAvm2MachineOnlyAvm1ContentDefers) {
    UseAs3Machine();
    MovieClip* content = Clip("content", root, 1);
    MovieClip* a = Clip("a", content, 1);
    AddHandler(a, Flags::Unload, 'u');
    EXPECT_FALSE(runtime->RemoveAvm1Clip(a, false));
    EXPECT_FALSE(a->unloaded);
    runtime->ClipMarks(content).avm1ContentInAvm2Loader = true;
    EXPECT_TRUE(runtime->RemoveAvm1Clip(a, false));
}

}  // namespace
}  // namespace Avm1QueueTest

namespace Avm1QueueTest {
namespace {

// ---------------------------------------------------------------- rewind recreation

class RewindRecreation : public QueueFixture {
protected:
    void SetUp() override {
        QueueFixture::SetUp();
        UseInterpreter();
    }

    // A movie of `version` with sprite 5 (exported as "Ship") and shape-less id 6 unused.
    SwfMovieContext* MakeContext(int32_t version) {
        auto movie = VersionedMovie(version);
        movie->AddCharacter(std::make_shared<SwfSpriteCharacter>(5));
        movie->exportNames.Set(5, u"Ship");
        movie->exportIds.Set(u"Ship", 5);
        SwfMovieContext* context = runtime->NewMovieContext(movie, static_cast<int32_t>(runtime->movies.size()));
        runtime->movies.push_back(context);
        return context;
    }

    static std::shared_ptr<SwfPlaceCommand> PlaceOf(uint16_t character, uint32_t clipEvents = 0) {
        auto command = std::make_shared<SwfPlaceCommand>();
        command->hasCharacter = true;
        command->characterId = character;
        if (clipEvents) {
            command->hasClipActions = true;
            command->extension = std::make_unique<SwfPlaceCommand::Extension>();
            auto record = std::make_shared<SwfClipActionRecord>();
            record->eventFlags = clipEvents;
            record->actions = Block('u');
            command->extension->clipActions.push_back(record);
        }
        return command;
    }

    MovieClip* TimelineOf(SwfMovieContext* context) {
        MovieClip* clip = Clip("timeline");
        clip->movieId = context->movieId;
        return clip;
    }
};

TEST_F(RewindRecreation, AnUnloadClipActionAlwaysNeedsRecreation) {
    SwfMovieContext* context = MakeContext(5);
    MovieClip* timeline = TimelineOf(context);
    EXPECT_TRUE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(5, Flags::Unload)));
    EXPECT_TRUE(runtime->NeedsRewindRecreation(nullptr, timeline, PlaceOf(5, Flags::Unload | Flags::Load)))
        << "no context means the first";
    EXPECT_FALSE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(5, Flags::Load)));
    EXPECT_FALSE(runtime->NeedsRewindRecreation(context, timeline, nullptr));
    EXPECT_FALSE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(6, Flags::Unload))) << "no such sprite";
    runtime->avm1 = nullptr;
    EXPECT_FALSE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(5, Flags::Unload)));
}

TEST_F(RewindRecreation, ScriptHandlersCountFromSwfSixThroughThePrototypeOrARegisteredClass) {
    SwfMovieContext* old = MakeContext(5);
    SwfMovieContext* context = MakeContext(8);
    MovieClip* oldTimeline = TimelineOf(old);
    MovieClip* timeline = TimelineOf(context);
    EXPECT_FALSE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(5))) << "no handler, no classes";

    Context()->RegisterClass(u"Other", Logger("other"));
    EXPECT_FALSE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(5))) << "a class, but not this sprite's";
    Context()->RegisterClass(u"Ship", Logger("ship"));
    EXPECT_TRUE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(5)));
    Context()->RegisterClass(u"Ship", nullptr);

    Context()->GetMovieClipPrototype()->SetOwnMember(u"onUnload", Avm1Value::FromObject(Logger("unload")));
    EXPECT_TRUE(runtime->NeedsRewindRecreation(context, timeline, PlaceOf(5)));
    EXPECT_FALSE(runtime->NeedsRewindRecreation(old, oldTimeline, PlaceOf(5))) << "SWF 5 has no such handlers";
}

TEST_F(RewindRecreation, AnImportedSpriteIsCheckedWhereItIsDefined) {
    SwfMovieContext* library = MakeContext(8);
    auto movie = VersionedMovie(8);
    SwfMovieContext* importer = runtime->NewMovieContext(movie, static_cast<int32_t>(runtime->movies.size()));
    runtime->movies.push_back(importer);
    importer->SetImportRedirect(40, library, 5, u"Ship");
    MovieClip* timeline = TimelineOf(importer);
    Context()->RegisterClass(u"Ship", Logger("ship"));
    EXPECT_TRUE(runtime->NeedsRewindRecreation(importer, timeline, PlaceOf(40)));
    importer->DeclareImport(41, u"Missing");
    EXPECT_FALSE(runtime->NeedsRewindRecreation(importer, timeline, PlaceOf(41, Flags::Unload)))
        << "an import that has not arrived";
}

}  // namespace
}  // namespace Avm1QueueTest

// The executor, kind by kind, and the unload bookkeeping after unload records.

#include <stdexcept>

#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "tests/player/avm1queue/QueueFixture.h"

namespace Avm1QueueTest {
namespace {

class Executor : public QueueFixture {
protected:
    void SetUp() override {
        QueueFixture::SetUp();
        UseInterpreter();
    }

    void Run(const SwfQueuedAction& record) { runtime->RunQueuedAction(record); }

    // A class: its constructor logs "<this>.ctor"; its prototype object is returned too.
    Avm1Function* Class(Avm1Object*& prototype) {
        prototype = GcNew<Avm1Object>();
        return Avm1ClipScene::Function(LoggerBody("ctor"), prototype);
    }
};

TEST_F(Executor, FrameActionsRunOnTheClipAndThenReachTheFrameActionSubscribers) {
    MovieClip* a = Clip("a");
    std::vector<std::string> seen;
    runtime->frameActionHooks.Add([&](MovieClip* clip, const SwfByteBlock& block) {
        seen.push_back(NameOf(clip) + std::string(1, char(block->front())));
        seen.push_back("after " + std::to_string(log.size()));
    });
    Run(Record(a, a, K::RunFrameActions, 0, 'f'));
    EXPECT_EQ(log, (std::vector<std::string>{"a:f"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"af", "after 1"}));
}

TEST_F(Executor, RunActionsRunOnTheTargetObject) {
    MovieClip* holder = Clip("holder");
    MovieClip* a = Clip("a", holder);
    Run(Record(holder, a, K::RunActions, Flags::EnterFrame, 'e'));
    EXPECT_EQ(log, (std::vector<std::string>{"a:e"}));
}

TEST_F(Executor, ClipHandlersAreCalledOnTheScriptObjectWhenTheyAreFunctions) {
    MovieClip* a = Clip("a");
    SetMethod(a, u"onMouseDown");
    Context()->WrapDisplayObject(a)->SetOwnMember(u"onMouseUp", Avm1Value::FromObject(GcNew<Avm1Object>()));
    Run(Record(a, a, K::CallClipHandler, Flags::MouseDown, 0));
    Run(Record(a, a, K::CallClipHandler, Flags::MouseUp, 0));       // not a function
    Run(Record(a, a, K::CallClipHandler, Flags::Initialize, 0));    // no handler name
    EXPECT_EQ(log, (std::vector<std::string>{"a.onMouseDown"}));
}

TEST_F(Executor, AClipWithoutScriptObjectGetsOneOnlyWhenThePrototypeHasTheHandler) {
    MovieClip* a = Clip("a");
    Run(Record(a, a, K::CallClipHandler, Flags::Load, 0));
    EXPECT_EQ(Wrapper(a), nullptr) << "no handler anywhere: no script object is made";

    Context()->GetMovieClipPrototype()->SetOwnMember(u"onLoad", Avm1Value::FromObject(Logger("protoLoad")));
    Run(Record(a, a, K::CallClipHandler, Flags::Load, 0));
    EXPECT_NE(Wrapper(a), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a.protoLoad"}));
}

TEST_F(Executor, AnUnloadedClipsHandlersRunOnlyWhileItsUnloadWorkIsPending) {
    MovieClip* a = Clip("a");
    SetMethod(a, u"onUnload");
    SetMethod(a, u"onMouseMove");
    a->unloaded = 1;
    Run(Record(a, a, K::CallClipHandler, Flags::MouseMove, 0));
    EXPECT_TRUE(log.empty());

    runtime->ClipMarks(a).pendingUnloadCount = 2;
    Run(Record(a, a, K::CallClipHandler, Flags::Unload, 0));
    Run(Record(a, a, K::CallClipHandler, Flags::MouseMove, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"a.onUnload", "a.onMouseMove"}));
    EXPECT_EQ(runtime->FindClipMarks(a)->pendingUnloadCount, 1) << "only the unload record counts down";
}

TEST_F(Executor, UnloadRecordsCountDownAndTheLastCompletesAStartedRemoval) {
    MovieClip* parent = Clip("parent");
    MovieClip* a = Clip("a", parent);
    runtime->ClipMarks(a).pendingUnloadCount = 2;
    a->unloaded = 1;
    a->removed = 1;
    runtime->pendingRemovals.push_back(a);
    Run(Record(a, a, K::RunActions, Flags::Unload, 'u'));
    EXPECT_EQ(runtime->FindClipMarks(a)->pendingUnloadCount, 1);
    EXPECT_EQ(a->GetParent(), parent);
    Run(Record(a, a, K::RunActions, Flags::Unload, 'v'));
    EXPECT_EQ(runtime->FindClipMarks(a)->pendingUnloadCount, 0);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_TRUE(runtime->pendingRemovals.empty());
    // Other kinds and events leave the count alone; it never goes below 0.
    Run(Record(a, a, K::RunActions, Flags::Unload, 'w'));
    runtime->ClipMarks(a).pendingUnloadCount = 1;
    Run(Record(a, a, K::RunFrameActions, Flags::Unload, 'x'));
    Run(Record(a, a, K::RunActions, Flags::Load, 'y'));
    EXPECT_EQ(runtime->FindClipMarks(a)->pendingUnloadCount, 1);
}

TEST_F(Executor, QueuedUnloadHandlersHoldTheRemovedClipForItsScriptObject) {
    MovieClip* parent = Clip("parent");
    MovieClip* a = Clip("a", parent);
    SetMethod(a, u"onUnload");
    auto* object = dynamic_cast<Avm1MovieClipObject*>(Wrapper(a));
    ASSERT_NE(object, nullptr);
    a->OnRemoved();
    EXPECT_EQ(a->avm1HoldCount, 1) << "one unload handler queued";
    EXPECT_FALSE(object->IsStale()) << "the object answers for the clip while its handler waits";
    Run(Record(a, a, K::CallClipHandler, Flags::Unload, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"a.onUnload"}));
    EXPECT_EQ(a->avm1HoldCount, 0);
    EXPECT_TRUE(object->IsStale()) << "the last handler ran: the object lets the clip go";
}

TEST_F(Executor, AThrowingUnloadRecordStillCountsDown) {
    MovieClip* a = Clip("a");
    runtime->ClipMarks(a).pendingUnloadCount = 1;
    onExecute = [](const std::string&) { throw std::runtime_error("unload failed"); };
    EXPECT_THROW(Run(Record(a, a, K::RunActions, Flags::Unload, 'u')), std::runtime_error);
    EXPECT_EQ(runtime->FindClipMarks(a)->pendingUnloadCount, 0);
}

TEST_F(Executor, ClipEventNotificationsGoToEverySubscriberWithTheContainerAndEvent) {
    MovieClip* a = Clip("a");
    std::vector<std::string> seen;
    runtime->clipEventHooks.Add(
        [&](DisplayObject* object, uint32_t event) { seen.push_back(NameOf(object) + std::to_string(event)); });
    runtime->clipEventHooks.Add([&](DisplayObject*, uint32_t) { seen.push_back("second"); });
    Run(Record(a, a, K::NotifyClipEvent, Flags::Data, 0));
    EXPECT_EQ(seen, (std::vector<std::string>{"a256", "second"}));
}

TEST_F(Executor, LinkingAClassPrototypeSetsTheScriptObjectsProto) {
    MovieClip* a = Clip("a");
    Avm1Object* prototype = nullptr;
    Avm1Function* constructor = Class(prototype);
    Run(Record(a, a, K::LinkClassPrototype, Flags::Construct, 0, constructor));
    EXPECT_EQ(Context()->WrapDisplayObject(a)->GetPrototype(), prototype);
    EXPECT_TRUE(log.empty()) << "linking runs no constructor";
}

TEST_F(Executor, ConstructingAClassCallsItAndQueuesTheLoadHandlerThatWaitedForIt) {
    MovieClip* a = Clip("a");
    MovieClip* b = Clip("b");
    Avm1Object* prototype = nullptr;
    Avm1Function* constructor = Class(prototype);
    runtime->onLoadAfterClassClips.Add(a);
    runtime->onLoadAfterClassClips.Add(b);
    b->unloaded = 1;
    Run(Record(a, a, K::ConstructClass, Flags::Construct, 0, constructor));
    Run(Record(b, b, K::ConstructClass, Flags::Construct, 0, constructor));
    EXPECT_EQ(log, (std::vector<std::string>{"a.ctor", "b.ctor"}));
    EXPECT_EQ(Describe(runtime->actionQueue), (std::vector<std::string>{"2/1@a>a"}));
    EXPECT_FALSE(runtime->onLoadAfterClassClips.Contains(b));
}

TEST_F(Executor, BindingAClassAppliesTheRegisteredClassAndDefersItsConstructor) {
    auto movie = VersionedMovie(8);
    movie->exportNames.Set(7, u"Widget");
    movie->exportIds.Set(u"Widget", 7);
    SwfMovieContext* context = runtime->NewMovieContext(movie, 0);
    runtime->movies.push_back(context);
    MovieClip* a = Clip("a");
    MovieClip* b = Clip("b");
    a->characterId = 7;
    Avm1Object* prototype = nullptr;
    Avm1Function* constructor = Class(prototype);
    Context()->RegisterClass(u"Widget", constructor);
    runtime->pendingAttachByClip.Set(a, Core::SwfRuntime::PendingAttach{context, 7});
    runtime->onLoadAfterAttachClips.Add(a);

    Run(Record(a, a, K::BindClass, Flags::Construct, 0));
    EXPECT_FALSE(runtime->pendingAttachByClip.ContainsKey(a));
    EXPECT_FALSE(runtime->onLoadAfterAttachClips.Contains(a));
    EXPECT_EQ(Context()->WrapDisplayObject(a)->GetPrototype(), prototype);
    EXPECT_TRUE(runtime->classAppliedClips.Contains(a));
    GcObject* deferred = nullptr;
    EXPECT_TRUE(runtime->pendingConstructorByClip.TryGetValue(a, deferred));
    EXPECT_EQ(deferred, constructor);
    EXPECT_TRUE(log.empty()) << "the constructor waits for its own record";
    EXPECT_EQ(Describe(runtime->actionQueue), (std::vector<std::string>{"2/1@a>a"}));

    // Then the deferred constructor record calls it, once.
    Run(Record(a, a, K::CallDeferredConstructor, Flags::Construct, 0));
    Run(Record(a, a, K::CallDeferredConstructor, Flags::Construct, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"a.ctor"}));

    // Without a binding entry, or once unloaded, nothing is bound.
    Run(Record(b, b, K::BindClass, Flags::Construct, 0));
    runtime->pendingAttachByClip.Set(b, Core::SwfRuntime::PendingAttach{context, 7});
    b->unloaded = 1;
    Run(Record(b, b, K::BindClass, Flags::Construct, 0));
    EXPECT_FALSE(runtime->pendingAttachByClip.ContainsKey(b));
    EXPECT_FALSE(runtime->classAppliedClips.Contains(b));
}

TEST_F(Executor, ButtonActionsRunInTheScopeWithTheButtonAsTheRunsButton) {
    MovieClip* scope = Clip("scope");
    auto* button = GcNew<ButtonObject>();
    button->SetName(u"button");
    scope->PlaceChildAtDepth(button, 1);
    Run(Record(scope, button, K::RunButtonActions, Flags::Release, 'r'));
    Run(Record(scope, scope, K::RunButtonActions, Flags::KeyPress, 'k'));
    EXPECT_EQ(log, (std::vector<std::string>{"scope:r this=button", "scope:k"}));
}

TEST_F(Executor, ButtonHandlersAreCalledOnTheButtonsScriptObject) {
    MovieClip* scope = Clip("scope");
    auto* button = GcNew<ButtonObject>();
    button->SetName(u"button");
    scope->PlaceChildAtDepth(button, 1);
    Run(Record(scope, button, K::CallButtonHandler, Flags::Press, 0));
    EXPECT_NE(Wrapper(button), nullptr) << "made when missing";
    SetMethod(button, u"onPress");
    Run(Record(scope, button, K::CallButtonHandler, Flags::Press, 0));
    Run(Record(scope, scope, K::CallButtonHandler, Flags::Press, 0));  // not a button: nothing
    EXPECT_EQ(log, (std::vector<std::string>{"button.onPress"}));
}

TEST_F(Executor, ConstructClipClassRunsTheLeftConstructorOnce) {
    MovieClip* a = Clip("a");
    Avm1Object* prototype = nullptr;
    Avm1Function* constructor = Class(prototype);
    EXPECT_FALSE(runtime->ConstructClipClass(a));
    EXPECT_FALSE(runtime->ConstructClipClass(nullptr));
    runtime->pendingClassByClip.Set(a, constructor);
    EXPECT_TRUE(runtime->ConstructClipClass(a));
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(a));
    runtime->pendingClassByClip.Set(a, constructor);
    EXPECT_FALSE(runtime->ConstructClipClass(a)) << "already constructed";
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(a)) << "the entry is removed anyway";
    EXPECT_EQ(log, (std::vector<std::string>{"a.ctor"}));
}

}  // namespace
}  // namespace Avm1QueueTest

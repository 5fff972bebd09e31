// The queue runner: drain order, the admission rule, records held for AVM1 content of an
// AS3 Loader, post-action callbacks, failures, the early run of fresh initialize and
// construct records, purging a dying clip and the removals that buttons held.

#include <stdexcept>

#include "tests/player/clipevents/ClipEventsFixture.h"

namespace ClipEventsTest {
namespace {

using K = SwfQueuedActionKind;

class ActionRunnerTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseInterpreter();
    }

    // A record of `kind` for the clip, with a block named by `tag`.
    SwfQueuedAction Record(DisplayObject* clip, K kind, uint32_t type, char tag) {
        SwfQueuedAction record;
        record.kind = kind;
        record.clip = clip;
        record.target = clip;
        record.actions = Block(tag);
        record.type = Type(type);
        record.sequence = SwfQueuedAction::NextSequence();
        return record;
    }
    void Queue(DisplayObject* clip, K kind, uint32_t type, char tag) {
        runtime->QueueAction(Record(clip, kind, type, tag));
    }
};

TEST_F(ActionRunnerTest, DrainsInitializeThenConstructThenTheRestAlsoForRecordsQueuedWhileRunning) {
    MovieClip* a = Clip("a");
    Queue(a, K::FrameActions, 0, '1');
    Queue(a, K::ClipEventActions, Flags::Load, '2');
    Queue(a, K::ClipEventActions, Flags::Construct, '3');
    Queue(a, K::ClipEventActions, Flags::Initialize, '4');
    Queue(a, K::ClipEventActions, Flags::Construct, '5');
    onExecute = [&](const std::string& tag) {
        // The first "rest" record queues fresh initialize and construct work: it runs
        // before the remaining "rest" record.
        if (tag == "1") {
            Queue(a, K::ClipEventActions, Flags::Construct, '7');
            Queue(a, K::ClipEventActions, Flags::Initialize, '6');
        }
    };
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:4", "a:3", "a:5", "a:1", "a:6", "a:7", "a:2"}));
    EXPECT_FALSE(runtime->runningActions);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
}

TEST_F(ActionRunnerTest, RunsInsideOneUpdateBoundaryAndNotAgainWhileRunning) {
    MovieClip* a = Clip("a");
    Queue(a, K::FrameActions, 0, '1');
    Queue(a, K::FrameActions, 0, '2');
    std::vector<int32_t> depths;
    onExecute = [&](const std::string&) {
        depths.push_back(runtime->avm1->UpdateDepth());
        EXPECT_TRUE(runtime->runningActions);
        runtime->RunQueuedActionsIfAny();  // re-entry does nothing
    };
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:2"}));
    EXPECT_EQ(depths, (std::vector<int32_t>{1, 1}));

    // Nothing queued: no boundary is opened.
    const int64_t opened = runtime->avm1->UpdateStartNanoseconds();
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(runtime->avm1->UpdateStartNanoseconds(), opened);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
}

TEST_F(ActionRunnerTest, FrameActionsRaiseTheFrameActionHook) {
    MovieClip* a = Clip("a");
    std::vector<std::string> seen;
    runtime->frameActionHooks.Add(
        [&](MovieClip* clip, const SwfByteBlock& block) { seen.push_back(NameOf(clip) + char(block->front())); });
    runtime->QueueFrameActions(a, {Block('x'), Block('y')});
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:x", "a:y"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"ax", "ay"}));
}

TEST_F(ActionRunnerTest, AnUnloadRecordRunsEvenWhenItsTargetLeftTheDisplayList) {
    MovieClip* a = Clip("a");
    Queue(a, K::ClipEventActions, Flags::Unload, 'u');
    Queue(a, K::ClipEventActions, Flags::Load, 'l');
    runtime->stage->RemoveChild(a);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:u"}));
}

TEST_F(ActionRunnerTest, ClipsThatGotUnloadStopBeingTargetsUntilTheRunEnds) {
    MovieClip* a = Clip("a");
    AddHandler(a, Flags::Unload, 'u');
    AddHandler(a, Flags::MouseMove, 'm');
    runtime->RaiseClipEvent(a, Type(Flags::Unload), false);
    runtime->RaiseClipEvent(a, Type(Flags::MouseMove), false);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:u"}));
    EXPECT_TRUE(runtime->unloadedClips.IsEmpty());
    runtime->RaiseClipEvent(a, Type(Flags::MouseMove), false);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:u", "a:m"}));
}

TEST_F(ActionRunnerTest, RecordsOfClipsOffTheStageFollowThePlayerVersionRule) {
    struct Case {
        int32_t playerVersion;
        bool keptForUnload;
        bool underStage;  // the kept clip still sits under the stage (its parent did leave)
        K kind;
        uint32_t type;
        bool deferredDuringGoto;
        bool leftStageDuringInit;
        bool runs;
    };
    const Case cases[] = {
        // Frame actions.
        {8, true, true, K::FrameActions, 0, false, false, false},
        {9, true, true, K::FrameActions, 0, false, false, false},
        {10, false, true, K::FrameActions, 0, false, false, false},
        {10, true, false, K::FrameActions, 0, false, false, false},
        {10, true, true, K::FrameActions, 0, false, false, true},
        {10, true, true, K::FrameActions, 0, false, true, false},
        // Clip events of kept clips.
        {10, true, true, K::ClipEventActions, Flags::Load, false, false, true},
        {10, true, true, K::ClipEventActions, Flags::Initialize, false, false, true},
        {10, true, true, K::ClipEventActions, Flags::Construct, false, false, true},
        {10, true, true, K::ClipEventActions, Flags::MouseMove, false, false, false},
        {10, true, true, K::ClipEventActions, Flags::EnterFrame, false, false, false},
        {10, true, true, K::ClipEventActions, Flags::EnterFrame, true, false, true},
        {9, true, true, K::ClipEventActions, Flags::EnterFrame, true, false, false},
        {9, true, true, K::ClipEventActions, Flags::Load, false, false, true},
        {8, true, true, K::ClipEventActions, Flags::Load, false, false, false},
    };
    for (const Case& c : cases) {
        log.clear();
        Context()->playerVersion = c.playerVersion;
        // A kept clip is live only while its subtree is attached to the stage; here it
        // is detached (or, for "under stage", marked unloaded while still attached).
        MovieClip* a = Clip("a");
        if (!c.underStage) runtime->stage->RemoveChild(a);
        else runtime->unloadedClips.Add(a);
        auto& marks = runtime->ClipMarks(a);
        marks.keptForUnload = c.keptForUnload;
        marks.deferredDuringGoto = c.deferredDuringGoto;
        marks.leftStageDuringInit = c.leftStageDuringInit;
        Queue(a, c.kind, c.type, 'r');
        runtime->RunQueuedActions();
        EXPECT_EQ(log.size(), c.runs ? 1u : 0u)
            << "player " << c.playerVersion << " kept " << c.keptForUnload << " under " << c.underStage << " kind "
            << int(c.kind) << " type " << c.type << " goto " << c.deferredDuringGoto << " left "
            << c.leftStageDuringInit;
    }
}

TEST_F(ActionRunnerTest, WithoutInterpreterThePlayerVersionCountsAsThirtyTwo) {
    MovieClip* a = Clip("a");
    runtime->unloadedClips.Add(a);
    runtime->ClipMarks(a).keptForUnload = true;
    Queue(a, K::ClipEventHook, Flags::Load, 'h');
    std::vector<std::string> seen;
    uint32_t flag = 0;
    runtime->clipEventHooks.Add([&](DisplayObject* clip, uint32_t type) {
        seen.push_back(NameOf(clip));
        flag = type;
    });
    runtime->avm1 = nullptr;
    runtime->RunQueuedActions();
    EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
    EXPECT_EQ(flag, static_cast<uint32_t>(Flags::Load));  // observers learn which event fired
}

TEST_F(ActionRunnerTest, RecordsForAvm1ContentOfAnAs3LoaderWaitUntilReleasedInQueueOrder) {
    MovieClip* host = Clip("host");
    MovieClip* content = Clip("content", host);
    MovieClip* inner = Clip("inner", content);
    auto& marks = runtime->ClipMarks(content);
    marks.avm1ContentInAvm2Loader = true;
    marks.loadedContentRoot = true;
    runtime->deferredActionsByContent.Set(content, {});
    MovieClip* other = Clip("other");
    Queue(inner, K::FrameActions, 0, '1');
    Queue(other, K::FrameActions, 0, '2');
    Queue(content, K::ClipEventActions, Flags::Load, '3');
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"other:2"}));
    std::vector<SwfQueuedAction>* held = runtime->deferredActionsByContent.FindValue(content);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->size(), 2u);
    EXPECT_EQ((*held)[0].actions->front(), '1');
    EXPECT_EQ((*held)[1].actions->front(), '3');

    // Released (as the Loader's "init" does): they run in the order they were queued.
    std::vector<SwfQueuedAction> released = std::move(*held);
    runtime->deferredActionsByContent.Remove(content);
    for (const SwfQueuedAction& record : released) runtime->QueueAction(record);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"other:2", "inner:1", "content:3"}));
}

TEST_F(ActionRunnerTest, LoaderContentStaysLiveWhileItsRootHasAParentOffTheStage) {
    auto* loader = GcNew<MovieClip>(runtime, nullptr);  // an AS3 Loader's stand-in, not on the stage
    MovieClip* content = Clip("content", loader);
    auto& marks = runtime->ClipMarks(content);
    marks.avm1ContentInAvm2Loader = true;
    marks.loadedContentRoot = true;
    EXPECT_TRUE(runtime->IsLiveTarget(content));
    loader->RemoveChild(content);
    EXPECT_FALSE(runtime->IsLiveTarget(content));
    EXPECT_FALSE(runtime->IsLiveTarget(nullptr));
    runtime->stage = nullptr;
    EXPECT_FALSE(runtime->IsLiveTarget(Clip("x", loader)));
}

TEST_F(ActionRunnerTest, InitializeWorkThatTakesItsTargetOffTheStageMarksTheClip) {
    MovieClip* a = Clip("a");
    MovieClip* b = Clip("b");
    Queue(a, K::ClipEventActions, Flags::Initialize, 'i');
    Queue(b, K::ClipEventActions, Flags::Load, 'l');
    onExecute = [&](const std::string& tag) {
        if (tag == "i") runtime->stage->RemoveChild(a);
    };
    runtime->RunQueuedActionsIfAny();
    ASSERT_NE(runtime->FindClipMarks(a), nullptr);
    EXPECT_TRUE(runtime->FindClipMarks(a)->leftStageDuringInit);
    const auto* marksB = runtime->FindClipMarks(b);
    EXPECT_FALSE(marksB && marksB->leftStageDuringInit);
}

TEST_F(ActionRunnerTest, PostActionCallbacksRunAfterTheQueuesAndMayQueueMoreWork) {
    MovieClip* a = Clip("a");
    Queue(a, K::FrameActions, 0, '1');
    runtime->postActionCallbacks.push_back([&] {
        log.push_back("callback 1");
        Queue(a, K::FrameActions, 0, '2');
    });
    runtime->postActionCallbacks.push_back([&] { log.push_back("callback 2"); });
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "callback 1", "callback 2", "a:2"}));
    EXPECT_TRUE(runtime->postActionCallbacks.empty());

    // Callbacks alone are reason enough for a run.
    log.clear();
    runtime->postActionCallbacks.push_back([&] { log.push_back("alone"); });
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"alone"}));
}

TEST_F(ActionRunnerTest, AThrowingCallbackIsReportedOncePerFailureAndTheOthersStillRun) {
    runtime->postActionCallbacks.push_back([] { throw std::runtime_error("broke"); });
    runtime->postActionCallbacks.push_back([&] { log.push_back("second"); });
    runtime->postActionCallbacks.push_back([] { throw std::runtime_error("broke"); });
    runtime->postActionCallbacks.push_back([] { throw std::runtime_error("other"); });
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
    using Category = SwfDiagnostics::Category;
    EXPECT_EQ(diagnostics->IssueCount(Category::Avm1, "AVM1 post-action callback failed: broke"), 2);
    EXPECT_EQ(diagnostics->IssueCount(Category::Avm1, "AVM1 post-action callback failed: other"), 1);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 2);
}

TEST_F(ActionRunnerTest, AnExecutorFailureEndsTheRunAndLeavesTheRestQueued) {
    MovieClip* a = Clip("a");
    Queue(a, K::FrameActions, 0, '1');
    Queue(a, K::FrameActions, 0, '2');
    Queue(a, K::FrameActions, 0, '3');
    onExecute = [&](const std::string& tag) {
        if (tag == "2") throw std::runtime_error("script error");
    };
    EXPECT_THROW(runtime->RunQueuedActionsIfAny(), std::runtime_error);
    EXPECT_FALSE(runtime->runningActions);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
    ASSERT_EQ(runtime->actionQueue.size(), 1u);
    onExecute = nullptr;
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:2", "a:3"}));
}

TEST_F(ActionRunnerTest, AFailingUnloadHandlerStillCountsAsDoneSoTheRemovalFinishes) {
    MovieClip* parent = Clip("parent");
    MovieClip* child = Clip("child", parent);
    AddHandler(child, Flags::Unload, 'u');
    MovieClip::RaiseUnloadTree(child);
    child->removed = 1;
    runtime->pendingRemovals.push_back(child);
    onExecute = [](const std::string&) { throw std::runtime_error("onClipEvent(unload) failed"); };
    EXPECT_THROW(runtime->RunQueuedActionsIfAny(), std::runtime_error);
    EXPECT_FALSE(runtime->HasPendingUnload(parent));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_TRUE(runtime->pendingRemovals.empty());
}

TEST_F(ActionRunnerTest, TheUpdateBoundaryRejectsAnUnmatchedEnd) {
    Avm1Interpreter* interpreter = runtime->avm1;
    EXPECT_THROW(interpreter->EndUpdate(), InvalidOperationException);
    interpreter->BeginUpdate();
    interpreter->BeginUpdate();
    interpreter->EndUpdate();
    EXPECT_EQ(interpreter->UpdateDepth(), 1);
    interpreter->EndUpdate();
    EXPECT_THROW(interpreter->EndUpdate(), InvalidOperationException);
}

TEST_F(ActionRunnerTest, EarlyRunTakesOnlyInitializeAndConstructRecordsAfterTheSequence) {
    MovieClip* a = Clip("a");
    Queue(a, K::ClipEventActions, Flags::Initialize, 'o');  // before the mark
    Queue(a, K::ClipEventActions, Flags::Construct, 'p');   // before the mark
    const int64_t mark = SwfQueuedAction::CurrentSequence();
    Queue(a, K::ClipEventActions, Flags::Construct, 'c');
    Queue(a, K::FrameActions, 0, 'f');
    Queue(a, K::ClipEventActions, Flags::Initialize, 'i');
    Queue(a, K::ClipEventActions, Flags::Initialize, 'j');
    runtime->RunInitAndConstructActionsSince(mark);
    EXPECT_EQ(log, (std::vector<std::string>{"a:i", "a:j", "a:c"}));
    EXPECT_EQ(runtime->initActionQueue.size(), 1u);
    EXPECT_EQ(runtime->constructActionQueue.size(), 1u);
    EXPECT_EQ(runtime->actionQueue.size(), 1u);
    EXPECT_LE(runtime->initActionQueue[0].sequence, mark);
    EXPECT_LE(runtime->constructActionQueue[0].sequence, mark);
    EXPECT_FALSE(runtime->runningEarlyActions);
}

TEST_F(ActionRunnerTest, EarlyRunAppliesTheAdmissionRuleAndIgnoresReentry) {
    MovieClip* a = Clip("a");
    MovieClip* gone = Clip("gone");
    runtime->stage->RemoveChild(gone);
    const int64_t mark = SwfQueuedAction::CurrentSequence();
    Queue(gone, K::ClipEventActions, Flags::Initialize, 'g');
    Queue(a, K::ClipEventActions, Flags::Initialize, 'i');
    onExecute = [&](const std::string& tag) {
        if (tag != "i") return;
        Queue(a, K::ClipEventActions, Flags::Construct, 'n');
        runtime->RunInitAndConstructActionsSince(mark);  // re-entry does nothing
    };
    runtime->RunInitAndConstructActionsSince(mark);
    // The record queued while running is taken by the same loop.
    EXPECT_EQ(log, (std::vector<std::string>{"a:i", "a:n"}));
    EXPECT_TRUE(runtime->initActionQueue.empty());
}

TEST_F(ActionRunnerTest, ForgetClipPurgesItsRecordsAndLeavesTheOthersInOrder) {
    MovieClip* a = Clip("a");
    MovieClip* b = Clip("b");
    for (uint32_t type : {Flags::Initialize, Flags::Construct, Flags::Load}) {
        Queue(a, K::ClipEventActions, type, '1');
        Queue(b, K::ClipEventActions, type, '2');
        Queue(a, K::ClipEventActions, type, '3');
        Queue(b, K::ClipEventActions, type, '4');
    }
    runtime->ClipMarks(a).constructPending = true;
    runtime->pendingClassByClip.Set(a, nullptr);
    runtime->classAppliedClips.Add(a);
    runtime->onLoadAfterClassClips.Add(a);
    runtime->pendingAttachByClip.Set(a, {});
    runtime->pendingConstructorByClip.Set(a, nullptr);
    runtime->onLoadAfterAttachClips.Add(a);
    runtime->classAppliedClips.Add(b);

    runtime->ForgetClip(a);
    EXPECT_FALSE(runtime->FindClipMarks(a)->constructPending);
    EXPECT_FALSE(runtime->pendingClassByClip.ContainsKey(a));
    EXPECT_FALSE(runtime->classAppliedClips.Contains(a));
    EXPECT_FALSE(runtime->onLoadAfterClassClips.Contains(a));
    EXPECT_FALSE(runtime->pendingAttachByClip.ContainsKey(a));
    EXPECT_FALSE(runtime->pendingConstructorByClip.ContainsKey(a));
    EXPECT_FALSE(runtime->onLoadAfterAttachClips.Contains(a));
    EXPECT_TRUE(runtime->classAppliedClips.Contains(b));
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"b:2", "b:4", "b:2", "b:4", "b:2", "b:4"}));
}

TEST_F(ActionRunnerTest, RemovalsHeldByButtonStatesFinishOnceTheirUnloadWorkIsDone) {
    auto* button = GcNew<ButtonObject>();
    runtime->stage->PlaceChildAtDepth(button, 1);
    auto* up = GcNew<ButtonStateContainer>();
    button->SetStateContainer(ButtonObject::StateUp, up);
    MovieClip* waiting = Clip("waiting", up);
    MovieClip* grandchild = Clip("grandchild", waiting);
    MovieClip* busy = Clip("busy", up);
    MovieClip* elsewhere = Clip("elsewhere");
    runtime->ClipMarks(busy).pendingUnloadCount = 1;
    runtime->pendingRemovals = {waiting, busy, elsewhere};
    runtime->RunQueuedActions();
    EXPECT_EQ(waiting->GetParent(), nullptr);
    EXPECT_TRUE(waiting->removed);
    EXPECT_TRUE(grandchild->removed);
    EXPECT_EQ(busy->GetParent(), up);
    EXPECT_EQ(runtime->pendingRemovals, (std::vector<DisplayObject*>{busy, elsewhere}));
}

TEST_F(ActionRunnerTest, QueuedRecordsKeepTheirClipsAliveThroughACollection) {
    auto* detached = GcNew<MovieClip>(runtime, nullptr);
    detached->SetName(u"detached");
    Queue(detached, K::ClipEventActions, Flags::Unload, 'u');
    GcHeap::Instance().Collect(false);
    runtime->RunQueuedActionsIfAny();
    EXPECT_EQ(log, (std::vector<std::string>{"detached:u"}));
}

}  // namespace
}  // namespace ClipEventsTest

// The context's queue of asynchronous callbacks and its shutdown run.

#include <gtest/gtest.h>

#include <thread>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "avm1/loading/Avm1MovieLoadQueue.h"
#include "avm1/network/Avm1NetworkBuiltins.h"
#include "avm1/network/Avm1Requests.h"
#include "avm1/objects/Avm1Object.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfRecordSession.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace Avm1AsyncTest {

class AsyncQueue : public ::testing::Test {
protected:
    ~AsyncQueue() override { SwfRecordSession::Stop(); }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Avm1Context> context{GcNew<Avm1Context>(8, nullptr, diagnostics)};
    std::vector<int> ran;
};

// Counts its live copies, so a test can tell when (and on which thread) a callback that
// holds one was destroyed.
struct Witness {
    explicit Witness(std::atomic<int>* count) : live(count) { ++*live; }
    Witness(const Witness& other) : live(other.live) { ++*live; }
    ~Witness() { --*live; }
    std::atomic<int>* live;
};


TEST_F(AsyncQueue, CallbacksRunInQueueOrderAndNewOnesWaitForTheNextDrain) {
    int updates = 0;
    context->requestUpdateAfterEvent = [&updates] { ++updates; };
    context->QueueAsyncCallback([this] { ran.push_back(1); }, nullptr);
    context->QueueAsyncCallback(
        [this] {
            ran.push_back(2);
            context->QueueAsyncCallback([this] { ran.push_back(3); }, nullptr);
        },
        nullptr);
    context->QueueAsyncCallback({}, nullptr);
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(updates, 1);
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    context->DrainAsyncCallbacks();
    EXPECT_EQ(updates, 2) << "an empty drain asks for no redraw";
}

TEST_F(AsyncQueue, AnEmptyDrainStillPollsTheMovieLoadQueue) {
    Avm1MovieLoadQueue* loads = context->GetMovieLoadQueue();
    context->DrainAsyncCallbacks();
    context->QueueAsyncCallback([] {}, nullptr);
    context->DrainAsyncCallbacks();
    EXPECT_EQ(loads->PollCount(), 2);
}

TEST_F(AsyncQueue, AFailingCallbackIsReportedOnceAndTheNextOneRuns) {
    GcWeak<Avm1Object> owner(Avm1Object::Create());
    context->QueueAsyncCallback([] { throw Avm1ThrownException(Avm1Value::FromNumber(1), "script threw"); },
                                owner.Get());
    context->QueueAsyncCallback([this] { ran.push_back(2); }, nullptr);
    GcHeap::Instance().Collect(false);
    EXPECT_NE(owner.Get(), nullptr) << "a waiting callback keeps its owner";
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Network, "AVM1 asynchronous callback failed: script threw"), 1);
    EXPECT_EQ(owner->RootCount(), 0u) << "the pin is released";
    GcHeap::Instance().Collect(false);
    EXPECT_EQ(owner.Get(), nullptr);
}

TEST_F(AsyncQueue, AReplayedRecordTakesTheRecordedBatch) {
    SwfRecord record;
    record.readyCounts = {2};
    SwfRecordSession::StartReplay(record);
    for (int i = 1; i <= 3; ++i) context->QueueAsyncCallback([this, i] { ran.push_back(i); }, nullptr);
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(SwfRecordSession::HasLeftRecording());
    SwfRecordSession::Stop();
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(AsyncQueue, RecordingStoresTheBatchSizes) {
    SwfRecordSession::StartRecording();
    context->QueueAsyncCallback([] {}, nullptr);
    context->DrainAsyncCallbacks();
    context->DrainAsyncCallbacks();
    EXPECT_EQ(SwfRecordSession::Stop().readyCounts, (std::vector<int64_t>{1, 0}));
}

TEST_F(AsyncQueue, PostingUsesTheDispatchHookWhenThereIsOne) {
    std::vector<std::function<void()>> dispatched;
    context->PostAsyncCallback([this] { ran.push_back(1); });
    context->dispatchAsyncCallback = [&dispatched](std::function<void()> callback) { dispatched.push_back(std::move(callback)); };
    context->PostAsyncCallback([this] { ran.push_back(2); });
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, std::vector<int>{1});
    ASSERT_EQ(dispatched.size(), 1u);
    dispatched[0]();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(AsyncQueue, AfterShutdownAWorkerThreadsCallbackIsDestroyedThereAndNeverRuns) {
    context->Shutdown();
    std::atomic<int> live{0};
    std::thread worker([&] {
        Witness witness(&live);
        context->QueueAsyncCallback([this, witness] { ran.push_back(1); }, nullptr);
        EXPECT_EQ(live.load(), 1) << "only the worker's own copy is left: the callback died on this thread";
    });
    worker.join();
    context->DrainAsyncCallbacks();
    EXPECT_TRUE(ran.empty());
    context->PostAsyncCallback([this] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(context->asyncQueue.empty());
}

// ---- the shutdown run ----

TEST_F(AsyncQueue, ShutdownRunsTheHandlersOnceAndReportsTheFailingOne) {
    context->AddShutdownHandler([this] { ran.push_back(1); }, nullptr);
    context->AddShutdownHandler(
        [this] {
            ran.push_back(2);
            context->AddShutdownHandler([this] { ran.push_back(99); }, nullptr);
            throw InvalidOperationException("disk full");
        },
        Avm1Object::Create());
    context->AddShutdownHandler([this] { ran.push_back(3); }, nullptr);
    context->AddFlushHandler([this] { ran.push_back(50); });
    context->QueueAsyncCallback([this] { ran.push_back(60); }, nullptr);
    context->Shutdown();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "flush handlers and queued callbacks are dropped uncalled";
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Avm1, "AVM1 shutdown handler failed: disk full"), 1);
    EXPECT_TRUE(context->shutdownHandlerOwners.empty());
    EXPECT_EQ(context->shutdownHandlers.size(), 1u) << "the one registered meanwhile waits, uncalled";
}

TEST_F(AsyncQueue, ShutdownCancelsRequestsAndEmptiesTheContextsTables) {
    auto* request = GcNew<Avm1DataRequest>(context.Get());
    auto* socket = GcNew<Avm1XmlSocketRequest>(context.Get());
    ASSERT_EQ(context->activeDataRequests.Count(), 1);
    ASSERT_TRUE(Avm1NetworkBuiltins::RegisterLocalConnection(context.Get(), u"_shutdown_test"));
    auto* stage = GcNew<Stage>();
    auto* root = GcNew<MovieClip>(nullptr, nullptr);
    auto* level = GcNew<MovieClip>(nullptr, nullptr);
    stage->PlaceChildAtDepth(level, 1);
    context->stage = stage;
    context->rootClip = root;
    context->SetLevel(1, level);
    Avm1Builtins::InstallAll(context.Get());
    context->WrapDisplayObject(root);
    context->RegisterClass(std::u16string(u"Hero"), Avm1Object::Create());
    context->navigationRequested.Add([](const Avm1NavigationRequest&) {});

    context->Shutdown();
    EXPECT_EQ(request->GetState(), Avm1DataRequest::StateCancelled);
    EXPECT_FALSE(socket->IsOpen());
    EXPECT_FALSE(Avm1NetworkBuiltins::IsLocalConnectionRegistered(u"_shutdown_test"));
    EXPECT_EQ(context->activeDataRequests.Count(), 0);
    EXPECT_EQ(context->wrappers.Count(), 0);
    EXPECT_FALSE(context->HasRegisteredClasses());
    EXPECT_EQ(level->GetParent(), nullptr);
    EXPECT_EQ(context->levels.Count(), 0);
    EXPECT_FALSE(context->navigationRequested.HasSubscribers());
    EXPECT_EQ(dynamic_cast<Avm1MovieClipObject*>(root->avm1Object)->enteredInWrappers, 0);
    EXPECT_EQ(GcNew<Avm1DataRequest>(context.Get())->GetState(), Avm1DataRequest::StatePending);
    EXPECT_EQ(context->activeDataRequests.Count(), 0) << "no request registers after shutdown";
}

TEST_F(AsyncQueue, ACompletedRequestQueuesItsCallbackAndLeavesTheRegister) {
    auto* request = GcNew<Avm1DataRequest>(context.Get());
    request->Complete([this] { ran.push_back(7); });
    EXPECT_EQ(context->activeDataRequests.Count(), 0);
    request->Complete([this] { ran.push_back(8); });
    EXPECT_FALSE(Avm1DataRequest::Cancel(request)) << "a finished request is not cancelled";
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, std::vector<int>{7});
}

}  // namespace Avm1AsyncTest

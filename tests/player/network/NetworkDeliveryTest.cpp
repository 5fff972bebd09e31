#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>

#include "input/SwfRecordSession.h"
#include "tests/player/network/RuntimeFixture.h"
#include "tests/support/fixtures/CollectAtExit.h"

namespace NetworkTest {
namespace {

using Core::SwfNetworkRequestContext;

// Status and progress callbacks post from the network thread, as script-facing owners
// do; done posts its own line when drained. All lines land in one main-thread log.
struct OrderLog {
    std::vector<std::string> lines;
};

Core::SwfNetworkResultCallbacks Posting(Core::SwfRuntime* runtime, OrderLog& log, int index) {
    Core::SwfNetworkResultCallbacks callbacks;
    const std::string name = std::to_string(index);
    callbacks.status = [runtime, &log, name](const Core::SwfHttpStatusReport&) {
        runtime->PostNetworkResult([&log, name] { log.lines.push_back("status" + name); });
    };
    callbacks.progress = [runtime, &log, name](uint64_t received, uint64_t) {
        runtime->PostNetworkResult([&log, name, received] { log.lines.push_back("progress" + name + "/" + std::to_string(received)); });
    };
    callbacks.done = [&log, name](const Core::SwfSharedBytes& bytes, const std::u16string&, int64_t) {
        log.lines.push_back("done" + name + ":" + std::string(bytes->begin(), bytes->end()));
    };
    callbacks.error = [&log, name](const std::u16string& message) { log.lines.push_back("error" + name); };
    return callbacks;
}

class NetworkDelivery : public RuntimeTest {};

TEST_F(NetworkDelivery, ResultsReachTheMainThreadInRequestOrderWhateverOrderTransfersFinish) {
    constexpr int Count = 6;
    for (unsigned seed : {1u, 2u, 3u}) {
        OrderLog log;
        std::vector<std::shared_ptr<Gate>> gates;
        for (int i = 0; i < Count; ++i) {
            const std::string url = "http://h/" + std::to_string(seed) + "/" + std::to_string(i) + ".txt";
            ScriptedAnswer answer = Answer(200, {"a", "bc"});
            answer.gate = std::make_shared<Gate>();
            gates.push_back(answer.gate);
            client->SetAnswer(url, answer);
            SwfNetworkRequestContext context = runtime->RegisterNetworkRequest(url, Posting(runtime, log, i));
            Core::SwfNetworkRequestPlan plan;
            plan.request.url = url;
            Core::StartNetworkRequest(context, std::move(plan));
        }
        const auto transfers = client->Transfers();
        std::vector<int> finishOrder(Count);
        for (int i = 0; i < Count; ++i) finishOrder[i] = i;
        std::shuffle(finishOrder.begin(), finishOrder.end(), std::mt19937(seed));
        for (int i : finishOrder) {
            gates[i]->Open();
            transfers[transfers.size() - Count + i]->finished.Wait();
        }
        runtime->PostNetworkResult([&log] { log.lines.push_back("unkeyed"); });
        runtime->DrainNetworkResults();

        std::vector<std::string> expected;
        for (int i = 0; i < Count; ++i) {
            const std::string n = std::to_string(i);
            expected.insert(expected.end(), {"status" + n, "progress" + n + "/1", "progress" + n + "/3", "done" + n + ":abc"});
        }
        expected.push_back("unkeyed");
        EXPECT_EQ(log.lines, expected) << "seed " << seed;
        EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
    }
}

TEST_F(NetworkDelivery, CancelledRuntimeReceivesNothingEvenFromCallbacksRacingTheCancel) {
    constexpr int Count = 12;
    OrderLog log;
    std::vector<std::string> chunks(40, "xy");
    for (int i = 0; i < Count; ++i) {
        const std::string url = "http://h/race" + std::to_string(i) + ".txt";
        ScriptedAnswer answer = Answer(200, chunks);
        if (i % 3 == 0) answer.gate = std::make_shared<Gate>();  // still waiting when cancelled
        client->SetAnswer(url, answer);
        SwfNetworkRequestContext context = runtime->RegisterNetworkRequest(url, Posting(runtime, log, i));
        Core::SwfNetworkRequestPlan plan;
        plan.request.url = url;
        Core::StartNetworkRequest(context, std::move(plan));
    }
    runtime->CancelAllNetworkRequests();
    client->Join();
    runtime->DrainNetworkResults();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
    const auto transfers = client->Transfers();
    for (size_t i = 0; i < transfers.size(); i += 3) EXPECT_EQ(transfers[i]->cancelCalls, 1) << i;
}

TEST_F(NetworkDelivery, DestroyedRuntimeRunsNoCallbackAndTouchesNothing) {
    std::atomic<bool> destroyed{false};
    std::atomic<int> callsAfterDestruction{0};
    std::atomic<int> calls{0};
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < 8; ++i) {
        const std::string url = "http://h/gone" + std::to_string(i) + ".txt";
        ScriptedAnswer answer = Answer(200, std::vector<std::string>(30, "z"));
        if (i % 2 == 0) answer.gate = gate;
        client->SetAnswer(url, answer);
        Core::SwfNetworkResultCallbacks callbacks;
        Core::SwfRuntime* rt = runtime;
        callbacks.progress = [&, rt](uint64_t, uint64_t) {
            ++calls;
            if (destroyed) ++callsAfterDestruction;
            rt->PostNetworkResult([] {});  // would touch a freed runtime if it ran late
        };
        callbacks.error = [&](const std::u16string&) { ++callsAfterDestruction; };
        callbacks.done = [&](const Core::SwfSharedBytes&, const std::u16string&, int64_t) { ++callsAfterDestruction; };
        SwfNetworkRequestContext context = runtime->RegisterNetworkRequest(url, callbacks);
        Core::SwfNetworkRequestPlan plan;
        plan.request.url = url;
        Core::StartNetworkRequest(context, std::move(plan));
    }
    Destroy();
    destroyed = true;
    gate->Open();
    client->Join();
    EXPECT_EQ(callsAfterDestruction, 0);
}

TEST_F(NetworkDelivery, CompletionsAreAdmittedOnlyForTheCurrentGenerationAndLiveRequests) {
    auto seen = std::make_shared<Seen>();
    SwfNetworkRequestContext before = Register("http://h/a", seen);
    runtime->CancelAllNetworkRequests();
    EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
    // Its transfer finishes after the cancel: nothing reaches the queue.
    before.Poster().Post([seen] { seen->errors.push_back(u"late"); });
    SwfNetworkRequestContext after = Register("http://h/b", seen);
    EXPECT_EQ(after.generation, before.generation + 1);
    EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 1u);
    after.Poster().Post([seen] { seen->errors.push_back(u"fresh"); });
    EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
    // An empty action ends the bookkeeping and queues nothing.
    SwfNetworkRequestContext empty = Register("http://h/c", seen);
    empty.Poster().Post({});
    EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
    EXPECT_EQ(runtime->networkResults.Count(), 1u);
    runtime->DrainNetworkResults();
    EXPECT_EQ(seen->errors, std::vector<std::u16string>{u"fresh"});
}

TEST_F(NetworkDelivery, AStatusCallbackRunningAfterCancelAllPostsNothing) {
    auto seen = std::make_shared<Seen>();
    SwfNetworkRequestContext context = Register("http://h/a", seen);
    runtime->CancelAllNetworkRequests();
    bool ran = false;
    Core::SwfRuntime* rt = runtime;
    context.Guard().Progress([rt, &ran](uint64_t, uint64_t) { rt->PostNetworkResult([&ran] { ran = true; }); }, 1, 1);
    runtime->DrainNetworkResults();
    EXPECT_FALSE(ran);
}

TEST_F(NetworkDelivery, OrderingKeysDecideFreeOrderAndLeaveNoCounters) {
    std::vector<int> order;
    auto seen = std::make_shared<Seen>();
    SwfNetworkRequestContext a = Register("http://h/a", seen);
    SwfNetworkRequestContext b = Register("http://h/b", seen);
    runtime->CompleteNetworkRequest(a.cancellation, a.generation, [&] { order.push_back(4); }, 4);
    runtime->CompleteNetworkRequest(b.cancellation, b.generation, [&] { order.push_back(2); }, 2);
    EXPECT_FALSE(runtime->networkResults.HasKeyCounter(4));
    EXPECT_FALSE(runtime->networkResults.HasKeyCounter(2));
    runtime->DrainNetworkResults();
    EXPECT_EQ(order, (std::vector<int>{2, 4}));
}

TEST_F(NetworkDelivery, DeferredCompletionsRunWhenTheirFrameComes) {
    std::vector<std::string> ran;
    runtime->frameCounter = 9;
    runtime->DeferNetworkCompletion(3, [&] { ran.push_back("at12"); });
    runtime->DeferNetworkCompletion(5, [&] { ran.push_back("at14"); });
    runtime->frameCounter = 11;
    runtime->DrainNetworkResults();
    EXPECT_TRUE(ran.empty());
    runtime->frameCounter = 12;
    runtime->DrainNetworkResults();
    EXPECT_EQ(ran, std::vector<std::string>{"at12"});
    ASSERT_EQ(runtime->deferredCompletions.size(), 1u);
    EXPECT_EQ(runtime->deferredCompletions[0].dueFrame, 14);
}

TEST_F(NetworkDelivery, AFailingCompletionIsReportedAndTheNextStillRuns) {
    bool secondRan = false;
    runtime->DeferNetworkCompletion(0, [] { throw InvalidOperationException("deferred boom"); });
    runtime->PostNetworkResult([] { throw IOException("boom"); });
    runtime->PostNetworkResult([&] { secondRan = true; });
    const int64_t version = runtime->stateVersion;
    runtime->DrainNetworkResults();
    EXPECT_TRUE(secondRan);
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Network, "Network completion failed: boom"), 1);
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Network, "Network completion failed: deferred boom"), 1);
    EXPECT_EQ(runtime->stateVersion, version + 1);
    runtime->DrainNetworkResults();  // nothing ran: the state is unchanged
    EXPECT_EQ(runtime->stateVersion, version + 1);
}

TEST_F(NetworkDelivery, FailuresOutsideTheProgramsOwnExceptionsAreContainedToo) {
    std::vector<std::string> ran;
    runtime->DeferNetworkCompletion(0, [] { throw std::runtime_error("deferred plain"); });
    runtime->DeferNetworkCompletion(0, [&] { ran.push_back("deferred"); });
    runtime->PostNetworkResult([] { throw std::out_of_range("range"); });
    runtime->PostNetworkResult([] { throw 7; });
    runtime->PostNetworkResult([&] { ran.push_back("posted"); });
    EXPECT_NO_THROW(runtime->DrainNetworkResults());
    EXPECT_EQ(ran, (std::vector<std::string>{"deferred", "posted"}));
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Network, "Network completion failed: deferred plain"), 1);
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Network, "Network completion failed: range"), 1);
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Network,
                                      "Network completion failed: unknown exception"),
              1);
}

TEST_F(NetworkDelivery, CancelAllWithNothingInFlightStillResetsTheQueueAndDeferredWork) {
    bool ran = false;
    runtime->PostNetworkResult([&] { ran = true; });
    runtime->DeferNetworkCompletion(0, [&] { ran = true; });
    const int32_t generation = runtime->requestGeneration;
    runtime->CancelAllNetworkRequests();
    EXPECT_EQ(runtime->requestGeneration, generation + 1);
    EXPECT_TRUE(runtime->networkResults.Empty());
    EXPECT_TRUE(runtime->deferredCompletions.empty());
    runtime->DrainNetworkResults();
    EXPECT_FALSE(ran);
}

TEST_F(NetworkDelivery, WhileRecordingTheDrainWritesWhatItDelivered) {
    SwfRecordSession::StartRecording();
    runtime->PostNetworkResult([] {});
    {
        NetworkResultQueue::KeyScope scope(5);
        runtime->PostNetworkResult([] {});
    }
    runtime->DrainNetworkResults();
    runtime->DrainNetworkResults();
    const SwfRecord record = SwfRecordSession::Stop();
    // (5 + 1, 1), (unkeyed as 1, 1), end of drain; then an empty drain.
    EXPECT_EQ(record.networkReplies, (std::vector<uint8_t>{6, 1, 1, 1, 0, 0}));
    ASSERT_EQ(record.httpSteps.size(), 2u);
}

TEST_F(NetworkDelivery, ReplayDeliversInTheRecordedOrderAndHoldsBackTheRest) {
    SwfRecord record;
    record.httpSteps = {{0}};
    record.networkReplies = {3, 1, 0};  // this drain delivered key 2, sequence 1, only
    SwfRecordSession::StartReplay(record);
    std::vector<int> ran;
    EXPECT_FALSE(runtime->networkResults.PostKeyed(1, [&] { ran.push_back(1); }, false));
    std::thread late([this, &ran] {
        std::lock_guard<std::mutex> hold(runtime->networkResultsLock);
        EXPECT_FALSE(runtime->networkResults.PostKeyed(2, [&ran] { ran.push_back(2); }, false));
    });
    runtime->DrainNetworkResults();
    late.join();
    const bool left = SwfRecordSession::HasLeftRecording();
    SwfRecordSession::Stop();
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_FALSE(left);
    EXPECT_EQ(runtime->networkResults.Count(), 1u);
}

TEST_F(NetworkDelivery, AWorkerRuntimeNeverConsultsTheRecord) {
    SwfRecord record;
    record.networkReplies = {0};
    SwfRecordSession::StartReplay(record);
    runtime->isWorker = true;
    bool ran = false;
    runtime->PostNetworkResult([&] { ran = true; });
    runtime->DrainNetworkResults();
    const bool left = SwfRecordSession::HasLeftRecording();
    SwfRecordSession::Stop();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(left);
    EXPECT_EQ(runtime->GetRecordedHttpTable(), nullptr);
}

}  // namespace
}  // namespace NetworkTest

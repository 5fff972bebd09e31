#include <gtest/gtest.h>

#include "input/SwfRecordSession.h"
#include "player/network/HttpEventCodec.h"
#include "tests/player/network/RuntimeFixture.h"

namespace NetworkTest {
namespace {

// Raw exchange callbacks that write what they get as text lines.
struct ExchangeLog {
    std::mutex lock;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(std::move(line));
    }
};

HttpCallbacks Logging(const std::shared_ptr<ExchangeLog>& log) {
    HttpCallbacks callbacks;
    callbacks.head = [log](const HttpResponseHead& head) {
        std::string line = "head " + std::to_string(head.status) + " " + head.statusText + " " +
                           std::to_string(head.contentLength);
        for (const auto& [name, value] : head.headers) line += " " + name + "=" + value;
        log->Add(line);
        return true;
    };
    callbacks.data = [log](const uint8_t* bytes, int64_t count) {
        log->Add("data " + std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
        return true;
    };
    callbacks.done = [log](HttpOutcome outcome, const std::string& message) {
        log->Add("done " + std::to_string(static_cast<int>(outcome)) + " " + message);
    };
    return callbacks;
}

class RecordedHttp : public RuntimeTest {
protected:
    void TearDown() override {
        SwfRecordSession::Stop();
        RuntimeTest::TearDown();
    }
    // Makes a record: one exchange per (id, url), each answered by the fake client, one drain.
    SwfRecord RecordExchanges(const std::vector<std::pair<int64_t, std::string>>& exchanges,
                              std::shared_ptr<ExchangeLog> log) {
        SwfRecordSession::StartRecording();
        for (const auto& [id, url] : exchanges) {
            HttpRequest request;
            request.url = url;
            Core::SwfRuntime::SendRecordedHttp(runtime->GetRecordedHttpTable(), id, request, Logging(log));
        }
        client->Join();
        runtime->DrainNetworkResults();
        return SwfRecordSession::Stop();
    }
};

TEST_F(RecordedHttp, ARecordedExchangeReplaysTheSameCallbacksWithoutNetworkTraffic) {
    ScriptedAnswer answer = Answer(404, {"first", "second"}, {{"Content-Type", "text/plain"}}, -1);
    client->SetAnswer("http://h/x", answer);
    auto recorded = std::make_shared<ExchangeLog>();
    // head returns true for 404 in these raw callbacks, so both chunks are read.
    const SwfRecord record = RecordExchanges({{42, "http://h/x"}}, recorded);
    ASSERT_EQ(recorded->lines.size(), 4u);
    ASSERT_EQ(record.httpSteps.size(), 1u);

    const size_t requestsBefore = client->Requested().size();
    SwfRecordSession::StartReplay(record);
    auto replayed = std::make_shared<ExchangeLog>();
    HttpRequest request;
    request.url = "http://h/x";
    EXPECT_EQ(Core::SwfRuntime::SendRecordedHttp(runtime->GetRecordedHttpTable(), 42, request, Logging(replayed)), nullptr);
    EXPECT_TRUE(replayed->lines.empty());  // nothing before the drain step it arrived at
    runtime->DrainNetworkResults();
    EXPECT_FALSE(SwfRecordSession::HasLeftRecording()) << SwfRecordSession::LeftRecordingReason();
    EXPECT_EQ(replayed->lines, recorded->lines);
    EXPECT_EQ(replayed->lines[0], "head 404 Not Found -1 Content-Type=text/plain");
    EXPECT_EQ(client->Requested().size(), requestsBefore);
    EXPECT_TRUE(runtime->GetRecordedHttpTable()->waiting.empty());  // done removed it
}

TEST_F(RecordedHttp, AWholeRequestReplaysThroughTheTransferCallbacksInRecordedOrder) {
    client->SetAnswer("http://h/one.txt", Answer(200, {"one"}));
    client->SetAnswer("http://h/two.txt", Answer(200, {"two"}));
    std::vector<std::string> delivered;
    auto run = [&](std::vector<std::string>& out) {
        for (const char* url : {"http://h/one.txt", "http://h/two.txt"}) {
            Core::SwfNetworkResultCallbacks callbacks;
            callbacks.done = [&out](const Core::SwfSharedBytes& bytes, const std::u16string&, int64_t) {
                out.emplace_back(bytes->begin(), bytes->end());
            };
            Core::SwfNetworkRequestContext context =
                runtime->RegisterNetworkRequest(url, callbacks, /*exchangeId*/ url[9] == 'o' ? 1 : 2);
            Core::SwfNetworkRequestPlan plan;
            plan.request.url = url;
            Core::StartNetworkRequest(context, std::move(plan));
        }
    };
    SwfRecordSession::StartRecording();
    run(delivered);
    client->Join();
    runtime->DrainNetworkResults();
    const SwfRecord record = SwfRecordSession::Stop();
    ASSERT_EQ(delivered, (std::vector<std::string>{"one", "two"}));

    // A fresh runtime replays: same requests, no traffic, same deliveries.
    Destroy();
    SetUp();
    const size_t requestsBefore = client->Requested().size();
    SwfRecordSession::StartReplay(record);
    std::vector<std::string> replayed;
    run(replayed);
    runtime->DrainNetworkResults();
    EXPECT_FALSE(SwfRecordSession::HasLeftRecording()) << SwfRecordSession::LeftRecordingReason();
    EXPECT_EQ(replayed, delivered);
    EXPECT_EQ(client->Requested().size(), requestsBefore);
}

TEST_F(RecordedHttp, AGameThatMakesOneRequestFewerLeavesTheRecording) {
    client->SetAnswer("http://h/a", Answer(200, {"a"}));
    client->SetAnswer("http://h/b", Answer(200, {"b"}));
    const SwfRecord record = RecordExchanges({{1, "http://h/a"}, {2, "http://h/b"}}, std::make_shared<ExchangeLog>());
    SwfRecordSession::StartReplay(record);
    HttpRequest request;
    request.url = "http://h/a";
    Core::SwfRuntime::SendRecordedHttp(runtime->GetRecordedHttpTable(), 1, request, Logging(std::make_shared<ExchangeLog>()));
    testing::internal::CaptureStderr();
    runtime->DrainNetworkResults();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(SwfRecordSession::HasLeftRecording());
    EXPECT_EQ(SwfRecordSession::LeftRecordingReason(), "the game did not make a web request it made when recorded");
    EXPECT_NE(log.find("[Vorbelin record] Playback left the recording at step 0: the game did not make"),
              std::string::npos)
        << log;
}

TEST_F(RecordedHttp, CancellingDuringReplayForgetsTheWaitingExchanges) {
    client->SetAnswer("http://h/a", Answer(200, {"a"}));
    const SwfRecord record = RecordExchanges({{7, "http://h/a"}}, std::make_shared<ExchangeLog>());
    SwfRecordSession::StartReplay(record);
    auto log = std::make_shared<ExchangeLog>();
    HttpRequest request;
    request.url = "http://h/a";
    Core::SwfRuntime::SendRecordedHttp(runtime->GetRecordedHttpTable(), 7, request, Logging(log));
    EXPECT_EQ(runtime->GetRecordedHttpTable()->waiting.size(), 1u);
    runtime->CancelAllNetworkRequests();
    EXPECT_TRUE(runtime->GetRecordedHttpTable()->waiting.empty());
    testing::internal::CaptureStderr();
    runtime->DrainNetworkResults();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(SwfRecordSession::LeftRecordingReason(), "the game did not make a web request it made when recorded");
}

TEST_F(RecordedHttp, DamagedOrExtraRecordsLeaveTheRecordingWithTheirReasons) {
    struct Case {
        std::vector<std::vector<uint8_t>> steps;
        int drains;
        const char* reason;
    };
    const Case cases[] = {
        {{{1, 5, 9}}, 1, "the record's web answers are damaged"},           // unknown kind 9
        {{{1, 5, 2, 10, 'a'}}, 1, "the record's web answers are damaged"},  // data cut short
        {{{0}}, 2, "the network was drained more often than when recorded"},
    };
    for (const Case& c : cases) {
        SwfRecord record;
        record.httpSteps = c.steps;
        record.networkReplies = std::vector<uint8_t>(static_cast<size_t>(c.drains), 0);
        SwfRecordSession::StartReplay(record);
        HttpRequest request;
        Core::SwfRuntime::SendRecordedHttp(runtime->GetRecordedHttpTable(), 5, request,
                                           Logging(std::make_shared<ExchangeLog>()));
        testing::internal::CaptureStderr();
        for (int i = 0; i < c.drains; ++i) runtime->DrainNetworkResults();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(SwfRecordSession::LeftRecordingReason(), c.reason);
        SwfRecordSession::Stop();
        runtime->ClearRecordedHttp();
    }
}

TEST_F(RecordedHttp, OnlyRecordingWrapsTheCallbacks) {
    HttpCallbacks captured;
    struct CapturingClient : IHttpClient {
        HttpCallbacks* into;
        std::shared_ptr<HttpTransfer> Start(HttpRequest, HttpCallbacks callbacks) override {
            *into = std::move(callbacks);
            return std::make_shared<FakeHttpClient::Transfer>();
        }
    };
    auto capturing = std::make_shared<CapturingClient>();
    capturing->into = &captured;
    auto previous = Platform::SetHttpClient(capturing);
    HttpCallbacks bare;
    bare.data = [](const uint8_t*, int64_t) { return true; };
    Core::SwfRuntime::SendRecordedHttp(runtime->GetRecordedHttpTable(), 1, HttpRequest{}, bare);
    const bool plainHasDone = static_cast<bool>(captured.done);
    SwfRecordSession::StartRecording();
    Core::SwfRuntime::SendRecordedHttp(runtime->GetRecordedHttpTable(), 1, HttpRequest{}, bare);
    SwfRecordSession::Stop();
    Platform::SetHttpClient(previous);
    EXPECT_FALSE(plainHasDone);
    EXPECT_TRUE(static_cast<bool>(captured.done));  // recording always sees the end
    EXPECT_FALSE(static_cast<bool>(captured.head));
    EXPECT_FALSE(static_cast<bool>(captured.progress));
}

}  // namespace
}  // namespace NetworkTest

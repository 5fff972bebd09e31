#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/player/network/RuntimeFixture.h"
#include "tests/support/fixtures/ProcessSwitch.h"

namespace NetworkTest {
namespace {


using Core::SwfFallbackCandidate;
using Core::SwfNetworkRescue;
using Core::SwfNetworkTransfer;

// The site log is read once per process, so ctest switches it on for this suite.
class TransferCallbacks : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (!TestSwitch::Is("VORBELIN_SITE_LOG", "1")) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_SITE_LOG", "1");
    }
    // A transfer driven by the test itself, one callback at a time.
    std::shared_ptr<SwfNetworkTransfer> Manual(const std::string& address, const std::shared_ptr<Seen>& seen,
                                               std::optional<SwfNetworkRescue> rescue) {
        return std::make_shared<SwfNetworkTransfer>(Register(address, seen), std::move(rescue));
    }
    static bool Data(SwfNetworkTransfer& transfer, const std::string& text) {
        return transfer.TransferDataCheck(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()));
    }
};

TEST_F(TransferCallbacks, ANonSuccessStatusStopsAtTheHeadWithTheFixedMessage) {
    client->SetAnswer("http://h/missing.swf", Answer(404, {"never read"}));
    auto seen = std::make_shared<Seen>();
    Get("http://h/missing.swf", seen);
    FinishAndDrain();
    EXPECT_TRUE(seen->statuses.empty());
    EXPECT_TRUE(seen->progress.empty());
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "Response status code does not indicate success: 404 (Not Found).");
}

TEST_F(TransferCallbacks, WebPagesAreRefusedOnlyWhereAFileKindWasAsked) {
    struct Case {
        const char* address;
        bool refused;
    };
    for (const Case& c : {Case{"http://h/game.swf", true}, Case{"http://h/notes.txt", false}}) {
        client->SetAnswer(c.address, Answer(200, {"\xEF\xBB\xBF  <html>", "</html>"}));
        auto seen = std::make_shared<Seen>();
        SwfNetworkRescue rescue;  // a rescue holds the status until the bytes are judged
        Get(c.address, seen, rescue);
        FinishAndDrain();
        if (c.refused) {
            ASSERT_EQ(seen->errors.size(), 1u) << c.address;
            EXPECT_EQ(Narrow(seen->errors[0]), "The answer is a web page, not the file.");
            EXPECT_TRUE(seen->statuses.empty()) << "a refused answer never shows a successful status";
        } else {
            ASSERT_EQ(seen->bodies.size(), 1u) << c.address;
            EXPECT_EQ(seen->bodies[0], "\xEF\xBB\xBF  <html></html>");
            ASSERT_EQ(seen->statuses.size(), 1u);
            EXPECT_EQ(seen->statuses[0].status, 200);
        }
    }
}

TEST_F(TransferCallbacks, AnAnswerOfOnlyBlanksSoFarIsJudgedOnALaterChunk) {
    auto seen = std::make_shared<Seen>();
    auto transfer = Manual("http://h/game.swf", seen, SwfNetworkRescue{});
    ASSERT_TRUE(transfer->TransferHeadCheck(Head(200, "OK", 10, {{"content-TYPE", "application/x-shockwave-flash"}})));
    EXPECT_TRUE(Data(*transfer, " \r\n\t\xEF\xBB"));
    EXPECT_TRUE(seen->statuses.empty());
    EXPECT_TRUE(seen->progress.empty());
    EXPECT_TRUE(Data(*transfer, "FWS"));
    ASSERT_EQ(seen->statuses.size(), 1u);
    EXPECT_EQ(Narrow(seen->statuses[0].url), "http://h/game.swf");
    const auto* values = seen->statuses[0].headers->FindValue(u"content-TYPE");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->size(), 1u);
    EXPECT_EQ(seen->progress, (std::vector<std::pair<uint64_t, uint64_t>>{{9, 10}}));
    transfer->TransferDone(HttpOutcome::Completed, "");
    runtime->DrainNetworkResults();
    ASSERT_EQ(seen->contentTypes.size(), 1u);
    EXPECT_EQ(Narrow(seen->contentTypes[0]), "application/x-shockwave-flash");
    EXPECT_EQ(seen->sizes[0], 10);
}

TEST_F(TransferCallbacks, WithoutAContentLengthTheSizeIsTheBytesReceived) {
    for (int64_t length : {int64_t(0), int64_t(-1)}) {
        auto seen = std::make_shared<Seen>();
        auto transfer = Manual("http://h/data.txt", seen, std::nullopt);
        ASSERT_TRUE(transfer->TransferHeadCheck(Head(200, "OK", length)));
        ASSERT_EQ(seen->statuses.size(), 1u);  // no rescue: told at once
        EXPECT_TRUE(Data(*transfer, "12345"));
        EXPECT_EQ(seen->progress.back(), (std::pair<uint64_t, uint64_t>{5, 0}));
        transfer->TransferDone(HttpOutcome::Completed, "");
        runtime->DrainNetworkResults();
        ASSERT_EQ(seen->sizes.size(), 1u);
        EXPECT_EQ(seen->sizes[0], 5);
    }
}

TEST_F(TransferCallbacks, EndingsWithoutBytesGiveTheirMessages) {
    struct Case {
        HttpOutcome outcome;
        const char* transportText;
        const char* expected;  // null: nothing reaches the movie
    };
    const Case cases[] = {
        {HttpOutcome::Failed, "Connection refused", "Connection refused"},
        {HttpOutcome::TimedOut, "", "The request timed out."},
        {HttpOutcome::Cancelled, "", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string url = "http://h/end" + std::to_string(n++) + ".txt";
        client->SetAnswer(url, Ending(c.outcome, c.transportText));
        auto seen = std::make_shared<Seen>();
        Get(url, seen);
        FinishAndDrain();
        if (!c.expected) {
            EXPECT_EQ(seen->Results(), 0);
        } else {
            ASSERT_EQ(seen->errors.size(), 1u);
            EXPECT_EQ(Narrow(seen->errors[0]), c.expected);
        }
        EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
    }
}

TEST_F(TransferCallbacks, AFailedTryMovesOnAlongTheFallbackChainAndOnlyTheLastSpeaks) {
    client->SetAnswer("http://game/a.swf", Ending(HttpOutcome::TimedOut));
    client->SetAnswer("http://archive/a.swf", Answer(200, {"CWS-bytes"}, {}, -1));
    client->SetAnswer("http://home/a.swf", Answer(200, {"never"}));
    SwfNetworkRescue rescue;
    rescue.candidates = {{"http://archive/a.swf", true, "Trying the archive for "},
                         {"http://home/a.swf", false, "Trying the home site for "}};
    auto seen = std::make_shared<Seen>();
    testing::internal::CaptureStderr();
    Get("http://game/a.swf", seen, rescue);
    FinishAndDrain();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(client->Requested(), (std::vector<std::string>{"http://game/a.swf", "http://archive/a.swf"}));
    EXPECT_TRUE(seen->errors.empty());
    ASSERT_EQ(seen->bodies.size(), 1u);
    EXPECT_EQ(seen->bodies[0], "CWS-bytes");
    ASSERT_EQ(seen->statuses.size(), 1u);
    EXPECT_EQ(Narrow(seen->statuses[0].url), "http://game/a.swf");  // the request's own address
    EXPECT_NE(log.find("[Vorbelin site] that try: timed out\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Vorbelin] Trying the archive for http://game/a.swf\n"), std::string::npos) << log;
}

TEST_F(TransferCallbacks, WhenEveryTryFailsTheLastFailureReachesTheMovie) {
    client->SetAnswer("http://game/b.png", Answer(200, {"<html>"}));
    client->SetAnswer("http://archive/b.png", Answer(500, {}));
    SwfNetworkRescue rescue;
    rescue.candidates = {{"http://archive/b.png", true, "Trying the archive for "}};
    auto seen = std::make_shared<Seen>();
    testing::internal::CaptureStderr();
    Get("http://game/b.png", seen, rescue);
    FinishAndDrain();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Vorbelin site] that try: The answer is a web page, not the file."), std::string::npos);
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "Response status code does not indicate success: 500 (Status).");
    EXPECT_TRUE(seen->statuses.empty());
}

TEST_F(TransferCallbacks, ARequestCancelledWhileAFallbackTryStartsCancelsThatTryAtOnce) {
    client->SetAnswer("http://game/c.swf", Ending(HttpOutcome::Failed, "Host not found"));
    ScriptedAnswer held = Answer(200, {"FWS"});
    held.gate = std::make_shared<Gate>();
    client->SetAnswer("http://archive/c.swf", held);
    SwfNetworkRescue rescue;
    rescue.candidates = {{"http://archive/c.swf", true, "Trying the archive for "}};
    auto seen = std::make_shared<Seen>();
    Core::SwfNetworkRequestContext context = Register("http://game/c.swf", seen);
    // Cancel-all's marking step lands while the next try is being started (the slot is empty).
    client->onStart = [&context](const HttpRequest& request) {
        if (request.url == "http://archive/c.swf") context.cancellation->cancelled = true;
    };
    Core::SwfNetworkRequestPlan plan;
    plan.request.url = "http://game/c.swf";
    plan.rescue = rescue;
    Core::StartNetworkRequest(context, std::move(plan));
    FinishAndDrain();
    const auto transfers = client->Transfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[1]->cancelCalls, 1);
    EXPECT_EQ(context.cancellation->transfer, nullptr);
    EXPECT_EQ(seen->Results(), 0);
    EXPECT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
}

TEST_F(TransferCallbacks, ATryThatEndsBeforeItsStartReturnsDoesNotHideTheNextTryFromCancel) {
    client->SetAnswer("http://game/d.swf", Ending(HttpOutcome::Failed, "Host not found"));
    ScriptedAnswer quick = Ending(HttpOutcome::TimedOut);
    quick.synchronous = true;  // ends, and starts the last try, inside its own start call
    client->SetAnswer("http://mirror/d.swf", quick);
    ScriptedAnswer held = Answer(200, {"FWS"});
    held.gate = std::make_shared<Gate>();
    client->SetAnswer("http://archive/d.swf", held);
    SwfNetworkRescue rescue;
    rescue.candidates = {{"http://mirror/d.swf", true, "Trying a mirror for "},
                         {"http://archive/d.swf", true, "Trying the archive for "}};
    auto seen = std::make_shared<Seen>();
    testing::internal::CaptureStderr();
    Get("http://game/d.swf", seen, rescue);
    // The first try's done started the other two before it returned.
    client->Transfers()[0]->finished.Wait();
    const auto transfers = client->Transfers();
    ASSERT_EQ(transfers.size(), 3u);
    runtime->CancelAllNetworkRequests();
    EXPECT_EQ(transfers[2]->cancelCalls, 1);
    held.gate->Open();  // lets the test end even when the cancel missed the last try
    FinishAndDrain();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen->Results(), 0);
}

TEST_F(TransferCallbacks, AServerScriptSourceIsAnsweredByTheLocalInterpreter) {
    const std::string source = "<?php echo 'score=' . 5; ?>";
    client->SetAnswer("http://h/save.php", Answer(200, {source.substr(0, 4), source.substr(4)}));
    client->SetAnswer("http://h/other.php", Answer(200, {source}));
    SwfNetworkRescue rescue;
    rescue.serverScriptCheck = true;
    rescue.scriptRequestText = "GET";
    rescue.scriptFormText = "a=1";
    std::string seenSource, seenForm;
    rescue.runServerScript = [&](const std::string& script, const std::string&, const std::string& form, bool)
        -> std::optional<std::string> {
        seenSource = script;
        seenForm = form;
        return std::string("score=5");
    };
    auto seen = std::make_shared<Seen>();
    testing::internal::CaptureStderr();
    Get("http://h/save.php", seen, rescue);

    SwfNetworkRescue cannot = rescue;
    cannot.runServerScript = [](const std::string&, const std::string&, const std::string&, bool) {
        return std::optional<std::string>();
    };
    auto refused = std::make_shared<Seen>();
    Get("http://h/other.php", refused, cannot);
    FinishAndDrain();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(seenSource, source);
    EXPECT_EQ(seenForm, "a=1");
    ASSERT_EQ(seen->bodies.size(), 1u);
    EXPECT_EQ(seen->bodies[0], "score=5");
    EXPECT_EQ(Narrow(seen->contentTypes[0]), "text/html");
    EXPECT_EQ(seen->sizes[0], 7);
    ASSERT_EQ(seen->statuses.size(), 1u);
    EXPECT_EQ(seen->progress.back(), (std::pair<uint64_t, uint64_t>{7, 7}));
    EXPECT_NE(log.find("[Vorbelin] Answered by Flashpoint's stand-in for the game's server: http://h/save.php\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("http://h/other.php"), std::string::npos);
    ASSERT_EQ(refused->errors.size(), 1u);
    EXPECT_EQ(Narrow(refused->errors[0]), "The game's server is a script Vorbelin cannot run.");
    EXPECT_TRUE(refused->statuses.empty());
}

TEST_F(TransferCallbacks, LocalFilesAreReadAndMissingOnesNamed) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vorbelin-network-local.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "local-bytes";
    }
    auto seen = std::make_shared<Seen>();
    Core::ServeLocalFile(Register("http://h/local.bin", seen), path.string());
    auto missing = std::make_shared<Seen>();
    const std::string nowhere = (std::filesystem::temp_directory_path() / "vorbelin-no-such-file").string();
    Core::ServeLocalFile(Register("http://h/none.bin", missing), nowhere);
    runtime->DrainNetworkResults();
    std::filesystem::remove(path);

    ASSERT_EQ(seen->bodies.size(), 1u);
    EXPECT_EQ(seen->bodies[0], "local-bytes");
    EXPECT_EQ(seen->contentTypes[0], u"");
    ASSERT_EQ(seen->statuses.size(), 1u);
    EXPECT_EQ(seen->statuses[0].status, 200);
    EXPECT_EQ(Narrow(seen->statuses[0].url), "http://h/local.bin");
    EXPECT_EQ(seen->progress, (std::vector<std::pair<uint64_t, uint64_t>>{{11, 11}}));
    ASSERT_EQ(missing->errors.size(), 1u);
    EXPECT_EQ(Narrow(missing->errors[0]), "Could not find file '" + nowhere + "'.");
}

TEST_F(TransferCallbacks, MadeAnswersAndUnrunnableScriptsArriveAsQueuedResults) {
    auto memory = std::make_shared<Seen>();
    Core::ServeMemoryAnswer(Register("http://h/s.php", memory),
                            std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'o', 'k'}));
    auto script = std::make_shared<Seen>();
    Core::ServeUnrunnableScript(Register("http://h/t.php", script));
    EXPECT_EQ(memory->Results() + script->Results(), 0);  // nothing before the drain
    runtime->DrainNetworkResults();
    ASSERT_EQ(memory->bodies.size(), 1u);
    EXPECT_EQ(memory->bodies[0], "ok");
    EXPECT_EQ(Narrow(memory->contentTypes[0]), "text/html");
    ASSERT_EQ(script->errors.size(), 1u);
    EXPECT_EQ(Narrow(script->errors[0]), "The game's server is a script Vorbelin cannot run.");
}

TEST_F(TransferCallbacks, ADeadAdvertisingNetworkFailsThreeFramesAfterItsActionIsDrained) {
    auto seen = std::make_shared<Seen>();
    Core::ServeDeadAdNetwork(Register("http://ads.gone/x", seen));
    runtime->frameCounter = 20;
    runtime->DrainNetworkResults();
    for (int64_t frame = 21; frame <= 22; ++frame) {
        runtime->frameCounter = frame;
        runtime->DrainNetworkResults();
        EXPECT_TRUE(seen->errors.empty()) << frame;
    }
    runtime->frameCounter = 23;
    runtime->DrainNetworkResults();
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "A connection with the server could not be established");
}

TEST_F(TransferCallbacks, TheDetachedPathsAnswerThroughTheirOwnThreads) {
    // StartNetworkRequest's non-HTTP routes run detached; the bookkeeping tells when done.
    auto seen = std::make_shared<Seen>();
    Core::SwfNetworkRequestContext context = Register("http://h/u.php", seen);
    auto gate = std::make_shared<Gate>();
    context.wrap = [gate](Core::SwfNetworkAction action) {
        gate->Open();
        return action;
    };
    Core::SwfNetworkRequestPlan plan;
    plan.route = Core::SwfNetworkRoute::UnrunnableScript;
    Core::StartNetworkRequest(context, std::move(plan));
    gate->Wait();
    // The wrapper runs under the owner's lock just before the hand-over; taking that lock
    // here waits for the hand-over to finish.
    { std::lock_guard<std::mutex> hold(context.owner->lock); }
    runtime->DrainNetworkResults();
    ASSERT_EQ(seen->errors.size(), 1u);
}

}  // namespace
}  // namespace NetworkTest

namespace NetworkTest {
namespace {

TEST_F(TransferCallbacks, WithoutAnHttpClientTheRequestFailsWithAMessage) {
    const std::shared_ptr<IHttpClient> previous = Platform::SetHttpClient(nullptr);
    auto seen = std::make_shared<Seen>();
    Core::SwfNetworkRequestContext context = Register("http://h/x.txt", seen);
    auto gate = std::make_shared<Gate>();
    context.wrap = [gate](Core::SwfNetworkAction action) {
        gate->Open();
        return action;
    };
    Core::SwfNetworkRequestPlan plan;
    plan.request.url = "http://h/x.txt";
    Core::StartNetworkRequest(context, std::move(plan));
    gate->Wait();
    { std::lock_guard<std::mutex> hold(context.owner->lock); }  // the hand-over is over
    Platform::SetHttpClient(previous);
    runtime->DrainNetworkResults();
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "No HTTP client is available.");
}

}  // namespace
}  // namespace NetworkTest

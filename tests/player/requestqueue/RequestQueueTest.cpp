#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/policy/UrlPolicy.h"
#include "tests/player/network/RuntimeFixture.h"
#include "tests/player/urls/TempTree.h"
#include "tests/support/fixtures/CollectAtExit.h"

namespace NetworkTest {
namespace {

using UrlTest::TempTree;

constexpr const char* Mirror = "https://infinity.flashpointarchive.org/Flashpoint/Legacy/htdocs/";

class RequestQueue : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        site = tree.Folder("site");
        game = tree.Folder("game");
        tree.Write("game/main.swf", "FWS");
        runtime->movieUrl = Utf8ToUtf16FromString("file://" + game + "/main.swf");
    }
    void TearDown() override {
        unsetenv("VORBELIN_URLMAP");
        RuntimeTest::TearDown();
    }

    struct Request {
        explicit Request(std::string url, std::u16string method = u"GET", std::string body = {},
                         std::u16string contentType = {})
            : url(std::move(url)), method(std::move(method)), body(std::move(body)), contentType(std::move(contentType)) {}
        std::string url;
        std::u16string method;
        std::string body;
        std::u16string contentType;
        std::function<bool()> isAbandoned;
        std::shared_ptr<Core::SwfHttpHeaderDictionary> headers;
    };

    // Queues through the runtime's one road, writing what arrives into a Seen.
    std::shared_ptr<Seen> Queue(const Request& request) {
        auto seen = std::make_shared<Seen>();
        const Core::SwfNetworkResultCallbacks into = Into(seen);
        Core::SwfRuntime::Bytes body;
        if (!request.body.empty()) body = std::make_shared<const std::vector<uint8_t>>(request.body.begin(), request.body.end());
        runtime->QueueNetworkRequest(
            Utf8ToUtf16FromString(request.url), request.method, body, request.contentType,
            [done = into.done](Core::SwfRuntime::Bytes bytes, const std::u16string& type, int64_t length) {
                done(bytes, type, length);
            },
            into.error,
            [progress = into.progress](int64_t loaded, int64_t total) {
                progress(static_cast<uint64_t>(loaded), static_cast<uint64_t>(total));
            },
            request.isAbandoned, request.headers, into.status);
        return seen;
    }
    std::shared_ptr<Seen> Get(const std::string& url) { return Queue(Request{url}); }

    // Waits until no request is in flight (every answer is posted), then drains.
    void Settle() {
        const auto start = std::chrono::steady_clock::now();
        while (runtime->InFlightNetworkRequestCount() != 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(runtime->InFlightNetworkRequestCount(), 0u);
        client->Join();
        runtime->DrainNetworkResults();
    }

    TempTree tree;
    std::string site;
    std::string game;
};

TEST_F(RequestQueue, AnswersFromTheGamesOwnFilesWithoutTraffic) {
    runtime->gameFilesRoot = site;
    tree.Write("site/www.game.com/data/level.xml", "<level n='1'/>");
    tree.Write("game/local.txt", "local");
    auto fromSite = Get("http://www.game.com/data/level.xml");
    auto fromGameFolder = Get("file://" + game + "/local.txt");
    Settle();

    ASSERT_EQ(fromSite->bodies.size(), 1u);
    EXPECT_EQ(fromSite->bodies[0], "<level n='1'/>");
    EXPECT_EQ(fromSite->contentTypes[0], u"");
    EXPECT_EQ(fromSite->sizes[0], 14);
    ASSERT_EQ(fromSite->statuses.size(), 1u);
    EXPECT_EQ(fromSite->statuses[0].status, 200);
    EXPECT_EQ(Narrow(fromSite->statuses[0].url), "http://www.game.com/data/level.xml");
    EXPECT_EQ(fromSite->progress, (std::vector<std::pair<uint64_t, uint64_t>>{{14, 14}}));
    EXPECT_EQ(fromSite->statuses[0].headers, nullptr) << "no HTTP, so no header dictionary";
    ASSERT_EQ(fromGameFolder->bodies.size(), 1u);
    EXPECT_EQ(fromGameFolder->bodies[0], "local");
    EXPECT_EQ(fromGameFolder->contentTypes[0], u"");
    EXPECT_TRUE(client->Requested().empty());
}

TEST_F(RequestQueue, RefusesLocalFilesOutsideTheGamesFoldersAsIfMissing) {
    runtime->gameFilesRoot = site;
    const std::string secret = tree.Write("secret.txt", "secret");
    tree.Link("game/link.txt", secret);
    tree.Link("game/outside", tree.root);
    const std::string hostile[] = {
        "file://" + secret,
        "file://" + game + "/link.txt",
        "file://" + game + "/outside/secret.txt",
        "file://" + game + "/..%2fsecret.txt",
        "file://" + game + "/%2e%2e/secret.txt",
        "file:///etc/passwd",
    };
    for (const std::string& url : hostile) {
        runtime->gameFilesRoot.clear();  // no site: nothing may be asked of the mirror
        auto seen = Get(url);
        Settle();
        ASSERT_EQ(seen->errors.size(), 1u) << url;
        EXPECT_EQ(Narrow(seen->errors[0]).rfind("Could not find file '", 0), 0u) << url;
        EXPECT_TRUE(seen->bodies.empty()) << url;
    }
    EXPECT_TRUE(client->Requested().empty());
}

TEST_F(RequestQueue, AMissingLocalFileIsReportedByItsPath) {
    auto seen = Get("file://" + game + "/gone.xml");
    Settle();
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "Could not find file '" + game + "/gone.xml'.");
}

TEST_F(RequestQueue, TheAddressMapAnswersEveryAddressWithAMatchingPrefixFromItsOneTarget) {
    const std::string first = tree.Write("map/first.txt", "first");
    const std::string second = tree.Write("map/second.txt", "second");
    const std::string map = "no-bar-entry;|" + second + ";http://map.test/|" + first + ";http://map.test/sub|" + second;
    setenv("VORBELIN_URLMAP", map.c_str(), 1);
    auto a = Get("http://map.test/sub/level.xml?x=1");
    auto b = Get("http://map.test/");
    Settle();
    ASSERT_EQ(a->bodies.size(), 1u);
    EXPECT_EQ(a->bodies[0], "first");
    ASSERT_EQ(b->bodies.size(), 1u);
    EXPECT_EQ(b->bodies[0], "first");

    // Read on every request.
    setenv("VORBELIN_URLMAP", ("http://map.test/sub|" + second).c_str(), 1);
    auto c = Get("http://map.test/sub/level.xml");
    Settle();
    ASSERT_EQ(c->bodies.size(), 1u);
    EXPECT_EQ(c->bodies[0], "second");
    EXPECT_TRUE(client->Requested().empty());
}

TEST_F(RequestQueue, DeadAdNetworksFailThreeFramesLaterWithoutTraffic) {
    auto seen = Get("http://xs.mochiads.com/container/MochiAdsAS3.swf");
    Settle();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(seen->errors.empty()) << "frame " << frame;
        runtime->frameCounter += 1;
        runtime->DrainNetworkResults();
    }
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "A connection with the server could not be established");
    EXPECT_TRUE(client->Requested().empty());
}

struct ScriptCall {
    std::string script;
    std::string query;
    std::string form;
    bool isPost = false;
    int calls = 0;
};

TEST_F(RequestQueue, ServerScriptsOfTheSiteAreAnsweredByTheInterpreter) {
    runtime->gameFilesRoot = site;
    tree.Write("site/www.game.com/api/score.php", "<?php echo 'saved'; ?>");
    auto call = std::make_shared<ScriptCall>();
    runtime->serverScriptRunner = [call](const std::string& script, const std::string& query, const std::string& form,
                                         bool isPost) -> std::optional<std::string> {
        *call = ScriptCall{script, query, form, isPost, call->calls + 1};
        return std::string("&result=saved&");
    };
    Request post{"http://www.game.com/api/score.php?level=2#top", u"POST", "name=bob&score=5",
                 u" application/x-www-form-urlencoded "};
    auto seen = Queue(post);
    Settle();

    ASSERT_EQ(seen->bodies.size(), 1u);
    EXPECT_EQ(seen->bodies[0], "&result=saved&");
    EXPECT_EQ(seen->contentTypes[0], u"text/html");
    ASSERT_EQ(seen->statuses.size(), 1u);
    EXPECT_EQ(seen->statuses[0].status, 200);
    EXPECT_EQ(seen->statuses[0].headers, nullptr) << "no HTTP, so no header dictionary";
    EXPECT_EQ(call->calls, 1);
    EXPECT_EQ(call->script, "<?php echo 'saved'; ?>");
    EXPECT_EQ(call->query, "level=2");
    EXPECT_EQ(call->form, "name=bob&score=5");
    EXPECT_TRUE(call->isPost);
    EXPECT_TRUE(client->Requested().empty());

    // A body of another type is not form text.
    post.contentType = u"application/json";
    Queue(post);
    Settle();
    EXPECT_EQ(call->form, "");
}

TEST_F(RequestQueue, AServerScriptNamedByAFileAddressThatCannotRunIsRefused) {
    runtime->gameFilesRoot = site;
    const std::string script = tree.Write("site/www.game.com/api/score.php", "<?php echo 'saved'; ?>");
    auto seen = Get("file://" + script);
    Settle();
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "The game's server is a script Vorbelin cannot run.");
    EXPECT_TRUE(client->Requested().empty());
}

TEST_F(RequestQueue, AnHttpServerScriptThatCannotRunAsksTheMirrorThenTheSite) {
    runtime->gameFilesRoot = site;
    tree.Write("site/www.game.com/api/score.php", "<?php echo 'saved'; ?>");
    const std::string address = "http://www.game.com/api/score.php";
    client->SetAnswer(address, Answer(200, {"&ok=1&"}));
    auto seen = Get(address);
    Settle();
    EXPECT_EQ(client->Requested(), (std::vector<std::string>{std::string(Mirror) + "www.game.com/api/score.php", address}));
    ASSERT_EQ(seen->bodies.size(), 1u);
    EXPECT_EQ(seen->bodies[0], "&ok=1&");
}

TEST_F(RequestQueue, AMissingFileOfTheSiteFolderIsAskedOfTheMirrorWithoutFurtherFallback) {
    runtime->gameFilesRoot = site;
    std::vector<HttpRequest> sent;
    std::mutex sentLock;
    client->onStart = [&](const HttpRequest& request) {
        std::lock_guard<std::mutex> hold(sentLock);
        sent.push_back(request);
    };
    auto seen = Get("file://" + site + "/www.game.com/my%20level.xml");
    Settle();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, std::string(Mirror) + "www.game.com/my%20level.xml");
    EXPECT_EQ(sent[0].method, "GET");
    ASSERT_EQ(sent[0].headers.size(), 1u);
    EXPECT_EQ(sent[0].headers[0].first, "User-Agent");
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(Narrow(seen->errors[0]), "No such host is known.");
}

TEST_F(RequestQueue, ADeadLinkIsAskedOfTheWebArchiveLast) {
    const std::string address = "http://www.game.com/levels/Level1.swf?v=2#top";
    const std::string archive = "https://web.archive.org/web/2012id_/http://www.game.com/levels/Level1.swf";
    client->SetAnswer(archive, Answer(200, {"FWS archived"}));

    // Without a site folder: the site, then the archive.
    auto seen = Get(address);
    Settle();
    EXPECT_EQ(client->Requested(), (std::vector<std::string>{address, archive}));
    ASSERT_EQ(seen->bodies.size(), 1u);
    EXPECT_EQ(seen->bodies[0], "FWS archived");
    ASSERT_EQ(seen->statuses.size(), 1u);
    EXPECT_EQ(Narrow(seen->statuses[0].url), address) << "the report names the request's own address";

    // With one: the mirror, the site, then the archive.
    runtime->gameFilesRoot = site;
    testing::internal::CaptureStderr();
    Get(address);
    Settle();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<std::string> requested = client->Requested();
    ASSERT_EQ(requested.size(), 5u);
    EXPECT_TRUE(requested[2].starts_with(Mirror)) << requested[2];
    EXPECT_EQ(requested[3], address);
    EXPECT_EQ(requested[4], archive);
    EXPECT_NE(log.find("[Vorbelin] Dead link, asking the Internet Archive: " + address + "\n"), std::string::npos)
        << log;
}

TEST_F(RequestQueue, OnlyGetsOfFilesOnOrdinaryHostsReachTheWebArchive) {
    const bool saved = UrlPolicy::DeadLinksEnabled();
    Queue(Request{"http://www.game.com/save.swf", u"POST", "a=1"});
    Get("http://www.game.com/api/score.php");
    Get("http://127.0.0.1/level.swf");
    UrlPolicy::SetDeadLinksEnabled(false);
    Get("http://www.game.com/level.swf");
    Settle();
    UrlPolicy::SetDeadLinksEnabled(saved);
    EXPECT_EQ(client->Requested(),
              (std::vector<std::string>{"http://www.game.com/save.swf", "http://www.game.com/api/score.php",
                                        "http://127.0.0.1/level.swf", "http://www.game.com/level.swf"}));
}

TEST_F(RequestQueue, OtherRequestsGoToTheAddressWithTheMoviesHeaders) {
    std::vector<HttpRequest> sent;
    std::mutex sentLock;
    client->onStart = [&](const HttpRequest& request) {
        std::lock_guard<std::mutex> hold(sentLock);
        sent.push_back(request);
    };
    auto headers = std::make_shared<Core::SwfHttpHeaderDictionary>();
    headers->Set(u"X-Game", std::vector<std::u16string>{u"a", u"b"});
    headers->Set(u"content-language", std::vector<std::u16string>{u"en"});
    headers->Set(u"Content-Type", std::vector<std::u16string>{u"text/plain"});
    client->SetAnswer("http://www.game.com/get.txt", Answer(200, {"got"}));
    client->SetAnswer("http://www.game.com/post.txt", Answer(200, {"posted"}));

    Request get{"http://www.game.com/get.txt"};
    get.headers = headers;
    auto gotSeen = Queue(get);
    runtime->gameFilesRoot = site;  // a POST of a plain file skips the mirror even with a site
    Request post{"http://www.game.com/post.txt", u"POST", "a=1", u"application/x-www-form-urlencoded"};
    post.headers = headers;
    auto postSeen = Queue(post);
    Settle();

    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].headers, (std::vector<std::pair<std::string, std::string>>{{"X-Game", "a, b"}}));
    EXPECT_EQ(sent[0].body, nullptr);
    EXPECT_EQ(sent[1].url, "http://www.game.com/post.txt");
    EXPECT_EQ(sent[1].method, "POST");
    ASSERT_NE(sent[1].body, nullptr);
    EXPECT_EQ(std::string(sent[1].body->begin(), sent[1].body->end()), "a=1");
    EXPECT_EQ(sent[1].headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"Content-Type", "application/x-www-form-urlencoded"},
                                   {"X-Game", "a, b"},
                                   {"content-language", "en"}}));
    ASSERT_EQ(gotSeen->bodies.size(), 1u);
    ASSERT_EQ(postSeen->bodies.size(), 1u);
}

TEST_F(RequestQueue, HeaderNamesIgnoreCaseInRequestsAndAnswers) {
    std::vector<HttpRequest> sent;
    std::mutex sentLock;
    client->onStart = [&](const HttpRequest& request) {
        std::lock_guard<std::mutex> hold(sentLock);
        sent.push_back(request);
    };
    // The same header named twice in different case is one header, the later value winning.
    auto headers = std::make_shared<Core::SwfHttpHeaderDictionary>();
    headers->Set(u"X-Game", std::vector<std::u16string>{u"old"});
    headers->Set(u"x-GAME", std::vector<std::u16string>{u"new"});
    client->SetAnswer("http://www.game.com/h.txt",
                      Answer(200, {"h"}, {{"Content-Type", "text/plain"}, {"X-Token", "a"}, {"x-token", "b"}}));
    Request get{"http://www.game.com/h.txt"};
    get.headers = headers;
    auto seen = Queue(get);
    Settle();

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers, (std::vector<std::pair<std::string, std::string>>{{"X-Game", "new"}}));
    ASSERT_EQ(seen->statuses.size(), 1u);
    const auto& answered = seen->statuses[0].headers;
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->Count(), 2);
    const std::vector<std::u16string>* type = answered->FindValue(u"CONTENT-TYPE");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(*type, std::vector<std::u16string>{u"text/plain"});
    const std::vector<std::u16string>* token = answered->FindValue(u"x-Token");
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(*token, (std::vector<std::u16string>{u"a", u"b"}));
}

TEST_F(RequestQueue, EveryLogLineOfTheQueueCarriesTheLogPrefixOnce) {
    runtime->gameFilesRoot = site;
    tree.Write("site/www.game.com/api/ok.php", "<?php echo 'ok'; ?>");
    const std::string unrunnable = tree.Write("site/www.game.com/api/no.php", "<?php echo 'no'; ?>");
    runtime->serverScriptRunner = [](const std::string& script, const std::string&, const std::string&,
                                     bool) -> std::optional<std::string> {
        if (script.find("'ok'") == std::string::npos) return std::nullopt;
        return std::string("ok");
    };
    testing::internal::CaptureStderr();
    Get("http://xs.mochiads.com/container/MochiAdsAS3.swf");
    Get("http://www.game.com/api/ok.php");
    Get("file://" + unrunnable);
    Get("http://www.game.com/level.xml");  // the mirror, then the site
    Settle();
    const std::string log = testing::internal::GetCapturedStderr();

    const std::string lines[] = {
        "[Vorbelin] That ad network is gone, so the game goes on without its ad: "
        "http://xs.mochiads.com/container/MochiAdsAS3.swf\n",
        "[Vorbelin] Answered by Flashpoint's stand-in for the game's server: http://www.game.com/api/ok.php\n",
        "[Vorbelin] The game's server is a script Vorbelin cannot run: file://" + unrunnable + "\n",
        "[Vorbelin] Not in the game's files, asking the Flashpoint Archive: " + std::string(Mirror) +
            "www.game.com/level.xml\n",
        "[Vorbelin] Not in the Flashpoint Archive, asking the site: http://www.game.com/level.xml\n",
    };
    for (const std::string& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << "in\n" << log;
    EXPECT_EQ(log.find("[Vorbelin] [Vorbelin]"), std::string::npos) << log;
}

TEST_F(RequestQueue, ResultsArriveInRequestOrderWhateverOrderTheAnswersCameIn) {
    tree.Write("game/b.txt", "B");
    // Done callbacks record their order through one shared log.
    auto log = std::make_shared<std::vector<std::string>>();
    ScriptedAnswer slow2 = Answer(200, {"A"});
    slow2.gate = std::make_shared<Gate>();
    client->SetAnswer("http://www.game.com/a2.txt", slow2);
    auto logged = [&](const std::string& url, const std::string& name) {
        runtime->QueueNetworkRequest(
            Utf8ToUtf16FromString(url), u"GET", nullptr, u"",
            [log, name](Core::SwfRuntime::Bytes, const std::u16string&, int64_t) { log->push_back(name); },
            [log, name](const std::u16string&) { log->push_back(name + " failed"); }, nullptr, nullptr, nullptr, nullptr);
    };
    logged("http://www.game.com/a2.txt", "A");
    logged("file://" + game + "/b.txt", "B");
    const auto start2 = std::chrono::steady_clock::now();
    while (runtime->InFlightNetworkRequestCount() != 1 && std::chrono::steady_clock::now() - start2 < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    slow2.gate->Open();
    Settle();
    EXPECT_EQ(*log, (std::vector<std::string>{"A", "B"}));
}

TEST_F(RequestQueue, AbandonedOrCancelledRequestsDeliverNothing) {
    tree.Write("game/x.txt", "x");
    Request abandoned{"file://" + game + "/x.txt"};
    abandoned.isAbandoned = [] { return true; };
    auto seenAbandoned = Queue(abandoned);
    Settle();
    EXPECT_EQ(seenAbandoned->Results(), 0);

    ScriptedAnswer held = Answer(200, {"late"});
    held.gate = std::make_shared<Gate>();
    client->SetAnswer("http://www.game.com/late.txt", held);
    auto seenCancelled = Get("http://www.game.com/late.txt");
    auto seenLocal = Get("file://" + game + "/x.txt");
    runtime->CancelAllNetworkRequests();
    held.gate->Open();
    client->Join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a chance for the local answer to come
    runtime->DrainNetworkResults();
    EXPECT_EQ(seenCancelled->Results(), 0);
    EXPECT_EQ(seenLocal->Results(), 0);
}

}  // namespace
}  // namespace NetworkTest

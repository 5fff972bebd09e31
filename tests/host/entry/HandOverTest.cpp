#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/Application.h"
#include "host/Event.h"
#include "host/linux/HandOver.h"
#include "host/linux/LinuxHost.h"
#include "host/linux/MainLoop.h"

namespace {

using namespace HandOver;

std::vector<uint8_t> Message(uint32_t tag, uint32_t count, const std::string& text) {
    std::vector<uint8_t> bytes;
    for (uint32_t value : {tag, count})
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

TEST(HandOverMessage, CarriesTheTagTheByteCountAndTheText) {
    std::vector<uint8_t> bytes = EncodeMessage("vorbelin:game");
    EXPECT_EQ(bytes, Message(0x56424F47, 13, "vorbelin:game"));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x47, 0x4F, 0x42, 0x56}));
    std::string text;
    ASSERT_TRUE(DecodeMessage(bytes.data(), bytes.size(), text));
    EXPECT_EQ(text, "vorbelin:game");
}

TEST(HandOverMessage, RefusesEverythingButOneWholeMessageWithText) {
    std::string zeros(3, '\0');
    std::string big(MaxTextBytes + 1, 'a');
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        std::string text;
    } cases[] = {
        {"one byte", {0x47}, false, ""},
        {"header only", Message(MessageTag, 0, ""), false, ""},
        {"other tag", Message(0x56424F48, 1, "a"), false, ""},
        {"only zero bytes", Message(MessageTag, 3, zeros), false, ""},
        {"count above the bytes", Message(MessageTag, 5, "abcd"), false, ""},
        {"count below the bytes", Message(MessageTag, 3, "abcd"), false, ""},
        {"too long", Message(MessageTag, MaxTextBytes + 1, big), false, ""},
        {"count near 4 GiB", Message(MessageTag, 0xFFFFFFFF, "a"), false, ""},
        {"trailing zeros dropped", Message(MessageTag, 5, std::string("ab\0\0\0", 5)), true, "ab"},
        {"inner zero kept", Message(MessageTag, 3, std::string("a\0b", 3)), true, std::string("a\0b", 3)},
        {"longest", Message(MessageTag, MaxTextBytes, std::string(MaxTextBytes, 'z')), true,
         std::string(MaxTextBytes, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "untouched";
        EXPECT_EQ(DecodeMessage(c.bytes.data(), c.bytes.size(), text), c.accepted);
        EXPECT_EQ(text, c.accepted ? c.text : "untouched");
    }
    std::string text;
    EXPECT_FALSE(DecodeMessage(nullptr, 12, text));
}

TEST(HandOverSocket, LivesInTheUsersRuntimeFolderOnly) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string restore = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1000/", 1);
    EXPECT_EQ(SocketPath(), "/run/user/1000/vorbelin-library.socket");
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(SocketPath(), "");
    setenv("XDG_RUNTIME_DIR", ("/" + std::string(200, 'd')).c_str(), 1);
    EXPECT_EQ(SocketPath(), "");  // would not fit a socket address
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SocketPath(), "");
    if (saved) setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
}

class HandOverFixture : public testing::Test {
protected:
    std::filesystem::path folder;
    std::string path;
    void SetUp() override {
        char pattern[] = "/tmp/vorbelin-handover-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = (folder / "library.socket").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Polls the listener on this thread (the receiver's main thread) until the sender
    // thread has its answer.
    bool Offer(Listener& listener, const std::string& text, std::vector<std::string>& received, bool accept) {
        std::atomic<bool> done{false};
        bool taken = false;
        std::thread sender([&] {
            taken = HandToRunningInstance(path, text);
            done = true;
        });
        while (!done) {
            listener.Poll([&](const std::string& got) {
                received.push_back(got);
                return accept;
            });
            std::this_thread::yield();
        }
        sender.join();
        return taken;
    }
};

TEST_F(HandOverFixture, ARunningLibraryTakesTheTextAndTheSenderSeesItTaken) {
    Listener listener;
    ASSERT_TRUE(listener.Open(path));
    std::vector<std::string> received;
    EXPECT_TRUE(Offer(listener, "vorbelin:play/123", received, true));
    EXPECT_TRUE(Offer(listener, "/home/u/g\xC3\xA4me.swf", received, true));
    EXPECT_FALSE(Offer(listener, "refused.swf", received, false));
    EXPECT_EQ(received, (std::vector<std::string>{"vorbelin:play/123", "/home/u/g\xC3\xA4me.swf", "refused.swf"}));
}

TEST_F(HandOverFixture, NobodyListeningMeansNoHandOver) {
    EXPECT_FALSE(HandToRunningInstance(path, "vorbelin:x"));
    EXPECT_FALSE(HandToRunningInstance("", "vorbelin:x"));
    Listener listener;
    ASSERT_TRUE(listener.Open(path));
    listener.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(HandToRunningInstance(path, "vorbelin:x"));
}

TEST_F(HandOverFixture, ALeftOverSocketFileIsReplacedButALiveLibraryKeepsItsMark) {
    {
        // A socket file nobody listens on any more, as a killed library leaves it.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(std::filesystem::exists(path));
    }
    Listener first;
    EXPECT_TRUE(first.Open(path));
    Listener second;
    EXPECT_FALSE(second.Open(path));
    EXPECT_TRUE(first.IsOpen());
    std::vector<std::string> received;
    EXPECT_TRUE(Offer(first, "vorbelin:still-first", received, true));
}

TEST_F(HandOverFixture, MalformedOrSilentConnectionsAreAnsweredZeroAndNeverReachTheLibrary) {
    Listener listener;
    ASSERT_TRUE(listener.Open(path));
    std::vector<std::vector<uint8_t>> messages = {
        Message(0x12345678, 1, "a"),
        Message(MessageTag, MaxTextBytes + 1, ""),  // refused from the header alone
        Message(MessageTag, 10, "short"),  // the rest never comes
        {0x47, 0x4F},  // a header cut short
    };
    for (const std::vector<uint8_t>& bytes : messages) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        bool called = false;
        listener.Poll([&](const std::string&) {
            called = true;
            return true;
        });
        uint8_t answer = 7;
        EXPECT_EQ(::recv(fd, &answer, 1, 0), 1);
        EXPECT_EQ(answer, 0);
        EXPECT_FALSE(called);
        ::close(fd);
    }
}

class EventRecorder final : public Platform::Application {
public:
    std::vector<Platform::Event> events;
    bool Initialize(Platform::Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Platform::Event& event) override { events.push_back(event); }
    void Frame() override {}
    void AfterPresent() override {}
    void RenderAudio(float*, int) override {}
    void Shutdown() override {}
};

TEST_F(HandOverFixture, TheLoopsPumpTurnsAHandOverIntoAnOpenRequestEvent) {
    LinuxHost host;
    EventRecorder app;
    host.SetApplication(&app);
    Listener listener;
    ASSERT_TRUE(listener.Open(path));
    MainLoop::LinuxLoopHost loopHost(host, &listener);
    std::atomic<bool> done{false};
    bool taken = false;
    std::thread sender([&] {
        taken = HandToRunningInstance(path, "vorbelin:open/me");
        done = true;
    });
    while (!done) {
        loopHost.PumpEvents();
        std::this_thread::yield();
    }
    sender.join();
    EXPECT_TRUE(taken);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].kind, Platform::EventKind::OpenRequest);
    EXPECT_EQ(app.events[0].path, "vorbelin:open/me");
    host.SetApplication(nullptr);
}

}  // namespace

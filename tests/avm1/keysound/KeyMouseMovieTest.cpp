// Writer-made movies played by the application: Key, Mouse and Stage listeners hear host
// key, pointer and full-screen changes through the application's event path, after the
// clip events of the same input; Sound.loadSound reads the files beside the movie.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/VorbelinApp.h"
#include "base/core/ProcessCounters.h"
#include "gfx/gl/RenderTargets.h"
#include "host/Event.h"
#include "input/SwfInputManager.h"
#include "input/system/InputSystem.h"
#include "player/controller/SWFPlayer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/app/application/AppFixtures.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/PlaceWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Avm1KeySoundTest {

namespace {

namespace Kind = Platform::EventKind;

constexpr int32_t Side = 200;

// A listener object in `name` whose `event` traces "<name> <event>" and its first
// argument, added to the broadcaster.
std::string ListenerText(const std::string& broadcaster, const std::string& name, const std::string& event) {
    return "Push \"" + name + "\", 0\nInitObject\nSetVariable\n"
           "Push \"" + name + "\"\nGetVariable\nPush \"" + event + "\"\n"
           "DefineFunction \"\" (\"a\") end_" + name + "\nPush \"" + name + " " + event + " \", \"a\"\nGetVariable\n"
           "Add2\nTrace\nend_" + name + ":\nSetMember\n"
           "Push \"" + name + "\"\nGetVariable\nPush 1, \"" + broadcaster + "\"\nGetVariable\nPush \"addListener\"\n"
           "CallMethod\nPop\n";
}

// SWF 8: a sprite instance whose keyDown clip event traces "clip keyDown"; the frame adds
// a Key listener that traces the key code, a Mouse listener and a Stage listener.
std::vector<uint8_t> ListenerMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(Side, Side).FrameRate(30);
    TestSwf::TagStream& tags = builder.Tags();
    tags.SetBackgroundColor(255, 255, 255);
    TestSwf::TagStream sprite;
    sprite.ShowFrame();
    sprite.End();
    tags.DefineSprite(5, sprite, 1);
    TestSwf::ClipActions actions;
    actions.allEventFlags = 64;
    actions.records.push_back(
        TestSwf::ClipAction{.eventFlags = 64, .actions = TestSwf::ActionAssembler::Assemble("Push \"clip keyDown\"\nTrace")});
    tags.Add(TestSwf::TagCode::PlaceObject2,
             TestSwf::PlaceObject2Body(TestSwf::Place{.depth = 1, .characterId = 5, .name = "clip"}, actions));
    const std::string code = ListenerText("Key", "k", "onKeyDown") + ListenerText("Mouse", "m", "onMouseDown") +
                             ListenerText("Stage", "s", "onFullScreen") +
                             "Push \"k\"\nGetVariable\nPush \"onKeyUp\"\n"
                             "DefineFunction \"\" () upEnd\nPush \"k onKeyUp \"\n" +
                             "Push 0, \"Key\"\nGetVariable\nPush \"getCode\"\nCallMethod\nAdd2\nTrace\nupEnd:\nSetMember\n";
    tags.DoAction(TestSwf::ActionAssembler::Assemble(code));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

}  // namespace

// The host of the fixture, whose full-screen state the test sets.
class FullScreenHost : public AppTest::FakeHost {
public:
    bool fullScreen = false;
    bool IsFullScreen() override { return fullScreen; }
};

class Avm1ListenerMovie : public ::testing::Test {
protected:
    void TearDown() override {
        if (app) app->Shutdown();
        app.reset();
        InputSystem::ResetLiveSet();
        Gfx::OpenGl::Graphics::SetScreenSize(1, 1);
    }

    void Start(const std::vector<uint8_t>& bytes) {
        movie = std::make_unique<AppTest::TempFile>(bytes);
        StartFile(movie->Path());
        traces.clear();
    }

    void StartFile(const std::string& path) {
        InputSystem::ResetLiveSet();
        host.width = Side;
        host.height = Side;
        Gfx::OpenGl::Graphics::SetScreenSize(Side, Side);
        app = std::make_unique<VorbelinApp>();
        ASSERT_TRUE(app->Initialize(host, {"-swf", path, "-vorbelin-direct-game"}));
        ASSERT_TRUE(app->Player()->HasMovie());
        app->Player()->diagnostics->traceSink = [this](const std::u16string& line) {
            traces.emplace_back(line.begin(), line.end());
        };
        const uint64_t before = MovieFramesRun.load();
        for (int i = 0; i < 30 && MovieFramesRun.load() == before; ++i) Frame({});
        ASSERT_GT(MovieFramesRun.load(), before);
    }

    void Frame(const std::vector<Platform::Event>& events) {
        for (const Platform::Event& event : events) app->HandleEvent(event);
        host.time += 1.0 / 60.0;
        app->Frame();
        app->AfterPresent();
    }

    static Platform::Event Key(bool down, uint32_t keyCode, const char* keyName) {
        Platform::Event event;
        event.kind = down ? Kind::KeyDown : Kind::KeyUp;
        event.keyCode = keyCode;
        event.keyName = keyName;
        return event;
    }

    static Platform::Event Mouse(uint8_t kind, float x, float y) {
        Platform::Event event;
        event.kind = kind;
        event.pointerType = Platform::PointerType::Mouse;
        event.x = x;
        event.y = y;
        return event;
    }

    FullScreenHost host;
    std::unique_ptr<AppTest::TempFile> movie;
    std::unique_ptr<VorbelinApp> app;
    std::vector<std::string> traces;
};

namespace {

// SWF 8 whose frame loads each address into its own Sound object, tracing onLoad.
std::vector<uint8_t> LoadingMovie(const std::vector<std::string>& addresses) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(Side, Side).FrameRate(30);
    TestSwf::TagStream& tags = builder.Tags();
    std::string code;
    for (const std::string& address : addresses) {
        const std::string end = "end" + std::to_string(code.size());
        code += "Push \"s\", 0, \"Sound\"\nNewObject\nSetVariable\n"
                "Push \"s\"\nGetVariable\nPush \"onLoad\"\nDefineFunction \"\" (\"ok\") " + end + "\n"
                "Push \"" + address + " \", \"ok\"\nGetVariable\nAdd2\nTrace\n" + end + ":\nSetMember\n"
                "Push \"" + address + "\", 1, \"s\"\nGetVariable\nPush \"loadSound\"\nCallMethod\nPop\n";
    }
    tags.DoAction(TestSwf::ActionAssembler::Assemble(code));
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(Avm1ListenerMovie, LoadSoundReadsOnlyFilesOfTheMovieFolder) {
    AppTest::TempDir outer;
    const std::filesystem::path folder = std::filesystem::path(outer.Path()) / "game";
    std::filesystem::create_directories(folder / "sounds");
    // One MPEG-1 Layer III frame header is enough to be read; decoding is not waited for.
    std::vector<uint8_t> frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    WriteFile(folder / "sounds" / "a.mp3", frame);
    WriteFile(std::filesystem::path(outer.Path()) / "outside.mp3", frame);
    WriteFile(folder / "movie.swf", LoadingMovie({"sounds/a.mp3", "../outside.mp3", "sounds/missing.mp3"}));
    StartFile((folder / "movie.swf").string());
    Frame({});
    EXPECT_EQ(traces, (std::vector<std::string>{"sounds/a.mp3 true", "../outside.mp3 false", "sounds/missing.mp3 false"}));
}

TEST_F(Avm1ListenerMovie, KeyMouseAndStageListenersHearTheHost) {
    Start(ListenerMovie());

    Frame({Key(true, 65, "KeyA")});
    EXPECT_EQ(traces, (std::vector<std::string>{"clip keyDown", "k onKeyDown undefined"}));
    traces.clear();
    Frame({Key(false, 65, "KeyA")});
    EXPECT_EQ(traces, std::vector<std::string>{"k onKeyUp 65"});
    traces.clear();

    Frame({Mouse(Kind::PointerMove, 50, 50), Mouse(Kind::PointerDown, 50, 50)});
    Frame({Mouse(Kind::PointerUp, 50, 50)});
    EXPECT_EQ(traces, std::vector<std::string>{"m onMouseDown undefined"});
    traces.clear();

    // The first look only learns the state; each later change is broadcast once.
    host.fullScreen = true;
    Frame({});
    Frame({});
    host.fullScreen = false;
    Frame({});
    EXPECT_EQ(traces, (std::vector<std::string>{"s onFullScreen true", "s onFullScreen false"}));
}

}  // namespace Avm1KeySoundTest

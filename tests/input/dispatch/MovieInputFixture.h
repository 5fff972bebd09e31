#pragma once
// The application with a writer-made movie loaded, driven by host events the way a
// window delivers them: HandleEvent for each event, then one Frame. The window and the
// stage are both 200 x 200 pixels, so window pixels are stage pixels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/VorbelinApp.h"
#include "base/core/ProcessCounters.h"
#include "display/button/ButtonObject.h"
#include "gfx/gl/RenderTargets.h"
#include "display/movieclip/MovieClip.h"
#include "host/Event.h"
#include "input/SwfInputManager.h"
#include "input/system/InputSystem.h"
#include "player/controller/SWFPlayer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/app/application/AppFixtures.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/ButtonWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

constexpr int32_t MovieInputSide = 200;

// A 200 x 200 movie; `build` adds the definitions and placements of its one frame.
template <class Build>
std::vector<uint8_t> MovieInputBytes(Build build) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(MovieInputSide, MovieInputSide).FrameRate(30);
    TestSwf::TagStream& tags = builder.Tags();
    tags.SetBackgroundColor(255, 255, 255);
    build(tags);
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// Pixels to twips, for shape bounds.
constexpr int32_t Px(int32_t pixels) { return pixels * 20; }

// Trace actions of one line, closed by the end action.
std::vector<uint8_t> TraceActions(const std::string& text) {
    return TestSwf::ActionAssembler::Assemble("Push \"" + text + "\"\nTrace\n");
}

class MovieInput : public ::testing::Test {
protected:
    void TearDown() override {
        if (app) app->Shutdown();
        app.reset();
        InputSystem::ResetLiveSet();
        Gfx::OpenGl::Graphics::SetScreenSize(1, 1);
    }

    void Start(const std::vector<uint8_t>& bytes) {
        // The devices are process-wide: nothing may still be held from another test.
        InputSystem::ResetLiveSet();
        host.width = MovieInputSide;
        host.height = MovieInputSide;
        // Without a graphics context the camera takes its size from here.
        Gfx::OpenGl::Graphics::SetScreenSize(MovieInputSide, MovieInputSide);
        movie = std::make_unique<AppTest::TempFile>(bytes);
        app = std::make_unique<VorbelinApp>();
        ASSERT_TRUE(app->Initialize(host, {"-swf", movie->Path(), "-vorbelin-direct-game"}));
        ASSERT_TRUE(app->Player()->HasMovie());
        app->Player()->diagnostics->traceSink = [this](const std::u16string& line) {
            traces.emplace_back(line.begin(), line.end());
        };
        // The first movie frame places the movie's objects; the scheduler may hold it back.
        const uint64_t before = MovieFramesRun.load();
        for (int i = 0; i < 30 && MovieFramesRun.load() == before; ++i) Frame({});
        ASSERT_GT(MovieFramesRun.load(), before);
    }

    // The events as a window hands them over, then one application frame.
    void Frame(const std::vector<Platform::Event>& events) {
        for (const Platform::Event& event : events) app->HandleEvent(event);
        host.time += 1.0 / 60.0;
        app->Frame();
        app->AfterPresent();
    }

    static Platform::Event Mouse(uint8_t kind, float x, float y, int32_t button = 0) {
        Platform::Event event;
        event.kind = kind;
        event.pointerType = Platform::PointerType::Mouse;
        event.x = x;
        event.y = y;
        event.button = button;
        return event;
    }

    SwfInputManager& Input() { return *app->Player()->GetInputManager(); }
    Core::SwfRuntime& Runtime() { return *app->Player()->GetRuntime(); }

    // The first button among the root clip's children.
    ButtonObject* FirstButton() {
        MovieClip* root = app->Player()->GetRootClip();
        if (!root) return nullptr;

        for (DisplayObject* child : root->Children())
            if (child && child->AsButton()) return child->AsButton();
        return nullptr;
    }

    AppTest::FakeHost host;
    std::unique_ptr<AppTest::TempFile> movie;
    std::unique_ptr<VorbelinApp> app;
    std::vector<std::string> traces;
};

}  // namespace

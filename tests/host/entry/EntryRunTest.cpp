#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/codecs/PngDecoder.h"
#include "gfx/gl/GlFunctions.h"
#include "host/Application.h"
#include "host/Host.h"
#include "host/files/HostFiles.h"
#include "host/linux/Entry.h"

namespace {

using CommandLine::Arguments;

// Fills the window with one colour each frame, and records how it was driven.
struct FillRecord {
    int created = 0, frames = 0, afterPresents = 0, shutdowns = 0;
    std::vector<std::string> args;
    std::string storageFolder;
    Platform::Host* host = nullptr;
    std::function<void(int)> onFrame;  // after the frame's drawing
    std::function<void(int)> onAfterPresent;
};

class FillApp final : public Platform::Application {
public:
    FillApp(FillRecord& record, bool initializes) : record_(record), initializes_(initializes) { ++record.created; }
    bool Initialize(Platform::Host& host, const std::vector<std::string>& args) override {
        record_.args = args;
        record_.storageFolder = host.GetStorageFolder();
        record_.host = &host;
        return initializes_;
    }
    void HandleEvent(const Platform::Event&) override {}
    void Frame() override {
        using namespace Gfx::OpenGl;
        ++record_.frames;
        // The last frame is the one saved: earlier frames get another colour.
        bool last = record_.frames == 3;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(last ? 0.2f : 1.0f, last ? 0.4f : 0.0f, last ? 0.8f : 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (record_.onFrame) record_.onFrame(record_.frames);
    }
    void AfterPresent() override {
        ++record_.afterPresents;
        if (record_.onAfterPresent) record_.onAfterPresent(record_.frames);
    }
    void RenderAudio(float* samples, int frames) override { std::fill(samples, samples + 2 * frames, 0.0f); }
    void Shutdown() override { ++record_.shutdowns; }

private:
    FillRecord& record_;
    bool initializes_;
};

class EntryRun : public testing::Test {
protected:
    std::filesystem::path folder;
    FillRecord record;
    std::vector<std::string> boxes;
    std::vector<std::string> offered;
    Entry::ProgramFacts facts;
    Entry::EntryServices services;

    void SetUp() override {
        char pattern[] = "/tmp/vorbelin-entry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        facts.programPath = (folder / "vorbelin-host").string();
        facts.standaloneHost = true;
        facts.dataFolder = (folder / "data").string();
        services.createApplication = [this] { return std::make_unique<FillApp>(record, true); };
        services.showFailureBox = [this](const std::string& text) { boxes.push_back(text); };
        services.handToRunningInstance = [this](const std::string& text) {
            offered.push_back(text);
            return false;
        };
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(EntryRun, HeadlessRunDrawsItsFramesAndSavesTheLastOneAsPng) {
    std::string png = (folder / "out.png").string();
    std::string state = (folder / "state" / "deep").string();
    testing::internal::CaptureStderr();
    int code = Entry::RunEntry({"-swf", "m.swf", "--headless", "--frames", "3", "--screenshot", png, "--state-dir", state},
                               facts, services);
    std::string log = testing::internal::GetCapturedStderr();
    if (code == 1 && record.created == 0) GTEST_SKIP() << "no OpenGL 3.3 context: " << log;
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(record.frames, 3);
    EXPECT_EQ(record.afterPresents, 2);  // the last frame is saved, not presented
    EXPECT_EQ(record.shutdowns, 1);
    EXPECT_EQ(record.args, (Arguments{"-swf", "m.swf", "--headless", "--frames", "3", "--screenshot", png,
                                      "--state-dir", state, "-vorbelin-direct-game"}));
    EXPECT_EQ(record.storageFolder, state);
    EXPECT_TRUE(std::filesystem::is_directory(state));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(offered.empty());
    EXPECT_NE(log.find("VORBELIN_GAME_FRAMES 3"), std::string::npos) << log;

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Platform::Files::ReadFile(png, bytes));
    int32_t width = 0, height = 0;
    std::vector<Color32> pixels;
    ASSERT_TRUE(PngDecoder::Decode(bytes.data(), static_cast<int32_t>(bytes.size()), width, height, pixels));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
    // 0.2, 0.4, 0.8 in 8 bits; no alpha in the file, so the decoder gives it opaque.
    Color32 expected{51, 102, 204, 255};
    size_t wrong = 0;
    for (const Color32& pixel : pixels) wrong += !(pixel == expected);
    EXPECT_EQ(wrong, 0u) << "first pixel " << int(pixels[0].r) << "," << int(pixels[0].g) << "," << int(pixels[0].b);
}

// Decodes a PNG file into bottom-up pixels; empty when it cannot.
std::vector<Color32> ReadPng(const std::string& path, int32_t& width, int32_t& height) {
    std::vector<uint8_t> bytes;
    std::vector<Color32> pixels;
    if (!Platform::Files::ReadFile(path, bytes) ||
        !PngDecoder::Decode(bytes.data(), static_cast<int32_t>(bytes.size()), width, height, pixels))
        pixels.clear();
    return pixels;
}

TEST_F(EntryRun, TestShotsSaveTheFrameJustDrawnAndLeaveThePackStateAsTheyFoundIt) {
    std::string prefix = (folder / "shot").string();
    std::string testShots = prefix + "|0,0";
    services.testShotsValue = testShots.c_str();
    int32_t alignmentAfterShot = 0;
    record.onFrame = [](int frame) {
        // An unusual pack state that a careless read-back would follow.
        if (frame == 1) Gfx::OpenGl::glPixelStorei(GL_PACK_ALIGNMENT, 8);
    };
    record.onAfterPresent = [&](int frame) {
        if (frame == 1) Gfx::OpenGl::glGetIntegerv(GL_PACK_ALIGNMENT, &alignmentAfterShot);
    };
    testing::internal::CaptureStderr();
    int code = Entry::RunEntry({"-swf", "m.swf", "--headless", "--frames", "3", "--state-dir", (folder / "s").string()},
                               facts, services);
    std::string log = testing::internal::GetCapturedStderr();
    if (code == 1 && record.created == 0) GTEST_SKIP() << "no OpenGL 3.3 context: " << log;
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(alignmentAfterShot, 8);
    // Shots due together go on consecutive frames: frames 1 and 2, both red.
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        int32_t width = 0, height = 0;
        std::vector<Color32> pixels = ReadPng(prefix + "-" + std::to_string(index) + ".png", width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pixels.front(), (Color32{255, 0, 0, 255}));
        EXPECT_EQ(pixels.back(), (Color32{255, 0, 0, 255}));
    }
    EXPECT_FALSE(std::filesystem::exists(prefix + "-2.png"));
}

TEST_F(EntryRun, TheLibraryShowsItsWindowCarriesTheMarkAndRunsUntilAQuit) {
    facts.standaloneHost = false;
    services.handOverSocketPath = (folder / "library.socket").string();
    bool markedWhileRunning = false;
    record.onFrame = [&](int frame) {
        markedWhileRunning = std::filesystem::exists(services.handOverSocketPath);
        if (frame == 5) record.host->RequestQuit();
    };
    testing::internal::CaptureStderr();
    int code = Entry::RunEntry({"--headless", "--frames", "2", "--screenshot", (folder / "x.png").string()}, facts,
                               services);
    std::string log = testing::internal::GetCapturedStderr();
    if (code == 1 && record.created == 0) GTEST_SKIP() << "no window or OpenGL 3.3 context: " << log;
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(record.frames, 5);  // "--frames" means nothing to the library
    EXPECT_EQ(record.afterPresents, 5);
    EXPECT_TRUE(markedWhileRunning);
    EXPECT_FALSE(std::filesystem::exists(services.handOverSocketPath));
    EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
    EXPECT_EQ(record.args, (Arguments{"--headless", "--frames", "2", "--screenshot", (folder / "x.png").string()}));
    EXPECT_EQ(log.find("VORBELIN_GAME_FRAMES"), std::string::npos);
}

TEST_F(EntryRun, AFinalScreenshotThatCannotBeWrittenEndsWithCodeOne) {
    // A file where the folder should be: no account can write there.
    std::vector<uint8_t> one = {1};
    ASSERT_TRUE(Platform::Files::WriteFileAtomic((folder / "plain").string(), one.data(), one.size()));
    std::string png = (folder / "plain" / "out.png").string();
    testing::internal::CaptureStderr();
    int code = Entry::RunEntry({"-swf", "m.swf", "--headless", "--frames", "1", "--screenshot", png, "--state-dir",
                                (folder / "s").string()},
                               facts, services);
    std::string log = testing::internal::GetCapturedStderr();
    if (record.created == 0) GTEST_SKIP() << "no OpenGL 3.3 context: " << log;
    EXPECT_EQ(code, 1);
    EXPECT_NE(log.find("Could not save the test frame."), std::string::npos) << log;
    EXPECT_NE(log.find("VORBELIN_GAME_FRAMES 1"), std::string::npos) << log;
    EXPECT_TRUE(boxes.empty());  // headless: only the log line
}

TEST_F(EntryRun, AnApplicationThatFailsToStartIsShutDownAndReported) {
    services.createApplication = [this] { return std::make_unique<FillApp>(record, false); };
    testing::internal::CaptureStderr();
    int code = Entry::RunEntry({"-swf", "m.swf", "--headless", "--state-dir", (folder / "s").string()}, facts, services);
    std::string log = testing::internal::GetCapturedStderr();
    if (record.created == 0) GTEST_SKIP() << "no OpenGL 3.3 context: " << log;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(record.shutdowns, 1);
    EXPECT_EQ(record.frames, 0);
    EXPECT_NE(log.find("Could not start the Flash game."), std::string::npos) << log;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EntryRun, StartFailuresBeforeTheWindowShowABoxUnlessHeadlessOrEmbedded) {
    struct Case {
        Arguments args;
        std::string message;
        bool box;
    } cases[] = {
        {{}, "Choose a Flash game in the Vorbelin Engine Hub.", true},
        {{"--headless"}, "Choose a Flash game in the Vorbelin Engine Hub.", false},
        {{"-parentHWND", "77"}, "Choose a Flash game in the Vorbelin Engine Hub.", false},
        {{"-swf", "m", "--headless", "--frames", "12x"}, "--frames must be between 1 and 3600.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Entry::RunEntry(c.args, facts, services), 1);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    EXPECT_EQ(record.created, 0);
}

TEST_F(EntryRun, ASecondLibraryStartHandsItsGameOverAndEnds) {
    facts.standaloneHost = false;
    services.handToRunningInstance = [this](const std::string& text) {
        offered.push_back(text);
        return text == "vorbelin:b";  // the running library takes the link, not the path
    };
    EXPECT_EQ(Entry::RunEntry({"vorbelin:a-x", "-vorbelin-open-game", "/g.swf", "vorbelin:b", "vorbelin:c"}, facts,
                              services),
              0);
    EXPECT_EQ(offered, (std::vector<std::string>{"/g.swf", "vorbelin:a-x", "vorbelin:b"}));
    EXPECT_EQ(record.created, 0);
}

TEST_F(EntryRun, DesktopWallpaperWithoutAMovieEndsQuietly) {
    facts.standaloneHost = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Entry::RunEntry({"-vorbelin-desktop-wallpaper", "vorbelin:x"}, facts, services), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(record.created, 0);
}

}  // namespace

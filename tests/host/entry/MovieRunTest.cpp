// The whole program path of a headless run: entry, the real application and player,
// the loop and the final screenshot, on a movie made by the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/codecs/PngDecoder.h"
#include "host/Application.h"
#include "host/files/HostFiles.h"
#include "host/linux/Entry.h"
#include "tests/support/fixtures/CollectAtExit.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

// 320 x 180 pixels, background (10, 20, 30), a red rectangle over the top-left quarter.
std::vector<uint8_t> QuarterMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(320, 180).FrameRate(30);
    TestSwf::TagStream& tags = builder.Tags();
    tags.SetBackgroundColor(10, 20, 30);
    tags.DefineShape(1, {0, 160 * 20, 0, 90 * 20}, {255, 0, 0, 255});
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1});
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// (x, y) from the top-left corner of a bottom-up picture.
Color32 At(const std::vector<Color32>& pixels, int32_t width, int32_t height, int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(height - 1 - y) * width + x];
}

TEST(HeadlessMovieRun, WritesThePictureOfTheMovieAfterTheAskedFrames) {
    char pattern[] = "/tmp/vorbelin-movie-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path folder = pattern;
    std::string movie = (folder / "quarter.swf").string();
    std::vector<uint8_t> bytes = QuarterMovie();
    ASSERT_TRUE(Platform::Files::WriteFileAtomic(movie, bytes.data(), bytes.size()));
    std::string png = (folder / "shot.png").string();

    Entry::ProgramFacts facts;
    facts.programPath = (folder / "vorbelin-host").string();
    facts.standaloneHost = true;
    facts.dataFolder = (folder / "data").string();
    Entry::EntryServices services;
    services.createApplication = &Platform::CreateApplication;
    int code = Entry::RunEntry({"-swf", movie, "--headless", "--frames", "3", "--screenshot", png, "--state-dir",
                                (folder / "state").string()},
                               facts, services);
    bool saved = std::filesystem::exists(png);
    std::vector<uint8_t> file;
    if (saved) Platform::Files::ReadFile(png, file);
    std::filesystem::remove_all(folder);
    if (code == 1 && !saved) GTEST_SKIP() << "the run could not start (no OpenGL 3.3 context?)";
    ASSERT_EQ(code, 0);

    int32_t width = 0, height = 0;
    std::vector<Color32> pixels;
    ASSERT_TRUE(PngDecoder::Decode(file.data(), static_cast<int32_t>(file.size()), width, height, pixels));
    ASSERT_GE(width, 640);
    ASSERT_GE(height, 360);
    // Points that lie in the red quarter and in the background whether the stage is
    // scaled to the window or shown at its size in the middle of it.
    int32_t cx = width / 2, cy = height / 2;
    Color32 red = At(pixels, width, height, cx - 40, cy - 20);
    Color32 background = At(pixels, width, height, cx + 60, cy + 60);
    EXPECT_EQ(red, (Color32{255, 0, 0, 255})) << int(red.r) << "," << int(red.g) << "," << int(red.b);
    EXPECT_EQ(background, (Color32{10, 20, 30, 255}))
        << int(background.r) << "," << int(background.g) << "," << int(background.b);
}

}  // namespace

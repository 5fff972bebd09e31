// Script-free scenes, each written both as a SWF movie and as an SVG picture of the
// same stage. The movie plays in a headless player whose presentation draws the stage
// through the display renderer on a real GL context; the SVG is drawn by rsvg-convert,
// a rasteriser that shares nothing with ours. The two pictures must agree to a PSNR of
// at least 30 dB. Antialiasing differs between the two, so the scenes are large shapes
// on a small stage, where edges are a small share of the pixels. On failure the two
// pictures and an amplified difference are saved under golden-images/ in the working
// directory.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "display/codecs/PngDecoder.h"
#include "display/codecs/PngEncoder.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "gfx/gl/DrawCalls.h"  // GL::Clear, used by the blit fixture
#include "player/controller/SWFPlayer.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/support/player/FixedWindowShell.h"
#include "tests/gfx/glblit/BlitFixture.h"
#include "tests/support/golden/GoldenFixtures.h"

extern char** environ;

namespace {

using namespace Golden;

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;
constexpr double kMinimumPsnr = 30.0;
constexpr auto kRasteriserTimeLimit = std::chrono::seconds(30);
// The window's clear colour: where the stage drawing leaves a hole, it shows.
const Gfx::Color kSentinel{3 / 255.0f, 251 / 255.0f, 7 / 255.0f, 1.0f};


// ---- The rasteriser ----

std::string FindRasteriser() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/rsvg-convert";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs the rasteriser on svgFile into pngFile; empty on success, else what went wrong.
std::string Rasterise(const std::string& program, const std::filesystem::path& svgFile,
                      const std::filesystem::path& pngFile) {
    std::vector<std::string> args = {program, "--width", std::to_string(kWidth), "--height", std::to_string(kHeight),
                                     "--format", "png", "--output", pngFile.string(), svgFile.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return "could not start " + program;
    const auto deadline = std::chrono::steady_clock::now() + kRasteriserTimeLimit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return "lost the rasteriser process";
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return "the rasteriser did not finish in time";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the rasteriser failed on " + svgFile.string();
    return {};
}

// ---- Pictures (top row first) ----

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Rows reversed: the bottom-up layout of the codecs and GL read-back <-> top row first.
std::vector<Color32> Flip(const std::vector<Color32>& pixels, int32_t width, int32_t height) {
    std::vector<Color32> out(pixels.size());
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width, width,
                    out.begin() + static_cast<ptrdiff_t>(height - 1 - y) * width);
    return out;
}

// Straight-alpha pixels over black. Both pictures are opaque where drawing is right
// (the stage and the SVG paint a background); a hole left in either shows as black.
Color32 Opaque(Color32 c) {
    return Color32{static_cast<uint8_t>(c.r * c.a / 255), static_cast<uint8_t>(c.g * c.a / 255),
                   static_cast<uint8_t>(c.b * c.a / 255), 255};
}

double Psnr(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const Color32 p = Opaque(a.pixels[i]);
        const Color32 q = Opaque(b.pixels[i]);
        const double dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / (3.0 * static_cast<double>(a.pixels.size()));
    if (mse == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

void SavePng(const std::filesystem::path& file, const Picture& picture) {
    WriteBytes(file, PngEncoder::Encode(Flip(picture.pixels, picture.width, picture.height), picture.width,
                                        picture.height, false));
}

// |a - b| per channel, times four so that small faults show.
Picture Difference(const Picture& a, const Picture& b) {
    Picture diff{a.width, a.height, std::vector<Color32>(a.pixels.size())};
    const auto channel = [](uint8_t p, uint8_t q) { return static_cast<uint8_t>(std::min(255, 4 * std::abs(p - q))); };
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const Color32 p = Opaque(a.pixels[i]);
        const Color32 q = Opaque(b.pixels[i]);
        diff.pixels[i] = Color32{channel(p.r, q.r), channel(p.g, q.g), channel(p.b, q.b), 255};
    }
    return diff;
}

// ---- The player side ----

class GoldenImage : public GlBlitTest::GlBlitFixture, public ::testing::WithParamInterface<Fixture> {
protected:
    void TearDown() override {
        ClosePlayer();
        GlBlitFixture::TearDown();
    }

    void ClosePlayer() {
        if (!player) return;
        player->Deactivate();
        player->Teardown();
        GcHeap::Instance().RemoveRootCallback(rootCallback);
        shell.player = nullptr;
        player.reset();
        window.reset();
    }

    // The stage after `frame` frames, as the presentation draws it into the window.
    Picture Screenshot(const std::vector<uint8_t>& swf, int32_t frame) {
        player = std::make_unique<SWFPlayer>(nullptr, nullptr, std::vector<std::string>{});
        player->SetShell(&shell);
        shell.player = player.get();
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player->TraceRoots(tracer); });
        player->LoadBytes(std::make_shared<const std::vector<uint8_t>>(swf), "golden.swf");
        Core::SwfRuntime* runtime = player->GetRuntime();
        if (!player->HasMovie() || runtime == nullptr || !player->camera || !player->presentation) {
            ADD_FAILURE() << "the movie did not load into a player with a presentation";
            return {};
        }
        player->ConnectPresentation();
        window = GlBlitTest::MakeTarget(kWidth, kHeight);
        player->camera->targetTexture = window;
        runtime->fixedStep = true;
        for (int32_t update = 0; update < 4 * frame + 4 && runtime->frameCounter < frame; ++update)
            player->Update(1.0f / 24.0f);
        EXPECT_EQ(runtime->frameCounter, frame) << "frames run";
        MovieClip* root = player->GetRootClip();
        if (root != nullptr) {
            EXPECT_EQ(root->currentFrame, frame - 1) << "the root's frame (0-based)";
        }
        player->camera->backgroundColor = kSentinel;
        player->InvalidatePresentation();
        player->camera->Render();
        EXPECT_EQ(GlTest::ReadGlError(), 0u);
        return Picture{kWidth, kHeight, Flip(GlBlitTest::ReadAll(*window), kWidth, kHeight)};
    }

    FixedWindowShell shell{kWidth, kHeight};
    std::unique_ptr<SWFPlayer> player;
    std::shared_ptr<Gfx::RenderTexture> window;
    int32_t rootCallback = 0;
};

TEST_P(GoldenImage, PlayerPictureMatchesTheIndependentlyRasterisedSvg) {
    const std::string rasteriser = FindRasteriser();
    if (rasteriser.empty()) GTEST_SKIP() << "rsvg-convert is not installed";
    const Fixture& golden = GetParam();
    const std::filesystem::path folder = std::filesystem::current_path() / "golden-images";
    std::filesystem::create_directories(folder);
    const std::string stem = (folder / golden.name).string();
    for (const char* stale : {"-player.png", "-diff.png", ".swf"}) std::filesystem::remove(stem + stale);

    const Scene scene = golden.build();
    const std::string svg = scene.Svg(golden.frame);
    {
        std::ofstream out(stem + ".svg", std::ios::binary);
        out << svg;
    }
    const std::string failure = Rasterise(rasteriser, stem + ".svg", stem + "-svg.png");
    ASSERT_EQ(failure, "");
    const std::vector<uint8_t> png = ReadBytes(stem + "-svg.png");
    Picture expected;
    std::vector<Color32> bottomUp;
    ASSERT_TRUE(PngDecoder::Decode(png.data(), static_cast<int32_t>(png.size()), expected.width, expected.height,
                                   bottomUp));
    ASSERT_EQ(expected.width, kWidth);
    ASSERT_EQ(expected.height, kHeight);
    expected.pixels = Flip(bottomUp, kWidth, kHeight);

    const std::vector<uint8_t> swf = scene.Swf();
    const Picture actual = Screenshot(swf, golden.frame);
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());

    const double psnr = Psnr(actual, expected);
    std::printf("golden %-34s PSNR %.2f dB\n", golden.name, psnr);
    std::fflush(stdout);
    EXPECT_GE(psnr, kMinimumPsnr) << golden.name << ": pictures saved as " << stem << "-{player,svg,diff}.png";
    // VORBELIN_GOLDEN_KEEP keeps the pictures of passing scenes too.
    if (psnr < kMinimumPsnr || std::getenv("VORBELIN_GOLDEN_KEEP") != nullptr) {
        SavePng(stem + "-player.png", actual);
        SavePng(stem + "-diff.png", Difference(actual, expected));
        WriteBytes(stem + ".swf", swf);
    } else {
        std::filesystem::remove(stem + ".svg");
        std::filesystem::remove(stem + "-svg.png");
    }
}

// The data: URIs of bitmaps in the SVG; vectors of RFC 4648, section 10.
TEST(GoldenBase64, EncodesTheStandardTestVectorsWithPadding) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [text, encoded] : vectors)
        EXPECT_EQ(Base64(std::vector<uint8_t>(text, text + std::strlen(text))), encoded) << text;
    EXPECT_EQ(Base64({0xFB, 0xFF, 0xBF}), "+/+/");
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenImage, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace

namespace Golden {
// Names the scene in a failure message instead of dumping its bytes.
void PrintTo(const Fixture& golden, std::ostream* out) { *out << golden.name << " at frame " << golden.frame; }
}  // namespace Golden

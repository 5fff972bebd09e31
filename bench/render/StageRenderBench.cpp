// Whole-stage rendering: a writer-made movie of 2,000 vector shapes (solid and gradient
// fills, with and without strokes) on an 800 x 600 stage, loaded in a headless player.
// Every iteration moves, rotates and scales every shape, records the stage through the
// movie's display renderer (RenderStage) into an 800 x 600 target, executes the commands
// and waits for the GPU (glFinish). Needs an OpenGL 3.3 core context; SDL's offscreen
// driver (SDL_VIDEODRIVER=offscreen, the default here) gives llvmpipe. The "fps" counter
// is frames per second of wall time. VORBELIN_BENCH_PICTURE names a file that receives
// the last frame as a PPM picture.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/render/BenchGlContext.h"
#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/RenderTexture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/RenderTargets.h"
#include "player/controller/SWFPlayer.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

constexpr int32_t kStageWidth = 800;
constexpr int32_t kStageHeight = 600;
constexpr int32_t kShapeCount = 2000;
constexpr int32_t kCharacterCount = 16;
constexpr int32_t kRadiusTwips = 240;  // 12 pixels

using TestSwf::Rgba;

// ---- the movie ----

TestSwf::Gradient Stops(Rgba a, Rgba b, Rgba c) {
    return TestSwf::Gradient{.stops = {{0, a}, {128, b}, {255, c}}};
}

// The gradient square (32768 twips a side) fitted over the shape's bounds.
TestSwf::Matrix GradientOver(int32_t radius) {
    return TestSwf::Matrix::Scale(2.0 * radius / 32768.0, 2.0 * radius / 32768.0);
}

// A closed outline of `points` curved petals around the origin; kind picks the paint:
// 0 solid + stroke, 1 linear gradient, 2 radial gradient + stroke, 3 translucent
// solid, 4 focal gradient + thick stroke, 5 stroke only.
std::vector<uint8_t> ShapeBody(uint16_t id, int32_t kind, int32_t points) {
    const int32_t r = kRadiusTwips;
    const Rgba colour{static_cast<uint8_t>(40 + 37 * id), static_cast<uint8_t>(200 - 23 * id),
                      static_cast<uint8_t>(90 + 51 * id), 255};
    std::vector<TestSwf::FillStyle> fills;
    std::vector<TestSwf::LineStyle> lines;
    switch (kind) {
        case 0:
            fills.push_back(TestSwf::FillStyle::Solid(colour));
            lines.push_back(TestSwf::LineStyle{.width = 40, .color = {20, 20, 20, 255}});
            break;
        case 1:
            fills.push_back(TestSwf::FillStyle::GradientFill(0x10, GradientOver(r),
                                                             Stops(colour, {255, 255, 255, 255}, {0, 0, 120, 255})));
            break;
        case 2:
            fills.push_back(TestSwf::FillStyle::GradientFill(0x12, GradientOver(r),
                                                             Stops({255, 250, 200, 255}, colour, {30, 0, 0, 255})));
            lines.push_back(TestSwf::LineStyle{.width = 20, .color = {0, 0, 0, 255}});
            break;
        case 3:
            fills.push_back(TestSwf::FillStyle::Solid({colour.r, colour.g, colour.b, 140}));
            break;
        case 4: {
            TestSwf::Gradient gradient = Stops(colour, {255, 255, 255, 200}, {0, 60, 0, 255});
            gradient.focalPoint = 128;
            fills.push_back(TestSwf::FillStyle::GradientFill(0x13, GradientOver(r), gradient));
            lines.push_back(TestSwf::LineStyle{.width = 80, .color = {250, 120, 0, 255}, .joinStyle = 2});
            break;
        }
        default:
            lines.push_back(TestSwf::LineStyle{.width = 60, .color = colour});
            break;
    }
    // Petal tips on the outer radius, dips between them on 60 % of it.
    std::vector<std::pair<int32_t, int32_t>> ring;
    for (int32_t i = 0; i < 2 * points; ++i) {
        const double angle = std::numbers::pi * i / points;
        const double radius = i % 2 == 0 ? r : 0.6 * r;
        ring.emplace_back(static_cast<int32_t>(std::lround(radius * std::cos(angle))),
                          static_cast<int32_t>(std::lround(radius * std::sin(angle))));
    }
    TestSwf::ShapeWriter w(4);
    w.Header(id, {-r - 80, r + 80, -r - 80, r + 80}, {-r, r, -r, r});
    w.FillStyles(fills);
    w.LineStyles(lines);
    w.BeginRecords(fills.empty() ? 0 : 1, lines.empty() ? 0 : 1);
    TestSwf::StyleChange start;
    start.moveTo = ring[0];
    if (!fills.empty()) start.fill1 = 1;
    if (!lines.empty()) start.line = 1;
    w.Change(start);
    for (size_t i = 0; i < ring.size(); ++i) {
        const auto [x0, y0] = ring[i];
        const auto [x1, y1] = ring[(i + 1) % ring.size()];
        if (i % 2 == 0) {
            w.StraightEdge(x1 - x0, y1 - y0);
        } else {
            // Bulge the dip-to-tip edge outwards.
            const int32_t cx = (x0 + x1) / 2 + (y1 - y0) / 4;
            const int32_t cy = (y0 + y1) / 2 - (x1 - x0) / 4;
            w.CurvedEdge(cx - x0, cy - y0, x1 - cx, y1 - cy);
        }
    }
    w.End();
    return w.Take();
}

std::shared_ptr<const std::vector<uint8_t>> StageMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(kStageWidth, kStageHeight).FrameRate(60);
    TestSwf::TagStream& tags = builder.Tags();
    tags.SetBackgroundColor(250, 250, 245);
    for (int32_t i = 0; i < kCharacterCount; ++i) {
        const auto id = static_cast<uint16_t>(i + 1);
        tags.Add(TestSwf::TagCode::DefineShape4, ShapeBody(id, i % 6, 3 + i % 5));
    }
    for (int32_t i = 0; i < kShapeCount; ++i) {
        tags.PlaceObject2(TestSwf::Place{.depth = static_cast<uint16_t>(i + 1),
                                         .characterId = static_cast<uint16_t>(1 + i % kCharacterCount),
                                         .matrix = TestSwf::Matrix::Translate(0, 0)});
    }
    tags.ShowFrame();
    tags.End();
    return std::make_shared<const std::vector<uint8_t>>(builder.Build());
}

// ---- the scene ----

struct Mover {
    ShapeObject* shape = nullptr;
    float x = 0, y = 0;  // home, pixels
    float orbit = 0, phase = 0, spin = 0, pulse = 0;
};

class StageScene {
public:
    // samples: the stage target's multisampling (the player asks for 4 at high quality).
    bool Open(int32_t samples, std::string& error) {
        player = std::make_unique<SWFPlayer>(nullptr, nullptr, std::vector<std::string>{});
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player->TraceRoots(tracer); });
        player->LoadBytes(StageMovie(), "stage-bench.swf");
        if (!player->HasMovie() || player->GetRenderer() == nullptr || player->GetStage() == nullptr) {
            error = "the generated movie did not load";
            return false;
        }
        player->GetRuntime()->fixedStep = true;
        MovieClip* root = player->GetRootClip();
        for (int32_t i = 0; i < 4 && root != nullptr && static_cast<int32_t>(root->Children().size()) < kShapeCount;
             ++i)
            player->Update(1.0f / 60);
        if (root == nullptr || static_cast<int32_t>(root->Children().size()) != kShapeCount) {
            error = "the root clip does not hold the placed shapes";
            return false;
        }
        // A screen of the stage's size: the player lays out the stage's view, its camera
        // and the presentation's pixel projection for it.
        stage = player->GetStage();
        if (!player->camera || !player->presentation) {
            error = "the player made no camera";
            return false;
        }
        Gfx::OpenGl::Graphics::SetScreenSize(kStageWidth, kStageHeight);
        player->UpdateRenderResolution();
        if (!stage->hasViewport || stage->viewportWidth != kStageWidth || stage->viewportHeight != kStageHeight) {
            error = "the player did not lay the stage out to the screen";
            return false;
        }
        view = player->camera->GetWorldToCameraMatrix();
        projection = player->presentation->projection;

        const int32_t columns = 50;
        const int32_t rows = kShapeCount / columns;
        for (int32_t i = 0; i < kShapeCount; ++i) {
            auto* shape = dynamic_cast<ShapeObject*>(root->Children()[static_cast<size_t>(i)]);
            if (shape == nullptr) {
                error = "a placed object is not a shape";
                return false;
            }
            Mover m;
            m.shape = shape;
            m.x = (static_cast<float>(i % columns) + 0.5f) * kStageWidth / columns;
            m.y = (static_cast<float>(i / columns) + 0.5f) * kStageHeight / rows;
            m.orbit = 6.0f + static_cast<float>(i % 7) * 3.0f;
            m.phase = static_cast<float>(i) * 0.37f;
            m.spin = (i % 2 == 0 ? 1.0f : -1.0f) * (0.5f + static_cast<float>(i % 5) * 0.4f);
            m.pulse = 0.8f + static_cast<float>(i % 3) * 0.35f;
            movers.push_back(m);
        }

        target = std::make_shared<Gfx::RenderTexture>(kStageWidth, kStageHeight, 24);
        if (samples > 1) target->SetAntiAliasing(samples);
        player->GetRenderer()->SetMsaaSamples(samples);
        if (!target->Create()) {
            error = "the 800 x 600 target could not be made";
            return false;
        }
        return true;
    }

    void Close() {
        if (!player) return;
        target.reset();
        player->Deactivate();
        player->Teardown();
        GcHeap::Instance().RemoveRootCallback(rootCallback);
        player.reset();
    }

    // Every shape moves on its orbit, turns and breathes between 0.7 and 1.5 times its size.
    void Animate(float t) {
        for (const Mover& m : movers) {
            const float angle = m.spin * t + m.phase;
            const float scale = 1.1f + 0.4f * std::sin(m.pulse * t + m.phase);
            Matrix2D matrix;
            matrix.a = scale * std::cos(angle);
            matrix.b = scale * std::sin(angle);
            matrix.c = -matrix.b;
            matrix.d = matrix.a;
            matrix.tx = 20.0f * (m.x + m.orbit * std::cos(t + m.phase));
            matrix.ty = 20.0f * (m.y + m.orbit * std::sin(1.3f * t + m.phase));
            m.shape->SetMatrix(matrix);
        }
    }

    void Record(Gfx::CommandBuffer& commands) {
        const Gfx::RenderTargetIdentifier where(target, 0, -1, 0);
        commands.Clear();
        commands.SetRenderTarget(where);
        commands.SetViewport(Gfx::Rect{0, 0, static_cast<float>(kStageWidth), static_cast<float>(kStageHeight)});
        commands.ClearRenderTarget(true, true, Gfx::Color{0, 0, 0, 1}, 1.0f);
        commands.SetViewProjectionMatrices(view, projection);
        player->GetRenderer()->RenderStage(&commands, stage, where, kStageWidth, kStageHeight);
    }

    void Draw(Gfx::CommandBuffer& commands) {
        Record(commands);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        Gfx::OpenGl::glFinish();
    }

    // The target as a binary PPM (top row first), to look at what is being timed.
    void WritePicture(const char* path) {
        std::vector<uint8_t> rgba(static_cast<size_t>(kStageWidth) * kStageHeight * 4);
        if (!target->ReadPixels(0, 0, kStageWidth, kStageHeight, rgba.data())) return;
        std::FILE* file = std::fopen(path, "wb");
        if (file == nullptr) return;
        std::fprintf(file, "P6\n%d %d\n255\n", kStageWidth, kStageHeight);
        for (int32_t y = kStageHeight - 1; y >= 0; --y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                std::fwrite(&rgba[(static_cast<size_t>(y) * kStageWidth + x) * 4], 1, 3, file);
        std::fclose(file);
    }

    std::unique_ptr<SWFPlayer> player;
    int32_t rootCallback = 0;
    Stage* stage = nullptr;
    std::vector<Mover> movers;
    std::shared_ptr<Gfx::RenderTexture> target;
    Matrix4x4 view = Matrix4x4::Identity();
    Matrix4x4 projection = Matrix4x4::Identity();
};

void BM_StageOfAnimatedShapes(benchmark::State& state) {
    std::string error;
    if (!BenchGl::EnsureContext(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    StageScene scene;
    const auto samples = static_cast<int32_t>(state.range(0));
    if (!scene.Open(samples, error)) {
        scene.Close();
        state.SkipWithError(error.c_str());
        return;
    }
    Gfx::CommandBuffer commands("Stage bench");
    // One turn through the scale range first, so that the meshes of every scale bucket
    // are in the cache and the timing shows drawing rather than first-time meshing.
    float t = 0;
    for (int32_t warm = 0; warm < 60; ++warm, t += 0.1f) {
        scene.Animate(t);
        scene.Draw(commands);
    }
    for (auto _ : state) {
        t += 1.0f / 60;
        scene.Animate(t);
        scene.Draw(commands);
    }
    if (const char* picture = std::getenv("VORBELIN_BENCH_PICTURE")) scene.WritePicture(picture);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = scene.player->GetRenderer()->GetDrawCount();
    state.counters["objects"] = scene.player->GetRenderer()->GetObjectCount();
    const unsigned glError = Gfx::OpenGl::glGetError();
    scene.Close();
    if (glError != 0) state.SkipWithError(("GL error " + std::to_string(glError)).c_str());
}
// The renderer's share alone: the same frames recorded, never executed. The warm-up
// executes, so that textures and meshes exist on the device as they would.
void BM_StageRecordingOnly(benchmark::State& state) {
    std::string error;
    if (!BenchGl::EnsureContext(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    StageScene scene;
    if (!scene.Open(1, error)) {
        scene.Close();
        state.SkipWithError(error.c_str());
        return;
    }
    Gfx::CommandBuffer commands("Stage bench");
    float t = 0;
    for (int32_t warm = 0; warm < 60; ++warm, t += 0.1f) {
        scene.Animate(t);
        scene.Draw(commands);
    }
    for (auto _ : state) {
        t += 1.0f / 60;
        scene.Animate(t);
        scene.Record(commands);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["commands"] = static_cast<double>(commands.GetCommandCount());
    commands.Clear();
    scene.Close();
}
BENCHMARK(BM_StageRecordingOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Argument: samples of the stage target.
BENCHMARK(BM_StageOfAnimatedShapes)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

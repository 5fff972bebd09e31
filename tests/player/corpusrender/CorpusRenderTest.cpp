// Every corpus movie plays 300 frames in a headless player whose presentation draws each
// frame through the movie's display renderer into an offscreen window on a real GL
// context. A frame must leave no GL error and throw nothing; the stage must reach the
// window (its opaque background covers the middle); the renderer must have gone over
// every plainly visible child of the stage; and a frame whose display list plainly shows
// a vector shape must have recorded a draw of a shape mesh. What "plainly" means is
// decided here from the display list alone, leaving out everything whose drawing may
// legitimately come to nothing (masks, layers, scroll rectangles, transparent subtrees,
// morphs). After the frames, the root clip is drawn into a bitmap-sized target through
// the renderer's drawing into a target, under the same rules.
//
// The first drawn frame of every movie is saved as a PNG in the build tree (the folder
// is named in every failure). Each movie has a wall-clock allowance: past it between
// frames, the movie fails and the next one starts; a frame that never returns ends the
// program with the movie's name. Leaks are left to the leak checker at exit.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "display/button/ButtonObject.h"
#include "display/codecs/PngEncoder.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/Mesh.h"
#include "gfx/gl/DrawCalls.h"  // GL::Clear, used by the blit fixture
#include "player/controller/SWFPlayer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "render/renderer/SwfRenderers.h"
#include "swf/shape/SwfShapeData.h"
#include "tests/support/player/FixedWindowShell.h"
#include "tests/gfx/glblit/BlitFixture.h"
#include "tests/support/corpus/Corpus.h"

namespace {

constexpr int32_t kFramesToDraw = 300;
// Small: llvmpipe fills every sample of the multisampled stage target on the CPU, and
// the whole corpus has to stay well within three minutes in a sanitizer build on two cores.
constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 120;
// The bitmap the root clip is drawn into after the frames (as BitmapData.draw would).
constexpr int32_t kBitmapWidth = 160;
constexpr int32_t kBitmapHeight = 120;
// The clear colour of the window and the stage target: no movie background is this
// colour, so where it shows, nothing was drawn.
const Gfx::Color kSentinel{3 / 255.0f, 251 / 255.0f, 7 / 255.0f, 1.0f};
// The renderer's own unit quad (backgrounds, stencil areas, layer composites).
constexpr const char* kUnitQuadName = "VorbelinQuad";
// Per movie, far above what any corpus movie needs in a sanitizer build. Past the soft
// limit between frames the movie fails; past the hard one inside a frame, the program ends.
constexpr auto kMovieSoftLimit = std::chrono::seconds(60);
constexpr auto kMovieHardLimit = std::chrono::seconds(90);

const std::filesystem::path kFrameFolder{VORBELIN_CORPUS_FRAME_FOLDER};

// Ends the program, naming the movie, when a movie is still running at its hard limit:
// a frame that never returns would otherwise stall the run until the test's timeout,
// which names nothing.
class MovieWatchdog {
public:
    MovieWatchdog() : thread_([this] { Watch(); }) {}
    ~MovieWatchdog() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Start(std::string movie) {
        {
            std::lock_guard lock(mutex_);
            movie_ = std::move(movie);
            deadline_ = std::chrono::steady_clock::now() + kMovieHardLimit;
            armed_ = true;
        }
        changed_.notify_all();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    void Watch() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                changed_.wait(lock);
                continue;
            }
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ && !quit_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "FAILED: %s did not finish its frames within %lld s; stopping the run.\n",
                             movie_.c_str(), static_cast<long long>(kMovieHardLimit.count()));
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string movie_;
    std::chrono::steady_clock::time_point deadline_{};
    bool armed_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// The corpus-relative path as one file name: "a/b/c.swf" -> "a-b-c.png".
std::filesystem::path FramePicturePath(const std::filesystem::path& movie) {
    std::string name = std::filesystem::relative(movie, TestCorpus::Root()).replace_extension(".png").generic_string();
    std::replace(name.begin(), name.end(), '/', '-');
    return kFrameFolder / name;
}

// The window's pixels as a PNG (an empty string when that worked, else why not).
std::string SavePicture(Gfx::RenderTexture& window, const std::filesystem::path& path) {
    std::vector<Color32> pixels(static_cast<size_t>(window.GetWidth()) * static_cast<size_t>(window.GetHeight()));
    if (!window.ReadPixels(0, 0, window.GetWidth(), window.GetHeight(), reinterpret_cast<uint8_t*>(pixels.data())))
        return "the window could not be read";
    // Read back bottom row first, which is the order the encoder takes.
    const std::vector<uint8_t> png = PngEncoder::Encode(pixels, window.GetWidth(), window.GetHeight(), false);
    if (png.empty()) return "the encoder returned nothing";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    return out ? std::string{} : "writing " + path.string() + " failed";
}

// The alpha part of a concatenated colour transform.
struct Alpha {
    float multiplier = 1.0f;
    float offset = 0.0f;

    Alpha Then(const ColorTransform& own) const {
        return {multiplier * own.alphaMultiplier, multiplier * own.alphaOffset + offset};
    }
    bool Culled() const { return multiplier <= 0.001f && offset <= 0.001f; }
};

// An object whose drawing can come to nothing for reasons of its own (a mask, an
// offscreen layer planned only where it is visible, a clip) is not counted on.
bool DrawsDirectly(DisplayObject& object) {
    return object.IsVisible() && !object.IsUsedAsMask() && object.GetMask() == nullptr && !object.IsClipLayer() &&
           object.hasScrollRect == 0 && object.cacheAsBitmap == 0 && object.filters.empty() && object.blendMode < 2;
}

// A placed (not morphing) shape with at least one styled edge and an area to show.
bool HasDrawableGeometry(const ShapeObject& shape) {
    if (!shape.shapeData || shape.morphCharacter) return false;
    const SwfShapeData& data = *shape.shapeData;
    if (data.pendingDecode) return false;
    int32_t filledEdges = 0;
    bool stroked = false;
    for (const SwfShapeEdge& edge : data.edges) {
        if (edge.fillStyle0 >= 0 || edge.fillStyle1 >= 0) ++filledEdges;
        if (edge.lineStyle >= 0 && static_cast<size_t>(edge.lineStyle) < data.lineStyles.size()) stroked = true;
    }
    const SwfRect bounds = data.ComputeEdgeBounds();
    const bool hasArea = bounds.xMax > bounds.xMin && bounds.yMax > bounds.yMin;
    return hasArea && (filledEdges >= 3 || stroked);
}

// Whether the stage walk is bound to reach a shape with a mesh to draw below `object`.
bool ShowsShape(DisplayObject* object, Alpha parent, int32_t level = 0) {
    if (object == nullptr || level > 64 || !DrawsDirectly(*object)) return false;
    const Alpha alpha = parent.Then(object->GetColorTransform());
    if (alpha.Culled()) return false;
    if (auto* shape = dynamic_cast<ShapeObject*>(object)) return HasDrawableGeometry(*shape);
    if (ButtonObject* button = object->AsButton()) {
        const int32_t state = button->currentState;
        if (state < 0 || state >= ButtonObject::StateSlotCount) return false;
        return ShowsShape(button->states[state], alpha, level + 1);
    }
    if (DisplayObjectContainer* container = object->AsContainer()) {
        for (DisplayObject* child : container->Children())
            if (ShowsShape(child, alpha, level + 1)) return true;
    }
    return false;
}

// Stage children the per-object step must go over at least once each: visible, neither
// a script mask nor script-masked (those may be settled without reaching it).
int32_t PlainVisibleChildren(Stage& stage) {
    int32_t count = 0;
    for (DisplayObject* child : stage.Children())
        if (child != nullptr && child->IsVisible() && !child->IsUsedAsMask() && child->GetMask() == nullptr) ++count;
    return count;
}

// Draws of meshes other than the renderer's unit quad: shape, glyph and morph meshes.
int32_t ShapeMeshDraws(const Gfx::CommandBuffer& buffer) {
    int32_t draws = 0;
    for (size_t i = 0; i < buffer.GetCommandCount(); ++i) {
        const auto* draw = dynamic_cast<const Gfx::DrawMeshCommand*>(buffer.GetCommand(i));
        if (draw != nullptr && draw->mesh && draw->mesh->name != kUnitQuadName) ++draws;
    }
    return draws;
}

bool ShowsSentinel(Gfx::RenderTexture& window, int32_t x, int32_t y) {
    uint8_t pixel[4] = {};
    EXPECT_TRUE(window.ReadPixels(x, y, 1, 1, pixel));
    const auto near = [](uint8_t got, float want) { return std::abs(int(got) - int(want * 255.0f + 0.5f)) <= 2; };
    return near(pixel[0], kSentinel.r) && near(pixel[1], kSentinel.g) && near(pixel[2], kSentinel.b);
}

// Rendering issues first recorded after the first `known` lines: while the stage is
// drawn, what the renderer and the objects it draws report (printed with the tally; the
// diagnostics do not tell a renderer fault from a movie's unsupported content, such as a
// video codec without a decoder).
std::vector<std::string> RenderingIssuesSince(const SwfDiagnostics* diagnostics, size_t known) {
    std::vector<std::string> issues;
    if (diagnostics == nullptr) return issues;
    const std::vector<std::string>& lines = diagnostics->IssueLines();
    for (size_t i = known; i < lines.size(); ++i)
        if (lines[i].rfind("Rendering: ", 0) == 0) issues.push_back(lines[i]);
    return issues;
}

// What one movie's frames showed.
struct MovieTally {
    int32_t framesRun = 0;
    int32_t framesDrawn = 0;
    int32_t framesShowingShapes = 0;
    int32_t draws = 0;
    int32_t objects = 0;
    int32_t shapeMeshDraws = 0;
    // Frames that broke a rule; each rule is reported at its first frame only.
    int32_t framesMissingObjects = 0;
    int32_t framesMissingShapes = 0;
    int32_t framesMissingStage = 0;
    std::string drawIssues;
};

class CorpusRender : public GlBlitTest::GlBlitFixture {
protected:
    void TearDown() override {
        ClosePlayer();
        GlBlitFixture::TearDown();
    }

    void OpenPlayer(const std::filesystem::path& path) {
        player = std::make_unique<SWFPlayer>(nullptr, nullptr, std::vector<std::string>{});
        player->SetShell(&shell);
        shell.player = player.get();
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player->TraceRoots(tracer); });
        player->LoadBytes(std::make_shared<const std::vector<uint8_t>>(TestCorpus::ReadFile(path)),
                          path.filename().string());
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

    // One movie: 300 frames, each drawn through the presentation into the window; the
    // first drawn one is saved as `picture`.
    MovieTally PlayAndDraw(const std::filesystem::path& picture) {
        MovieTally tally;
        Core::SwfRuntime* runtime = player->GetRuntime();
        EXPECT_TRUE(player->HasMovie());
        if (runtime == nullptr || !player->HasMovie()) return tally;

        Rendering::ISwfVmRenderer* renderer = player->GetRenderer();
        EXPECT_NE(renderer, nullptr);
        if (renderer == nullptr || !player->camera || !player->presentation) {
            ADD_FAILURE() << "the load left no renderer, camera or presentation";
            return tally;
        }
        if (player->IsAvm2Movie())
            EXPECT_NE(dynamic_cast<Rendering::Avm2SwfRenderer*>(renderer), nullptr);
        else
            EXPECT_NE(dynamic_cast<Rendering::Avm1SwfRenderer*>(renderer), nullptr);

        player->ConnectPresentation();
        window = GlBlitTest::MakeTarget(kWindowWidth, kWindowHeight);
        player->camera->targetTexture = window;
        runtime->fixedStep = true;
        const float rate = player->GetFrameRate() > 0 ? player->GetFrameRate() : 24.0f;
        const auto start = std::chrono::steady_clock::now();

        for (int32_t update = 0; update < 2 * kFramesToDraw && tally.framesRun < kFramesToDraw; ++update) {
            if (std::chrono::steady_clock::now() - start > kMovieSoftLimit) {
                ADD_FAILURE() << "still running after " << kMovieSoftLimit.count() << " s, at frame "
                              << tally.framesRun;
                return tally;
            }
            const int64_t framesBefore = runtime->frameCounter;
            const uint64_t drawsBefore = player->stageDrawCount;
            try {
                player->Update(1.0f / rate);
                if (player->GetRuntime() != runtime) {
                    ADD_FAILURE() << "the runtime went away during frame " << tally.framesRun + 1;
                    return tally;
                }
                tally.framesRun += static_cast<int32_t>(runtime->frameCounter - framesBefore);
                Stage* stage = player->GetStage();
                const bool showsShape = stage != nullptr && ShowsShape(stage, Alpha{});
                const int32_t plainChildren = stage != nullptr ? PlainVisibleChildren(*stage) : 0;
                const SwfDiagnostics* diagnostics = player->diagnostics.get();
                const size_t issuesBefore = diagnostics != nullptr ? diagnostics->IssueLines().size() : 0;
                const bool opaqueBackground = stage != nullptr && stage->color.a == 255;
                player->camera->backgroundColor = kSentinel;
                player->InvalidatePresentation();
                player->camera->Render();
                for (const std::string& issue : RenderingIssuesSince(diagnostics, issuesBefore))
                    tally.drawIssues += "\n  while drawing: " + issue;
                const unsigned glError = GlTest::ReadGlError();
                if (glError != 0) {
                    ADD_FAILURE() << "GL error 0x" << std::hex << glError << std::dec << " after frame "
                                  << tally.framesRun;
                    return tally;
                }
                if (player->stageDrawCount == drawsBefore) continue;  // the picture was kept
                if (++tally.framesDrawn == 1) {
                    const std::string failure = SavePicture(*window, picture);
                    EXPECT_EQ(failure, "") << "saving the first drawn frame";
                }
                const int32_t objects = renderer->GetObjectCount();
                const int32_t meshDraws = ShapeMeshDraws(*player->presentation->commandBuffer);
                tally.draws += renderer->GetDrawCount();
                tally.objects += objects;
                tally.shapeMeshDraws += meshDraws;
                // The stage area, filled with the opaque stage background, covers the
                // middle of the window whatever the scale mode.
                if (opaqueBackground && ShowsSentinel(*window, kWindowWidth / 2, kWindowHeight / 2) &&
                    tally.framesMissingStage++ == 0)
                    ADD_FAILURE() << "frame " << tally.framesRun
                                  << ": the middle of the window shows the clear colour, not the stage";
                if (objects < plainChildren && tally.framesMissingObjects++ == 0)
                    ADD_FAILURE() << "frame " << tally.framesRun << ": the renderer went over " << objects
                                  << " objects, but the stage has " << plainChildren << " plainly visible children";
                if (showsShape) {
                    ++tally.framesShowingShapes;
                    if (meshDraws == 0 && tally.framesMissingShapes++ == 0)
                        ADD_FAILURE() << "frame " << tally.framesRun << " shows a shape but recorded no mesh draw ("
                                      << renderer->GetDrawCount() << " draws in all)";
                }
            } catch (const Exception& error) {
                ADD_FAILURE() << error.TypeName() << " during frame " << tally.framesRun + 1 << ": " << error.what();
                return tally;
            } catch (const std::exception& error) {
                ADD_FAILURE() << "exception during frame " << tally.framesRun + 1 << ": " << error.what();
                return tally;
            }
        }
        EXPECT_EQ(tally.framesRun, kFramesToDraw);
        EXPECT_EQ(tally.framesMissingObjects, 0);
        EXPECT_EQ(tally.framesMissingShapes, 0);
        EXPECT_EQ(tally.framesMissingStage, 0);
        return tally;
    }

    // The root clip and its subtree into a bitmap-sized target, the movie fitted to its
    // width. The root is drawn even when hidden; its own transform is not applied.
    void DrawRootIntoBitmap() {
        MovieClip* root = player ? player->GetRootClip() : nullptr;
        Stage* stage = player ? player->GetStage() : nullptr;
        Rendering::ISwfVmRenderer* renderer = player ? player->GetRenderer() : nullptr;
        if (root == nullptr || stage == nullptr || renderer == nullptr) return;
        const std::shared_ptr<Gfx::RenderTexture> bitmap = GlBlitTest::MakeTarget(kBitmapWidth, kBitmapHeight, 1, 24);
        const Gfx::RenderTargetIdentifier where(bitmap, 0, -1, 0);
        Gfx::CommandBuffer commands("root into a bitmap");
        commands.SetRenderTarget(where);
        commands.SetViewport(Gfx::Rect{0, 0, static_cast<float>(kBitmapWidth), static_cast<float>(kBitmapHeight)});
        commands.ClearRenderTarget(true, true, Gfx::Color{0, 0, 0, 0}, 1.0f);
        commands.SetViewProjectionMatrices(Matrix4x4::Identity(),
                                           Matrix4x4::Ortho(0, kBitmapWidth, kBitmapHeight, 0, -1, 1));
        const double movieWidth = std::max(1.0, (double(stage->frameRect.xMax) - stage->frameRect.xMin) / 20.0);
        const auto scale = static_cast<float>(kBitmapWidth / movieWidth);
        try {
            renderer->RenderToTarget(&commands, root, Matrix4x4::Scale(scale, scale, 1), ColorTransform{}, where,
                                     kBitmapWidth, kBitmapHeight);
            Gfx::Graphics::ExecuteCommandBuffer(commands);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "drawing the root into a bitmap threw: " << error.what();
            return;
        }
        EXPECT_EQ(GlTest::ReadGlError(), 0u) << "after drawing the root into a bitmap";
        EXPECT_GE(renderer->GetObjectCount(), 1) << "the root was not drawn into the bitmap";
        bool showsShape = false;
        if (!root->IsUsedAsMask() && root->GetMask() == nullptr) {
            for (DisplayObject* child : root->Children()) showsShape = showsShape || ShowsShape(child, Alpha{});
        }
        if (showsShape) {
            EXPECT_GT(ShapeMeshDraws(commands), 0) << "the root shows a shape the bitmap did not get";
        }
    }

    FixedWindowShell shell{kWindowWidth, kWindowHeight};
    std::unique_ptr<SWFPlayer> player;
    std::shared_ptr<Gfx::RenderTexture> window;
    int32_t rootCallback = 0;
};

TEST_F(CorpusRender, EveryMovieDrawsThreeHundredStageFramesAndThenItsRootIntoABitmapWithoutErrors) {
    const std::vector<std::filesystem::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "The movie corpus (../shared/corpus) is absent.";

    // Pictures of an earlier run, possibly of movies since removed, go first.
    std::error_code error;
    std::filesystem::create_directories(kFrameFolder, error);
    ASSERT_FALSE(error) << "cannot make " << kFrameFolder << ": " << error.message();
    for (const auto& entry : std::filesystem::directory_iterator(kFrameFolder, error)) {
        std::error_code ignored;  // a picture that stays is overwritten or merely stale
        if (entry.path().extension() == ".png") std::filesystem::remove(entry.path(), ignored);
    }

    MovieWatchdog watchdog;
    int32_t moviesShowingShapes = 0;
    for (const std::filesystem::path& path : movies) {
        const std::filesystem::path picture = FramePicturePath(path);
        SCOPED_TRACE(path.filename().string() + " (its first frame: " + picture.string() + ")");
        watchdog.Start(path.string());
        OpenPlayer(path);
        const MovieTally tally = PlayAndDraw(picture);
        if (tally.framesRun == kFramesToDraw) DrawRootIntoBitmap();
        ClosePlayer();
        watchdog.Stop();
        if (tally.framesShowingShapes > 0) ++moviesShowingShapes;
        std::printf("%s: %d frames run, %d drawn (%d showing shapes); %d draws, %d objects, %d shape-mesh draws%s\n",
                    path.filename().string().c_str(), tally.framesRun, tally.framesDrawn, tally.framesShowingShapes,
                    tally.draws, tally.objects, tally.shapeMeshDraws, tally.drawIssues.c_str());
    }
    // Otherwise the shape rule above was never put to the test.
    EXPECT_GT(moviesShowingShapes, 0);
}

}  // namespace

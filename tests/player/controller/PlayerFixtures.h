#pragma once
// A player around writer-made movies, with a shell that records what the player asks of
// the areas it stands for, so the order of the player's steps can be read back.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gc/GcHeap.h"
#include "host/Host.h"
#include "player/controller/SWFPlayer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace PlayerTest {

// A renderer that records nothing; fakes override what their test watches.
class NullRenderer : public Rendering::ISwfVmRenderer {
public:
    void Dispose() override {}
    int32_t GetDrawCount() const override { return 0; }
    int32_t GetObjectCount() const override { return 0; }
    int32_t GetMsaaSamples() const override { return 1; }
    int32_t SetMsaaSamples(int32_t requested) override { return requested; }
    bool GetAdvancedText() const override { return false; }
    void SetAdvancedText(bool) override {}
    float SetSupersampleScale(float scale) override { return scale; }
    void RenderStage(Gfx::CommandBuffer*, Stage*, const Gfx::RenderTargetIdentifier&, int32_t, int32_t) override {}
    void RenderToTarget(Gfx::CommandBuffer*, DisplayObject*, const Matrix4x4&, const ColorTransform&,
                        const Gfx::RenderTargetIdentifier&, int32_t, int32_t) override {}
    bool ReferencesSurface(DisplayObject*, SwfBitmapSurface*) override { return false; }
    bool QueryBounds(DisplayObject*, const Matrix4x4&, Rendering::FilterRect&) override { return false; }
};

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// A red square and a two-frame timeline; 550x400 pixels at 24 frames per second.
inline Bytes MovieBytes(int32_t width = 550, int32_t height = 400, uint8_t tail = 0) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(width, height).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.SetBackgroundColor(10, 20, 30);
    tags.DefineShape(1, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1, .name = "square"});
    tags.ShowFrame();
    tags.FrameLabel(tail ? "b" : "a");
    tags.ShowFrame();
    tags.End();
    return std::make_shared<const std::vector<uint8_t>>(builder.Build());
}

// An AS3 movie without code: FileAttributes says ActionScript 3, one empty frame.
inline Bytes As3MovieBytes() {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(320, 240).FrameRate(30);
    TestSwf::TagStream& tags = builder.Tags();
    tags.FileAttributes(TestSwf::FileAttributeFlags::ActionScript3);
    tags.ShowFrame();
    tags.End();
    return std::make_shared<const std::vector<uint8_t>>(builder.Build());
}

inline Bytes BytesOf(std::vector<uint8_t> bytes) { return std::make_shared<const std::vector<uint8_t>>(std::move(bytes)); }

// Logs each call it hears of by name; window answers come from its fields.
class RecordingShell : public SwfPlayerShell {
public:
    std::vector<std::string> calls;
    std::optional<std::pair<int32_t, int32_t>> windowedSize;
    std::pair<int32_t, int32_t> windowSize{800, 600};
    bool focus = true;
    bool debugOverlayOpen = false;
    bool settingsPanelOpen = false;
    bool stageDrawn = true;
    bool replaying = false;
    int64_t privateBytes = -1;

    void Note(std::string call) { calls.push_back(std::move(call)); }
    bool Heard(const std::string& call) const {
        for (const std::string& each : calls)
            if (each == call) return true;
        return false;
    }
    // Index of the first call of that name; -1 when never heard.
    int IndexOf(const std::string& call) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return static_cast<int>(i);
        return -1;
    }

    bool GetWindowedSize(int32_t& width, int32_t& height) override {
        if (!windowedSize) return false;
        width = windowedSize->first;
        height = windowedSize->second;
        return true;
    }
    void ResizeWindow(int32_t width, int32_t height, int32_t mode) override {
        Note("ResizeWindow " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(mode));
    }
    void SetWindowAspect(int32_t width, int32_t height, int32_t mode) override {
        Note("SetWindowAspect " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(mode));
    }
    bool GetWindowSize(int32_t& width, int32_t& height) override {
        width = windowSize.first;
        height = windowSize.second;
        return true;
    }
    bool HasApplicationFocus() override { return focus; }
    void SetCameraEnabled(bool enabled) override { Note(enabled ? "CameraOn" : "CameraOff"); }
    void SetCameraClearColor(float r, float g, float b, float a) override {
        Note("ClearColor " + std::to_string(int(r * 255 + 0.5f)) + "," + std::to_string(int(g * 255 + 0.5f)) + "," +
             std::to_string(int(b * 255 + 0.5f)) + "," + std::to_string(int(a * 255 + 0.5f)));
    }
    void MarkPresentationDirty() override { Note("PresentationDirty"); }
    void ReleasePresentationTargets() override { Note("ReleasePresentationTargets"); }
    bool StageDrawnSinceLoad() override { return stageDrawn; }
    void HideLibrary() override { Note("HideLibrary"); }
    void OnGameClosed() override { Note("GameClosed"); }
    void StartSessionRecord(const std::vector<uint8_t>&, const std::string& name,
                            const std::optional<std::string>&) override {
        Note("StartSessionRecord " + name);
    }
    void FinishSessionRecord() override { Note("FinishSessionRecord"); }
    bool IsReplayRunning() override { return replaying; }
    void RunReplayStep() override { Note("RunReplayStep"); }
    void WaitForPendingWrites() override { Note("WaitForPendingWrites"); }
    void SetCrashGameText(const std::string& text) override { Note("CrashGameText " + text); }
    void ResetTools() override { Note("ResetTools"); }
    void DestroyTouchControls() override { Note("DestroyTouchControls"); }
    void DetachSettings(Core::SwfRuntime&) override { Note("DetachSettings"); }
    void AttachSettings(Core::SwfRuntime&) override { Note("AttachSettings"); }
    void HandleDroppedFile() override { Note("HandleDroppedFile"); }
    void BeginPerformanceFrame(float, const std::string& saveId) override { Note("BeginPerformanceFrame " + saveId); }
    void PurgeDrawTargets() override { Note("PurgeDrawTargets"); }
    void RunKeyboardShortcuts(Core::SwfRuntime&) override { Note("RunKeyboardShortcuts"); }
    bool IsDebugOverlayOpen() override { return debugOverlayOpen; }
    bool IsSettingsPanelOpen() override { return settingsPanelOpen; }
    void UpdateRenderResolution() override { Note("UpdateRenderResolution"); }
    void TimelineBarStep() override { Note("TimelineBarStep"); }
    void UpdateTouchControls() override { Note("UpdateTouchControls"); }
    void CaptureBeforeUpdate() override { Note("CaptureBeforeUpdate"); }
    void CaptureAfterUpdate() override { Note("CaptureAfterUpdate"); }
    void AddPerformanceUpdate(double, int32_t frames) override { Note("AddPerformanceUpdate " + std::to_string(frames)); }
    void RunGamepadRumble(bool framesRan) override { Note(framesRan ? "Rumble frames" : "Rumble idle"); }
    void ReloadRootMovie() override { Note("ReloadRootMovie"); }
    int64_t PrivateBytes() override { return privateBytes; }
};

// A host whose clock the test sets.
class ClockHost : public Platform::Host {
public:
    double now = 100.0;
    std::string GetStorageFolder() override { return std::string(); }
    void RequestQuit() override {}
    int GetStoreKind() override { return 0; }
    double GetTime() override { return now; }
};

// A player with a recording shell whose runtime the heap sees as a root.
class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() : player(nullptr, nullptr, {}) {
        player.SetShell(&shell);
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player.TraceRoots(tracer); });
    }
    ~PlayerFixture() override {
        player.Deactivate();
        player.Teardown();
        GcHeap::Instance().RemoveRootCallback(rootCallback);
    }

    static uint64_t CollectAll() {
        GcHeap& heap = GcHeap::Instance();
        uint64_t freed = heap.Collect(false);
        while (uint64_t more = heap.Collect(false)) freed += more;
        return freed;
    }

    RecordingShell shell;
    SWFPlayer player;
    int32_t rootCallback = 0;
};

}  // namespace PlayerTest

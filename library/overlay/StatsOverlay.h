#pragma once
// The statistics overlay: a small box in a corner over the running game showing the
// frame rate, how busy the processor is and how busy the graphics processor is,
// measured over half-second windows. One overlay at a time; its owner (the library
// controller, or the application when a game runs without one) calls, each frame:
//   overlay.inputs = ...;            // the process-wide values below
//   overlay.Update(player or null);  // Measure
//   overlay.Draw(allowed);           // after the game was drawn
// and on F3: CycleMode() then SaveSettings(). Shutdown() before destruction.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "devtools/OverlayGui.h"

class SWFPlayer;

namespace Gfx {
class Texture2D;
}

// Values of the process the overlay reads each frame. Some live with the
// application (which this library does not link), so the owner fills them in before
// Update and Draw; FromProcess fills the ones the graphics layer and base publish.
struct StatsOverlayInputs {
    double appTimeSeconds = 0;        // application time
    int64_t appFrames = 0;            // application frames so far
    double busySeconds = 0;           // accumulated frame work time (FrameZoneTimes::totalWorkSeconds)
    int64_t movieFrames = 0;          // frames the movie runtime has run (MovieFramesRun)
    int64_t presentedFrames = 0;      // pictures the player presented, interpolated ones included; 0 when it does not count them
    int32_t screenHeight = 0;         // pixels (ScreenMetrics::height)
    float dpi = 0;                    // display scale x 96; 0 before the first frame (ScreenMetrics::dpi)
    bool bootFilmFinished = true;     // the boot film has finished, or there is none
    bool debugOverlayWantsGpuTiming = false;

    // appTimeSeconds and appFrames from the frame clock, movieFrames from the process
    // counter; the rest keep their defaults.
    static StatsOverlayInputs FromProcess();
};

// The graphics layer's GPU timing switch and its accumulated time; replaceable so
// that measuring can be driven without a GPU.
struct StatsOverlayGpuTiming {
    void (*setTimingEnabled)(bool enabled) = nullptr;
    double (*takeMilliseconds)() = nullptr;  // GPU milliseconds since the previous take

    static StatsOverlayGpuTiming FromGraphics();
};

class StatsOverlay {
public:
    static constexpr const char* EnabledKey = "Vorbelin.StatsOverlay.Enabled";
    static constexpr const char* SizeKey = "Vorbelin.StatsOverlay.Size";
    static constexpr const char* PositionKey = "Vorbelin.StatsOverlay.Position";
    static constexpr const char* FramerateKey = "Vorbelin.StatsOverlay.Framerate";
    static constexpr const char* CpuKey = "Vorbelin.StatsOverlay.Cpu";
    static constexpr const char* GpuKey = "Vorbelin.StatsOverlay.Gpu";
    static constexpr double WindowSeconds = 0.5;
    static constexpr float BoxDepth = -950.0f;

    // The six stored settings, with the defaults and clamps applied.
    struct Settings {
        bool enabled = false;
        int32_t size = 1;
        int32_t position = 0;
        bool showFramerate = true;
        bool showCpu = true;
        bool showGpu = true;
    };

    // What Draw lays out, kept for inspection.
    struct Layout {
        float scale = 1;
        int32_t fontSize = 0;
        int32_t padding = 0;
        int32_t margin = 0;
        float rowHeight = 0;
        float boxX = 0;
        float boxY = 0;
        float boxWidth = 0;
        float boxHeight = 0;
        int32_t rows = 0;
    };

    StatsOverlay();
    ~StatsOverlay();
    StatsOverlay(const StatsOverlay&) = delete;
    StatsOverlay& operator=(const StatsOverlay&) = delete;

    // Reads the settings from the store; the owner copies them in (ApplySettings).
    static Settings LoadSettings();
    void ApplySettings(const Settings& settings);
    // Reads and applies in one step.
    void LoadAndApplySettings() { ApplySettings(LoadSettings()); }
    // Stores the six settings (booleans as 0 or 1) and saves the store.
    void SaveSettings() const;

    static const char* SizeName(int32_t size) noexcept;
    static const char* PositionName(int32_t position) noexcept;

    // F3: off -> frame rate -> frame rate and CPU -> all three -> off.
    void Cycle();
    void CycleMode() { Cycle(); }

    // Once per frame; player may be null (no movie).
    void Measure(SWFPlayer* player);
    void Update(SWFPlayer* player) { Measure(player); }

    // Once per frame after the game was drawn; records into the overlay's own
    // immediate-mode context (rendered by OverlayGui::RenderAll).
    void Draw(bool allowed);

    void Shutdown();

    // Colour of a load percentage: green at 50 % and below, yellow at 70 %, red from 90 %.
    static OverlayColor ColorByLoad(double percent) noexcept;
    // Scale and font size for a display dpi (0 = unknown) and screen height.
    static float ComputeScale(float dpi, int32_t screenHeight) noexcept;
    static int32_t ComputeFontSize(float scale, int32_t size) noexcept;

    const Layout& LastLayout() const noexcept { return lastLayout_; }
    // The drawing context; valid until Shutdown.
    const OverlayGui& Gui() const noexcept { return *gui; }

    // Fields (public: the owner and the library's settings page use them).
    bool enabled = false;
    int32_t size = 1;
    int32_t position = 0;
    bool showFramerate = true;
    bool showCpu = true;
    bool showGpu = true;
    float topOffset = 0;
    std::unique_ptr<OverlayGui> gui;
    std::shared_ptr<Gfx::Texture2D> backgroundTexture;
    OverlayGuiStyle labelStyle;
    bool labelStyleBuilt = false;
    int32_t fontSize = 0;
    double windowStart = -1;
    SWFPlayer* windowPlayer = nullptr;
    int64_t movieFramesAtStart = 0;
    int64_t appFramesAtStart = 0;
    int64_t presentedFramesAtStart = 0;
    double busySecondsAtStart = 0;
    double gpuMillisecondsInWindow = 0;
    double movieFps = 0;
    double appFps = 0;
    double cpuPercent = 0;
    double gpuPercent = -1;

    // Filled by the owner each frame before Update and Draw.
    StatsOverlayInputs inputs;
    StatsOverlayGpuTiming gpuTiming;

private:
    void StartWindow(SWFPlayer* player);

    Layout lastLayout_;
};

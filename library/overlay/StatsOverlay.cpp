// The statistics overlay: settings, the F3 cycle, half-second measuring windows and
// the box in the corner.

#include "library/overlay/StatsOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/core/ProcessCounters.h"
#include "base/prefs/PlayerPrefs.h"
#include "gfx/FrameClock.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlGraphics.h"

namespace {

constexpr OverlayColor LabelColor{1.0f, 0.86f, 0.1f, 1.0f};
constexpr OverlayColor NotAvailableColor{0.75f, 0.75f, 0.75f, 1.0f};
constexpr OverlayColor BoxTint{0.0f, 0.0f, 0.0f, 0.55f};
constexpr const char* RowHeightSample = "FRAMERATE: 0 (0)";

// A percentage as whole text; values far outside any real load are held to a range
// an int can take.
int RoundedPercent(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, -1.0e9, 1.0e9)));
}

std::string PercentText(int percent)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d%%", percent);
    return text;
}

}  // namespace

StatsOverlayInputs StatsOverlayInputs::FromProcess()
{
    StatsOverlayInputs inputs;
    const Gfx::FrameClock& clock = Gfx::FrameClock::Get();
    inputs.appTimeSeconds = clock.realtimeSinceStart;
    inputs.appFrames = clock.frameCount;
    inputs.movieFrames = static_cast<int64_t>(MovieFramesRun.load(std::memory_order_relaxed));
    return inputs;
}

StatsOverlayGpuTiming StatsOverlayGpuTiming::FromGraphics()
{
    StatsOverlayGpuTiming timing;
    timing.setTimingEnabled = &Gfx::OpenGl::Graphics::SetGpuTimingEnabled;
    timing.takeMilliseconds = &Gfx::OpenGl::Graphics::TakeGpuMilliseconds;
    return timing;
}

StatsOverlay::StatsOverlay() : gui(std::make_unique<OverlayGui>()), gpuTiming(StatsOverlayGpuTiming::FromGraphics()) {}

StatsOverlay::~StatsOverlay() = default;

StatsOverlay::Settings StatsOverlay::LoadSettings()
{
    Settings settings;
    settings.enabled = PlayerPrefs::GetInt(EnabledKey, 0) != 0;
    settings.size = std::clamp(PlayerPrefs::GetInt(SizeKey, 1), 0, 2);
    settings.position = PlayerPrefs::GetInt(PositionKey, 0) == 1 ? 1 : 0;
    settings.showFramerate = PlayerPrefs::GetInt(FramerateKey, 1) != 0;
    settings.showCpu = PlayerPrefs::GetInt(CpuKey, 1) != 0;
    settings.showGpu = PlayerPrefs::GetInt(GpuKey, 1) != 0;
    return settings;
}

void StatsOverlay::ApplySettings(const Settings& settings)
{
    enabled = settings.enabled;
    size = settings.size;
    position = settings.position;
    showFramerate = settings.showFramerate;
    showCpu = settings.showCpu;
    showGpu = settings.showGpu;
}

void StatsOverlay::SaveSettings() const
{
    PlayerPrefs::SetInt(EnabledKey, enabled ? 1 : 0);
    PlayerPrefs::SetInt(SizeKey, size);
    PlayerPrefs::SetInt(PositionKey, position);
    PlayerPrefs::SetInt(FramerateKey, showFramerate ? 1 : 0);
    PlayerPrefs::SetInt(CpuKey, showCpu ? 1 : 0);
    PlayerPrefs::SetInt(GpuKey, showGpu ? 1 : 0);
    PlayerPrefs::Save();
}

const char* StatsOverlay::SizeName(int32_t value) noexcept
{
    if (value <= 0) return "Small";
    return value == 1 ? "Medium" : "Large";
}

const char* StatsOverlay::PositionName(int32_t value) noexcept { return value == 1 ? "Bottom Left" : "Top Left"; }

void StatsOverlay::Cycle()
{
    if (enabled && (!showFramerate || showGpu)) {
        enabled = false;
        return;
    }
    if (!enabled) {
        showFramerate = true;
        showCpu = false;
        showGpu = false;
    } else if (!showCpu) {
        showCpu = true;
    } else {
        showGpu = true;
    }
    enabled = true;
}

void StatsOverlay::StartWindow(SWFPlayer* player)
{
    windowStart = inputs.appTimeSeconds;
    windowPlayer = player;
    movieFramesAtStart = inputs.movieFrames;
    appFramesAtStart = inputs.appFrames;
    presentedFramesAtStart = inputs.presentedFrames;
    busySecondsAtStart = inputs.busySeconds;
    gpuMillisecondsInWindow = 0;
}

void StatsOverlay::Measure(SWFPlayer* player)
{
    const bool wantGpu = (enabled && player != nullptr && showGpu) || inputs.debugOverlayWantsGpuTiming;
    if (gpuTiming.setTimingEnabled != nullptr) gpuTiming.setTimingEnabled(wantGpu);
    const auto takeGpu = [this] { return gpuTiming.takeMilliseconds != nullptr ? gpuTiming.takeMilliseconds() : 0.0; };

    if (!enabled || player == nullptr) {
        windowStart = -1;
        return;
    }
    if (windowStart < 0 || player != windowPlayer || inputs.movieFrames < movieFramesAtStart) {
        StartWindow(player);
        takeGpu();  // time from before the window
        return;
    }
    gpuMillisecondsInWindow += takeGpu();
    const double d = inputs.appTimeSeconds - windowStart;
    if (d < WindowSeconds) return;

    movieFps = static_cast<double>(inputs.movieFrames - movieFramesAtStart) / d;
    if (inputs.presentedFrames > presentedFramesAtStart)
        movieFps = static_cast<double>(inputs.presentedFrames - presentedFramesAtStart) / d;
    appFps = static_cast<double>(inputs.appFrames - appFramesAtStart) / d;
    cpuPercent = (inputs.busySeconds - busySecondsAtStart) / d * 100.0;
    gpuPercent = gpuMillisecondsInWindow / (d * 10.0);
    StartWindow(player);
}

OverlayColor StatsOverlay::ColorByLoad(double percent) noexcept
{
    const float a = static_cast<float>(std::clamp((percent - 50.0) / 40.0, 0.0, 1.0));
    if (a < 0.5f) {
        const float b = 2.0f * a;
        return OverlayColor{0.35f + 0.65f * b, 0.95f - 0.13f * b, 0.35f - 0.15f * b, 1.0f};
    }
    const float c = 2.0f * (a - 0.5f);
    return OverlayColor{1.0f, 0.82f - 0.54f * c, 0.2f + 0.02f * c, 1.0f};
}

float StatsOverlay::ComputeScale(float dpi, int32_t screenHeight) noexcept
{
    const float scale = dpi > 0 ? dpi / 96.0f : static_cast<float>(screenHeight) / 1080.0f;
    return std::clamp(scale, 1.0f, 3.0f);
}

int32_t StatsOverlay::ComputeFontSize(float scale, int32_t sizeIndex) noexcept
{
    static constexpr float BaseSizes[3] = {13.0f, 17.0f, 23.0f};
    return static_cast<int32_t>(std::lround(scale * BaseSizes[std::clamp(sizeIndex, 0, 2)]));
}

void StatsOverlay::Draw(bool allowed)
{
    if (gui == nullptr) return;  // shut down
    gui->BeginFrame();
    struct Row {
        const char* label;
        std::string value;
        OverlayColor color;
    };
    std::vector<Row> rows;
    if (showFramerate) {
        char text[64];
        std::snprintf(text, sizeof(text), "%d (%d)", RoundedPercent(movieFps), RoundedPercent(appFps));
        rows.push_back({"FRAMERATE:", text, LabelColor});
    }
    if (showCpu) rows.push_back({"CPU:", PercentText(RoundedPercent(std::clamp(cpuPercent, 0.0, 100.0))), ColorByLoad(cpuPercent)});
    if (showGpu) {
        if (gpuPercent >= 0)
            rows.push_back({"GPU:", PercentText(RoundedPercent(gpuPercent)), ColorByLoad(gpuPercent)});
        else
            rows.push_back({"GPU:", "N/A", NotAvailableColor});
    }
    if (!allowed || !enabled || !inputs.bootFilmFinished || rows.empty()) {
        gui->EndFrame();
        return;
    }

    const float s = ComputeScale(inputs.dpi, inputs.screenHeight);
    const int32_t wantedFontSize = ComputeFontSize(s, size);
    if (!labelStyleBuilt || fontSize != wantedFontSize) {
        labelStyle = OverlayGuiStyle{};
        labelStyle.fontSize = wantedFontSize;
        labelStyle.wordWrap = false;
        labelStyle.normal.textColor = OverlayColor{1, 1, 1, 1};  // rows tint it with their own colour
        labelStyleBuilt = true;
        fontSize = wantedFontSize;
    }
    if (backgroundTexture == nullptr) {
        backgroundTexture = std::make_shared<Gfx::Texture2D>(1, 1, Gfx::TextureFormat::RGBA8, false, false);
        backgroundTexture->SetPixel32(0, 0, Color32{255, 255, 255, 255});
        backgroundTexture->Apply(false);
    }

    const float h = std::ceil(OverlayStyleMetrics::CalcSize(labelStyle, RowHeightSample).height);
    const float gap = static_cast<float>(std::lround(0.3f * static_cast<float>(fontSize)));
    const float p = static_cast<float>(std::lround(6.0f * s));
    const float m = static_cast<float>(std::lround(8.0f * s));
    float widest = 0;
    std::vector<std::pair<float, float>> widths;
    for (const Row& row : rows) {
        const float labelWidth = OverlayStyleMetrics::CalcSize(labelStyle, row.label).width;
        const float valueWidth = OverlayStyleMetrics::CalcSize(labelStyle, row.value).width;
        widths.emplace_back(labelWidth, valueWidth);
        widest = std::max(widest, labelWidth + gap + valueWidth);
    }
    const float boxWidth = 2 * p + widest + 2;
    const float boxHeight = 2 * p + h * static_cast<float>(rows.size());
    const float boxY = position == 1 ? static_cast<float>(inputs.screenHeight) - m - boxHeight : m + topOffset;

    lastLayout_ = Layout{s, fontSize, static_cast<int32_t>(p), static_cast<int32_t>(m), h, m, boxY, boxWidth, boxHeight,
                         static_cast<int32_t>(rows.size())};

    gui->depth = BoxDepth;
    const OverlayColor saved = gui->color;
    gui->color = BoxTint;
    gui->DrawTexture(OverlayRect{m, boxY, boxWidth, boxHeight}, backgroundTexture);
    gui->color = saved;

    for (size_t j = 0; j < rows.size(); ++j) {
        const float y = boxY + p + h * static_cast<float>(j);
        const auto [labelWidth, valueWidth] = widths[j];
        gui->color = LabelColor;
        gui->Label(OverlayRect{m + p, y, labelWidth + 2, h}, rows[j].label, labelStyle);
        gui->color = rows[j].color;
        gui->Label(OverlayRect{m + p + labelWidth + gap, y, valueWidth + 2, h}, rows[j].value, labelStyle);
    }
    gui->color = saved;
    gui->EndFrame();
}

void StatsOverlay::Shutdown()
{
    // The timing switch stays on only for the debug overlay.
    if (gpuTiming.setTimingEnabled != nullptr) gpuTiming.setTimingEnabled(inputs.debugOverlayWantsGpuTiming);
    backgroundTexture.reset();
    labelStyle = OverlayGuiStyle{};
    labelStyleBuilt = false;
    gui.reset();
}

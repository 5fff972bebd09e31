#include "app/AppGlobals.h"

#include <cmath>

ScreenMetrics& ScreenMetrics::Get() noexcept {
    static ScreenMetrics metrics;
    return metrics;
}

HostFolderPaths& HostFolderPaths::Get() {
    static HostFolderPaths paths;
    return paths;
}

bool WindowFocusedFlag = true;
bool VSyncSetting = true;
bool BatterySaverSetting = false;

const std::array<const char*, FrameZoneTimes::ZoneCount>& FrameZoneTimes::Names() noexcept {
    static const std::array<const char*, ZoneCount> names{"GL wait",    "input",       "player",
                                                          "library+views", "OnGUI",   "UI layout",
                                                          "game render", "UI render", "GC+end"};
    return names;
}

FrameZoneTimes& FrameZoneTimes::Get() noexcept {
    static FrameZoneTimes zones;
    return zones;
}

namespace Application {
std::function<void()> QuitHook;

void Quit() {
    if (QuitHook) QuitHook();
}
}  // namespace Application

namespace {
// A capped run never goes below this rate.
constexpr float MinimumCappedRate = 30.0f;

float AtLeastMinimum(double rate) {
    const double up = std::ceil(rate);
    return up > MinimumCappedRate ? static_cast<float>(up) : MinimumCappedRate;
}
}  // namespace

float ComputeFrameRateCap(const FrameRateCapInputs& in) {
    if (!in.batterySaver && !in.hostWantsCap) return 0.0f;
    if (in.bootFilmPlaying) {
        if (!(in.bootFilmDurationSeconds > 0)) return MinimumCappedRate;
        return AtLeastMinimum(static_cast<double>(in.bootFilmPictureCount) / in.bootFilmDurationSeconds);
    }
    if (in.libraryShown) return MinimumCappedRate;
    // NaN fails the comparison and takes the fallback.
    if (in.movieFrameRate > 0) return AtLeastMinimum(in.movieFrameRate);
    return MinimumCappedRate;
}

bool IsGameLink(const std::string& text) {
    static constexpr char scheme[] = "vorbelin:";
    if (text.size() < 9) return false;
    for (size_t i = 0; i < 9; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

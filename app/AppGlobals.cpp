#include "app/AppGlobals.h"

#include <algorithm>
#include <cmath>

#include "base/prefs/PlayerPrefs.h"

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

void LoadLibraryDisplaySettings() {
    VSyncSetting = PlayerPrefs::GetInt(VSyncSettingKey, 1) != 0;
    BatterySaverSetting = PlayerPrefs::GetInt(BatterySaverSettingKey, 0) != 0;
}

int64_t ComputeIdleWorkSpare(const IdleWorkInputs& in) {
    // Below this a frame rate above 240 leaves nothing worth lending.
    constexpr int64_t ShortestBudgetNs = 4'166'666;
    constexpr int64_t LongestBudgetNs = 50'000'000;
    constexpr int64_t ReserveNs = 3'000'000;
    constexpr int64_t SmallestSpareNs = 1'000'000;

    int64_t shortest = 0;
    if (in.frameIntervals != nullptr && in.intervalCount > 0) {
        shortest = in.frameIntervals[0];
        for (int i = 0; i < in.intervalCount; ++i) {
            const int64_t each = in.frameIntervals[i];
            if (each <= 0) {
                shortest = 0;
                break;
            }
            shortest = std::min(shortest, each);
        }
    }
    double rate = in.refreshRate >= 1 ? in.refreshRate : 60.0;
    if (in.frameRateCap > 0) rate = std::min(rate, static_cast<double>(in.frameRateCap));
    const int64_t period = static_cast<int64_t>(1e9 / rate);
    int64_t budget = std::min(shortest, period);

    if (!in.hasPlayer || in.collected || budget < ShortestBudgetNs || in.frameEndNs <= in.frameStartNs) return 0;
    budget = std::min(budget, LongestBudgetNs);
    const int64_t spare = budget - (in.frameEndNs - in.frameStartNs) - ReserveNs;
    return spare >= SmallestSpareNs ? spare : 0;
}

#pragma once
// Process-wide values the application publishes for the rest of the program, and the
// frame-rate decisions of a frame kept apart from the application object so they can
// be checked alone. Everything here is written on the main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The window as the application last read it from the host.
struct ScreenMetrics {
    int32_t width = 1;  // physical pixels, at least 1
    int32_t height = 1;
    float dpi = 96.0f;
    bool fullScreen = false;
    int32_t resolutionWidth = 1;
    int32_t resolutionHeight = 1;

    static ScreenMetrics& Get() noexcept;
};

// Folders the host hands out, kept for parts that have no host at hand.
struct HostFolderPaths {
    std::string storageFolder;
    std::string tempFolder;
    std::string extraFolderA;
    std::string extraFolderB;
    std::string secondTempFolder;

    static HostFolderPaths& Get();
};

// Last focus state the application passed on; the player reads it.
extern bool WindowFocusedFlag;

// The user's wishes for vertical sync and a frame-rate cap. The library's settings
// own them once it exists; until then the application loads them once at start-up
// (LoadLibraryDisplaySettings) and they hold their values before any load.
extern bool VSyncSetting;
extern bool BatterySaverSetting;
inline constexpr const char* VSyncSettingKey = "Vorbelin.Library.VSync";
inline constexpr const char* BatterySaverSettingKey = "Vorbelin.Library.BatterySaver";
// Reads both from the settings store: VSync default 1, battery saver default 0; any
// value but 0 is on.
void LoadLibraryDisplaySettings();
// No query of the display's refresh rate on this platform.
inline constexpr double DisplayRefreshRate = 60.0;

// Time spent per zone of the frame since start, in seconds.
struct FrameZoneTimes {
    static constexpr int ZoneCount = 9;
    static const std::array<const char*, ZoneCount>& Names() noexcept;

    std::array<double, ZoneCount> seconds{};
    double totalWorkSeconds = 0;
    int64_t framesCounted = 0;

    static FrameZoneTimes& Get() noexcept;
};

// What decides a frame-rate cap; the boot film fields only count while bootFilmPlaying.
struct FrameRateCapInputs {
    bool batterySaver = false;
    bool hostWantsCap = false;
    bool bootFilmPlaying = false;
    int32_t bootFilmPictureCount = 0;
    double bootFilmDurationSeconds = 0;
    bool libraryShown = false;
    float movieFrameRate = 0;
};

// Frames per second to cap at; 0 = no cap. A capped run never goes below 30.
float ComputeFrameRateCap(const FrameRateCapInputs& inputs);

// What decides how much of a frame's spare time the running movie may use for idle
// work after a present. Times in ns of the steady clock.
struct IdleWorkInputs {
    bool hasPlayer = false;
    bool collected = false;  // the collection step collected in this frame
    const int64_t* frameIntervals = nullptr;  // the last `intervalCount` frame intervals
    int intervalCount = 0;
    double refreshRate = DisplayRefreshRate;
    float frameRateCap = 0;  // 0 = none
    int64_t frameStartNs = 0;
    int64_t frameEndNs = 0;
};

// Nanoseconds the movie may work after now; 0 = no idle work. The budget is the
// shortest of the measured frame intervals (none until all are measured), at most one
// period of the refresh rate or cap and at most 50 ms; the frame's own work and 3 ms of
// reserve come off it, and less than 1 ms is not given. Frame rates above 240 give none.
int64_t ComputeIdleWorkSpare(const IdleWorkInputs& inputs);

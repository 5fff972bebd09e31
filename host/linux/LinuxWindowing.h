#pragma once
// The arithmetic and decisions of the window layer, apart from SDL so they can be
// checked without a display: DPI scaling and placement of the main window, the
// presenting mode chosen by VORBELIN_NO_PRESENT with its frame deadline, and the
// GL entry-point resolver handed to the graphics layer.

#include <cstdint>

namespace LinuxWindowing {

inline constexpr int32_t BaseDpi = 96;

// value x dpi / 96, rounded to the nearest integer, halves away from zero (the
// rounding of the system's MulDiv); computed in 64 bits so no size can overflow.
int32_t ScaleToPhysical(int32_t value, int32_t dpi);

// Offset that centres `outer` on `screen`, truncated toward zero; never below 0, so a
// window wider than its screen keeps its left (or top) edge on the screen.
int32_t CentreOffset(int32_t screen, int32_t outer);

// The desktop's DPI as a scaling setting: the measured DPI of a monitor rounded to the
// nearest step of 24 (25% of 96), never below 96. Measured values are noisy (93.6 for
// a common 24" monitor) and the program's layout expects whole scaling steps. A
// missing or unusable measurement gives 96.
int32_t DpiSetting(float measuredDpi);

enum class PresentMode : uint8_t { Normal, None, Simulated };

struct PresentChoice {
    PresentMode mode = PresentMode::Normal;
    double period = 0;  // seconds between simulated presents
};

// Reads the value of VORBELIN_NO_PRESENT (null when unset): exactly "1" presents
// nothing; a decimal number from 10 to 500 simulates that many presents a second;
// anything else (unset, other numbers, text that is no number) presents normally.
PresentChoice PresentModeFromText(const char* text);

// The simulated present's next deadline on the host clock: restarted from `now` when
// unset (0) or more than 1 s behind (no catching up after a stall), then moved on by
// whole periods until it lies after `now`.
double AdvancePresentDeadline(double deadline, double now, double period);

// Some drivers answer an unknown entry point with a small sentinel (1, 2, 3) or all
// bits set instead of null.
bool IsMissingProcAddress(const void* address);

// The resolver handed to the graphics layer's entry-point loader: the address of a
// GL function of the current context's driver, or null. Any thread.
void* ResolveGlEntryPoint(const char* name);

}  // namespace LinuxWindowing

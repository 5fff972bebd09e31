#pragma once
// The process's monotonic clock. The crash reporter stamps its recent log lines with
// it, and the application measures its own intervals with the same readings.

#include <cstdint>

// Nanoseconds of a clock that never goes back; only differences between readings mean
// anything. Allocates nothing and takes no lock, so crash handlers may call it.
int64_t MonotonicNanoseconds() noexcept;

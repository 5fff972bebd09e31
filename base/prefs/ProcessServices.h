#pragma once
// Small process services of the base library: environment look-up, the quit request,
// platform names and the memory figures of the profiler.

#include <cstdint>
#include <functional>
#include <string>

namespace Environment {
// The variable's value, UTF-8; empty when unset, set to empty, or on any error.
std::string GetEnvironmentVariable(const std::string& name);
}  // namespace Environment

namespace Application {
// Asks the program to end: calls the quit hook when one is installed, else does nothing.
// Any area may call it (a movie's quit command, a menu); only the application knows
// how to leave, so it installs the hook at start-up and clears it at shut-down.
void Quit();
// Replaces the hook; an empty function clears it.
void SetQuitHook(std::function<void()> hook);
bool HasQuitHook();

// Static name of a platform number ("LinuxPlayer" for 13, "Unknown" for unlisted ones).
const char* PlatformName(int platform) noexcept;
}  // namespace Application

namespace Profiler {
// General allocator bytes in use plus the managed arena's bytes in use.
int64_t GetTotalAllocatedMemory();
// Sum of the registered sizes of every managed object. Walks the heap: call it on
// the thread that runs the frame loop.
int64_t GetMonoHeapSizeLong();
// Process memory figures from the system; 0 when the query fails. Private bytes are
// the anonymous resident pages plus those swapped out, the nearest match to a
// process's private committed memory; the working set is the resident size.
int64_t GetPrivateBytes();
int64_t GetWorkingSet();
}  // namespace Profiler

#pragma once
// Small process services of the base library: environment look-up, platform names
// and the memory figures of the profiler. (`Application::Quit` and its hook live with
// the application, app/AppGlobals.h.)

#include <cstdint>
#include <string>

namespace Environment {
// The variable's value, UTF-8; empty when unset, set to empty, or on any error.
std::string GetEnvironmentVariable(const std::string& name);
}  // namespace Environment

namespace Application {
// Static name of a platform number ("LinuxPlayer" for 13, "Unknown" for unlisted ones).
const char* PlatformName(int platform) noexcept;
}  // namespace Application

namespace Profiler {
// General allocator bytes in use plus the managed arena's bytes in use.
int64_t GetTotalAllocatedMemory();
// Sum of the registered sizes of every managed object. Walks the heap: call it on
// the thread that runs the frame loop.
int64_t GetMonoHeapSizeLong();
// Process memory figures from the system; 0 when the query fails.
int64_t GetPrivateBytes();
int64_t GetWorkingSet();
}  // namespace Profiler

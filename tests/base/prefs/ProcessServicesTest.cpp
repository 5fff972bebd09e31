// Environment look-up, platform names and the profiler's memory figures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/prefs/ProcessServices.h"

namespace {

TEST(ProcessServices, PlatformNamesFollowTheTableAndOthersAreUnknown)
{
    const std::vector<std::pair<int, const char*>> table = {
        {0, "OSXEditor"}, {1, "OSXPlayer"},  {2, "WindowsPlayer"}, {7, "WindowsEditor"}, {8, "IPhonePlayer"},
        {11, "Android"},  {13, "LinuxPlayer"}, {16, "LinuxEditor"}, {17, "WebGLPlayer"}, {3, "Unknown"},
        {-1, "Unknown"},  {18, "Unknown"},
    };
    for (const auto& [number, name] : table) EXPECT_STREQ(Application::PlatformName(number), name) << number;
}

TEST(ProcessServices, EnvironmentVariablesReadTheirValueAndEmptyWhenUnset)
{
    ::setenv("VORBELIN_PREFS_TEST_VALUE", "h\xc3\xa9llo", 1);
    ::setenv("VORBELIN_PREFS_TEST_EMPTY", "", 1);
    ::unsetenv("VORBELIN_PREFS_TEST_UNSET");
    EXPECT_EQ(Environment::GetEnvironmentVariable("VORBELIN_PREFS_TEST_VALUE"), "h\xc3\xa9llo");
    EXPECT_EQ(Environment::GetEnvironmentVariable("VORBELIN_PREFS_TEST_EMPTY"), "");
    EXPECT_EQ(Environment::GetEnvironmentVariable("VORBELIN_PREFS_TEST_UNSET"), "");
    EXPECT_EQ(Environment::GetEnvironmentVariable(""), "");
    EXPECT_EQ(Environment::GetEnvironmentVariable("VORBELIN_PREFS_TEST_VALUE=x"), "");
}

TEST(ProcessServices, TheProcessMemoryFiguresAreReadFromTheSystem)
{
    const int64_t workingSet = Profiler::GetWorkingSet();
    const int64_t privateBytes = Profiler::GetPrivateBytes();
    EXPECT_GT(workingSet, 0);
    EXPECT_GT(privateBytes, 0);
    EXPECT_EQ(workingSet % 1024, 0);  // the system reports kB
    EXPECT_GE(Profiler::GetTotalAllocatedMemory(), 0);
    EXPECT_GE(Profiler::GetMonoHeapSizeLong(), 0);
}

}  // namespace

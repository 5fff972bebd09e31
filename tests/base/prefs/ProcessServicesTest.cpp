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

TEST(ProcessServices, QuitCallsTheInstalledHookAndNothingWithoutOne)
{
    ASSERT_FALSE(Application::HasQuitHook());
    Application::Quit();  // no hook: nothing happens

    int first = 0;
    int second = 0;
    Application::SetQuitHook([&first] { ++first; });
    EXPECT_TRUE(Application::HasQuitHook());
    Application::Quit();
    Application::SetQuitHook([&second] { ++second; });  // replaces the first
    Application::Quit();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // A hook may clear itself while it runs.
    Application::SetQuitHook([&second] {
        ++second;
        Application::SetQuitHook(nullptr);
    });
    Application::Quit();
    Application::Quit();
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(Application::HasQuitHook());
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

TEST(ProcessServices, PrivateBytesGrowWithMemoryTheProcessWritesTo)
{
    constexpr size_t Block = 64u << 20;
    const int64_t before = Profiler::GetPrivateBytes();
    std::vector<char> block(Block, 1);  // written, so every page is the process's own
    const int64_t after = Profiler::GetPrivateBytes();
    EXPECT_GE(after - before, static_cast<int64_t>(Block / 2)) << before << " then " << after;
    EXPECT_EQ(block[Block - 1], 1);
}

}  // namespace

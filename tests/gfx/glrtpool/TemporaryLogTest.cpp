// The "[temp]" line written for each new temporary while VORBELIN_TEMP_LOG is
// present. The variable is read once per process, so ctest sets it for this suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gfx/glrtpool/PoolFixture.h"
#include "tests/support/fixtures/ProcessSwitch.h"

namespace GlPoolTest {
namespace {


using Gfx::RenderTexture;
using Gfx::RenderTextureDescriptor;
using TemporaryLogTest = GlPoolFixture;

TEST_F(TemporaryLogTest, EachNewTemporaryLogsFrameTimesSizesDepthSamplesAndPool)
{
    if (!TestSwitch::Is("VORBELIN_TEMP_LOG", "1")) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_TEMP_LOG", "1");
    Trim(7, 2.5);
    const size_t poolBefore = RenderTexture::GetTemporaryPoolSize();

    testing::internal::CaptureStderr();
    auto rounded = RenderTexture::GetTemporary(RenderTextureDescriptor(300, 200, Gfx::RenderTextureFormat::RGBA8, 20), true);
    RenderTextureDescriptor exact(40, 30);
    exact.msaaSamples = 2;
    auto plain = RenderTexture::GetTemporary(exact);
    RenderTexture::ReleaseTemporary(plain);
    auto again = RenderTexture::GetTemporary(exact);  // reused: no line
    const std::string logged = testing::internal::GetCapturedStderr();

    const std::string frame = std::to_string(kFrame + 7);
    const std::string time = std::to_string(kTime + 2.5);  // six decimals
    const std::string head = "[temp] frame " + frame + " at " + time + " s ";
    const std::vector<std::string> tails = {
        " ms 300x200 in 320x256 depth 24 msaa 1 pool " + std::to_string(poolBefore),
        " ms 40x30 depth 0 msaa 2 pool " + std::to_string(poolBefore + 1),
    };
    // Each line: head, the creation time with six decimals, tail.
    size_t at = 0;
    for (const std::string& tail : tails) {
        at = logged.find(head, at);
        ASSERT_NE(at, std::string::npos) << logged;
        const size_t end = logged.find('\n', at);
        const std::string line = logged.substr(at, end - at);
        ASSERT_GT(line.size(), head.size() + tail.size()) << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        const std::string millis = line.substr(head.size(), line.size() - head.size() - tail.size());
        const size_t point = millis.find('.');
        EXPECT_TRUE(point != std::string::npos && point > 0 && millis.size() - point - 1 == 6 &&
                    millis.find_first_not_of("0123456789.") == std::string::npos)
            << millis;
        at = end;
    }
    size_t lines = 0;
    for (size_t at = logged.find("[temp]"); at != std::string::npos; at = logged.find("[temp]", at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << logged;
    RenderTexture::ReleaseTemporary(rounded);
    RenderTexture::ReleaseTemporary(again);
}

}  // namespace
}  // namespace GlPoolTest

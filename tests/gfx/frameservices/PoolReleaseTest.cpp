// The per-frame release of temporaries that have been free too long.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/RenderTexture.h"
#include "gfx/RenderTexturePool.h"
#include "gfx/gl/GlGraphics.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using Gfx::RenderTexture;
using Gfx::RenderTexturePool;

class PoolRelease : public GlTest::GlContextTest {
protected:
    static constexpr int32_t kFrame = 5000;

    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gfx::OpenGl::GraphicsDeviceInfo::Get().IsStarted()) Gfx::OpenGl::Graphics::Initialize();
        Gfx::OpenGl::Graphics::SetScreenSize(800, 600);
        RenderTexture::DropFreeTemporaries();
        // Pool time 0: to the steady clock that ReleaseUnused reads, whatever
        // is returned now has been idle since boot, so only the frame count
        // decides.
        RenderTexture::TrimTemporaryPoolAt(kFrame, 0.0);
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext() && !IsSkipped()) RenderTexture::DropFreeTemporaries();
        GlContextTest::TearDown();
    }
    // A returned temporary, watched without keeping it alive.
    static std::weak_ptr<RenderTexture> Returned(int32_t width, int32_t height, float keepSeconds = 0.0f)
    {
        std::shared_ptr<RenderTexture> texture = RenderTexture::GetTemporary(width, height);
        RenderTexture::ReleaseTemporary(texture, keepSeconds);
        return texture;
    }
};

TEST_F(PoolRelease, LargeTemporariesGoAfterFifteenFramesSmallOnesAfterSixHundred)
{
    const auto large = Returned(512, 512);  // above 256 x 256 pixels
    const auto small = Returned(256, 256);
    const auto kept = Returned(32, 32, 1.0f);  // a keep time makes it small
    ASSERT_EQ(RenderTexture::GetFreeTemporaryCount(), 3u);

    RenderTexturePool::ReleaseUnused(kFrame + 15);
    EXPECT_FALSE(large.expired());
    RenderTexturePool::ReleaseUnused(kFrame + 16);
    EXPECT_TRUE(large.expired());
    EXPECT_FALSE(small.expired());
    EXPECT_FALSE(kept.expired());

    RenderTexturePool::ReleaseUnused(kFrame + 600);
    EXPECT_FALSE(small.expired());
    RenderTexturePool::ReleaseUnused(kFrame + 601);
    EXPECT_TRUE(small.expired());
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), 0u);
}

TEST_F(PoolRelease, TemporariesInUseOrTakenAgainStay)
{
    std::shared_ptr<RenderTexture> held = RenderTexture::GetTemporary(512, 512);
    const auto reused = Returned(1024, 512);
    RenderTexturePool::ReleaseUnused(kFrame + 10);
    // Taken again at frame kFrame + 10: its age starts over.
    std::shared_ptr<RenderTexture> again = RenderTexture::GetTemporary(1024, 512);
    EXPECT_EQ(again, reused.lock());
    RenderTexture::TrimTemporaryPoolAt(kFrame + 10, 0.0);
    RenderTexture::ReleaseTemporary(again);
    again.reset();

    RenderTexturePool::ReleaseUnused(kFrame + 20);
    EXPECT_FALSE(reused.expired());
    RenderTexturePool::ReleaseUnused(kFrame + 1000);
    EXPECT_TRUE(reused.expired());
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), 1u);  // the held one
    RenderTexture::ReleaseTemporary(held);
}

TEST_F(PoolRelease, FrameNumbersThatWrapStillAge)
{
    RenderTexture::TrimTemporaryPoolAt(0xFFFFFFF0u, 0.0);
    const auto large = Returned(512, 512);
    RenderTexturePool::ReleaseUnused(-16 + 15);  // 15 frames later, past the wrap
    EXPECT_FALSE(large.expired());
    RenderTexturePool::ReleaseUnused(-16 + 16);
    EXPECT_TRUE(large.expired());
}

}  // namespace

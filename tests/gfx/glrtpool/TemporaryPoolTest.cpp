// The temporary pool on a real GL context: reuse, the allow-larger rule,
// aging, the memory budget and steady GL use over many frames.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/gfx/glrtpool/PoolFixture.h"

namespace GlPoolTest {
namespace {

using Gfx::RenderTexture;
using Gfx::RenderTextureDescriptor;
using Gfx::RenderTextureFormat;
using TemporaryPoolTest = GlPoolFixture;

std::shared_ptr<RenderTexture> Rounded(int32_t width, int32_t height)
{
    return RenderTexture::GetTemporary(RenderTextureDescriptor(width, height), true);
}

TEST_F(TemporaryPoolTest, AcquireReleaseLoopMakesNoNewTexturesOrGlStorage)
{
    auto frame = [](uint32_t i) {
        auto plain = RenderTexture::GetTemporary(100, 60, 24);
        auto msaa = RenderTexture::GetTemporary(64, 64, 0, RenderTextureFormat::RGBA8, 4);
        auto larger = Rounded(200 + static_cast<int32_t>(i % 7), 90);  // sizes that round alike
        EXPECT_NE(plain->GetNativeTexturePtr(), 0u);
        EXPECT_NE(msaa->GetNativeTexturePtr(), 0u);
        EXPECT_NE(larger->GetNativeTexturePtr(), 0u);
        RenderTexture::ReleaseTemporary(plain);
        RenderTexture::ReleaseTemporary(msaa);
        RenderTexture::ReleaseTemporary(larger.get());
        Trim(i, i / 60.0);
    };
    frame(0);
    const size_t pool = RenderTexture::GetTemporaryPoolSize();
    const uint64_t created = RenderTexture::TemporariesCreated();
    const size_t live = Gfx::Texture::GetLiveCount();
    const size_t objects = Gfx::Device().LiveObjectCount();
    EXPECT_EQ(RenderTexture::GetFreeTemporaryCount(), pool);

    GlTest::GlCallRecorder recorder;
    for (uint32_t i = 1; i < 60; ++i) frame(i);
    EXPECT_EQ(CountAllocations(recorder.Take()), 0u);
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), pool);
    EXPECT_EQ(RenderTexture::TemporariesCreated(), created);
    EXPECT_EQ(Gfx::Texture::GetLiveCount(), live);
    EXPECT_EQ(Gfx::Device().LiveObjectCount(), objects);
}

TEST_F(TemporaryPoolTest, ExactRequestsReuseOnlyAnEqualFreeEntry)
{
    auto a = RenderTexture::GetTemporary(RenderTextureDescriptor(16, 8));
    auto b = RenderTexture::GetTemporary(RenderTextureDescriptor(16, 8));  // a is in use
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsTemporary());
    EXPECT_TRUE(a->IsCreated());  // made at once
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexture::GetTemporary(RenderTextureDescriptor(16, 8)), a);

    RenderTexture::ReleaseTemporary(b);
    struct Case {
        const char* what;
        RenderTextureDescriptor descriptor;
    };
    RenderTextureDescriptor samples(16, 8), mips(16, 8), noAuto(16, 8), srgb(16, 8);
    samples.msaaSamples = 2;
    mips.useMipMap = true;
    noAuto.autoGenerateMips = false;
    srgb.sRGB = true;
    const Case misses[] = {
        {"wider", RenderTextureDescriptor(17, 8)},
        {"depth", RenderTextureDescriptor(16, 8, RenderTextureFormat::RGBA8, 24)},
        {"colour format", RenderTextureDescriptor(16, 8, RenderTextureFormat::RGBA16F)},
        {"mip count", RenderTextureDescriptor(16, 8, RenderTextureFormat::RGBA8, 0, 3)},
        {"samples", samples},
        {"use mips", mips},
        {"auto mips", noAuto},
        {"srgb", srgb},
    };
    for (const Case& c : misses) {
        auto t = RenderTexture::GetTemporary(c.descriptor);
        EXPECT_NE(t, b) << c.what;
        RenderTexture::ReleaseTemporary(t);
    }
    RenderTextureDescriptor otherVolume(16, 8);
    otherVolume.volumeDepth = 9;  // not compared
    EXPECT_EQ(RenderTexture::GetTemporary(otherVolume), b);
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

TEST_F(TemporaryPoolTest, SizesBelowOneBecomeOne)
{
    RenderTextureDescriptor tiny(0, -3);
    tiny.msaaSamples = 0;
    auto t = RenderTexture::GetTemporary(tiny);
    EXPECT_EQ(t->GetWidth(), 1);
    EXPECT_EQ(t->GetHeight(), 1);
    EXPECT_EQ(t->GetAntiAliasing(), 1);
    RenderTexture::ReleaseTemporary(t);
}

TEST_F(TemporaryPoolTest, RoundedRequestIsStoredAtMultiplesOf64AndReportsTheAskedSize)
{
    auto t = Rounded(300, 200);
    EXPECT_EQ(t->GetWidth(), 300);
    EXPECT_EQ(t->GetHeight(), 200);
    EXPECT_EQ(t->GetStorageWidth(), 320);
    EXPECT_EQ(t->GetStorageHeight(), 256);
    EXPECT_EQ(StorageSizeOf(t->GetNativeTexturePtr()), (std::pair<int32_t, int32_t>{320, 256}));
    EXPECT_EQ(t->GetGpuMemorySize(), int64_t{320} * 256 * 4);
    RenderTexture::ReleaseTemporary(t);
}

TEST_F(TemporaryPoolTest, RoundedRequestTakesTheSmallestFittingEntryWithinFourTimesTheArea)
{
    auto big = Rounded(700, 700);    // 704 x 704: more than 4 x 320 x 256
    auto wide = Rounded(384, 256);
    auto snug = Rounded(320, 256);
    auto exact = RenderTexture::GetTemporary(RenderTextureDescriptor(320, 256));  // not rounded
    for (const auto& t : {big, wide, snug, exact}) RenderTexture::ReleaseTemporary(t);

    auto first = Rounded(300, 200);
    EXPECT_EQ(first, snug);
    EXPECT_EQ(first->GetWidth(), 300);
    EXPECT_EQ(first->GetHeight(), 200);
    EXPECT_EQ(first->GetStorageWidth(), 320);
    auto second = Rounded(300, 200);
    EXPECT_EQ(second, wide);
    const uint64_t created = RenderTexture::TemporariesCreated();
    auto third = Rounded(300, 200);  // only the 704 x 704 one is left: too big
    EXPECT_NE(third, big);
    EXPECT_EQ(RenderTexture::TemporariesCreated(), created + 1);

    // An exact request never takes a rounded entry, and the reverse.
    RenderTexture::ReleaseTemporary(first);
    auto plain = RenderTexture::GetTemporary(RenderTextureDescriptor(320, 256));
    EXPECT_EQ(plain, exact);
    EXPECT_NE(plain, first);
    for (const auto& t : {second, third, plain}) RenderTexture::ReleaseTemporary(t);

    // A reused larger entry reports the size asked for this time.
    auto again = Rounded(260, 230);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetWidth(), 260);
    EXPECT_EQ(again->GetHeight(), 230);
    EXPECT_EQ(again->GetStorageHeight(), 256);
    RenderTexture::ReleaseTemporary(again);
}

TEST_F(TemporaryPoolTest, MippedOrCubeRequestsAreNeverRounded)
{
    RenderTextureDescriptor mipped(300, 200);
    mipped.useMipMap = true;
    mipped.mipCount = 9;
    auto t = RenderTexture::GetTemporary(mipped, true);
    EXPECT_EQ(t->GetStorageWidth(), 300);
    EXPECT_EQ(t->GetStorageHeight(), 200);
    RenderTexture::ReleaseTemporary(t);
}

TEST_F(TemporaryPoolTest, RoundingKeepsSizesUpToTheLargestTexture)
{
    const int32_t largest = Gfx::OpenGl::GraphicsDeviceInfo::Get().GetMaxTextureSize();
    ASSERT_GE(largest, 64);
    const std::pair<int32_t, int32_t> cases[] = {
        {1, 64}, {64, 64}, {65, 128}, {200, 256}, {300, 320}, {largest - 1, largest}, {largest + 5, largest + 5},
    };
    for (const auto& [n, expected] : cases) EXPECT_EQ(RenderTexture::RoundTemporarySize(n), expected) << n;
}

TEST_F(TemporaryPoolTest, ReleasingAForeignTextureChangesNothing)
{
    auto own = std::make_shared<RenderTexture>(8, 8, 0);
    auto t = RenderTexture::GetTemporary(RenderTextureDescriptor(8, 8));
    const size_t free = RenderTexture::GetFreeTemporaryCount();
    RenderTexture::ReleaseTemporary(own);
    RenderTexture::ReleaseTemporary(static_cast<RenderTexture*>(nullptr));
    EXPECT_EQ(RenderTexture::GetFreeTemporaryCount(), free);
    auto other = RenderTexture::GetTemporary(RenderTextureDescriptor(8, 8));
    EXPECT_NE(other, t);  // t is still in use
    RenderTexture::ReleaseTemporary(other);
    RenderTexture::ReleaseTemporary(t);
    RenderTexture::ReleaseTemporary(t);  // twice is harmless
    EXPECT_EQ(t->GetWidth(), 8);        // the caller's reference still works
}

struct AgingCase {
    const char* what;
    int32_t width, height;
    bool rounded;
    float keep;
    uint32_t frames;  // after the release
    double seconds;
    bool survives;
};

TEST_F(TemporaryPoolTest, FreeEntriesExpireAfterTheirFramesAndKeepTime)
{
    const AgingCase cases[] = {
        {"large, 15 frames", 512, 512, false, 0, 15, 1.0, true},
        {"large, 16 frames but 0.2 s", 512, 512, false, 0, 16, 0.2, true},
        {"large, 16 frames and 0.3 s", 512, 512, false, 0, 16, 0.3, false},
        {"257 x 256 is large", 257, 256, false, 0, 16, 0.3, false},
        {"256 x 256 is small", 256, 256, false, 0, 16, 0.3, true},
        {"small, 600 frames", 256, 256, false, 0, 600, 11.0, true},
        {"small, 601 frames but 10 s", 256, 256, false, 0, 601, 10.0, true},
        {"small, 601 frames and 10.5 s", 256, 256, false, 0, 601, 10.5, false},
        {"rounded is small", 1024, 1024, true, 0, 16, 1.0, true},
        {"rounded, old", 1024, 1024, true, 0, 601, 10.5, false},
        {"kept 30 s, 29 s later", 512, 512, false, 30, 601, 29.0, true},
        {"kept 30 s, 31 s later", 512, 512, false, 30, 601, 31.0, false},
        {"kept 30 s is small", 512, 512, false, 30, 100, 31.0, true},
    };
    for (const AgingCase& c : cases) {
        RenderTexture::DropFreeTemporaries();
        Trim(0, 0.0);
        auto t = RenderTexture::GetTemporary(RenderTextureDescriptor(c.width, c.height), c.rounded);
        const uint32_t name = t->GetNativeTexturePtr();
        RenderTexture::ReleaseTemporary(t.get(), c.keep);
        std::weak_ptr<RenderTexture> weak = t;
        t.reset();
        Trim(c.frames, c.seconds);
        EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), c.survives ? 1u : 0u) << c.what;
        EXPECT_EQ(weak.expired(), !c.survives) << c.what;
        // A removed entry takes its GL texture with it.
        EXPECT_EQ(IsGlTexture(name), c.survives) << c.what;
    }
}

TEST_F(TemporaryPoolTest, EntriesInUseNeverExpire)
{
    auto t = RenderTexture::GetTemporary(RenderTextureDescriptor(512, 512));
    Trim(5000, 9000.0);
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), 1u);
    RenderTexture::ReleaseTemporary(t);
}

TEST_F(TemporaryPoolTest, BudgetFollowsTheScreenWithA64MiBFloor)
{
    const std::tuple<int32_t, int32_t, int64_t> cases[] = {
        {800, 600, 67108864},
        {1920, 1080, int64_t{48} * 1920 * 1080},
        {1, 1, 67108864},
    };
    for (const auto& [w, h, budget] : cases) {
        Gfx::OpenGl::Graphics::SetScreenSize(w, h);
        EXPECT_EQ(RenderTexture::GetTemporaryPoolBudget(), budget) << w << "x" << h;
    }
    Gfx::OpenGl::Graphics::SetScreenSize(800, 600);
}

TEST_F(TemporaryPoolTest, OverBudgetFreeSmallEntriesGoOldestFirst)
{
    // Twenty 1024 x 1024 rounded targets of 4 MiB, released at frames 0..19:
    // 80 MiB against the 64 MiB budget of an 800 x 600 screen.
    std::vector<std::shared_ptr<RenderTexture>> taken;
    for (int i = 0; i < 20; ++i) taken.push_back(Rounded(1024, 1024));
    std::vector<std::weak_ptr<RenderTexture>> released;
    for (int i = 0; i < 20; ++i) {
        Trim(static_cast<uint32_t>(i), i * 0.01);
        RenderTexture::ReleaseTemporary(taken[i]);
        released.push_back(taken[i]);
    }
    auto keptLarge = RenderTexture::GetTemporary(RenderTextureDescriptor(2048, 2048));  // large: not trimmed
    RenderTexture::ReleaseTemporary(keptLarge);
    taken.clear();
    keptLarge.reset();

    // Released within the last half second: all recent, nothing goes.
    Trim(20, 0.3);
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), 21u);
    // Later: the four oldest leave, bringing the sum to 64 MiB.
    Trim(21, 2.0);
    EXPECT_EQ(RenderTexture::GetTemporaryPoolSize(), 17u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(released[i].expired(), i < 4) << i;
}

TEST_F(TemporaryPoolTest, MultisampledTemporaryResolvesForReading)
{
    auto t = RenderTexture::GetTemporary(32, 16, 24, RenderTextureFormat::RGBA8, 4);
    ASSERT_TRUE(t->Create());
    EXPECT_EQ(t->GetAntiAliasing(), 4);
    EXPECT_EQ(t->GetDescriptor().msaaSamples, 4);
    EXPECT_FALSE(t->GetAutoGenerateMips());
    EXPECT_EQ(t->GetDepthStencilGraphicsFormat(), Gfx::GraphicsFormat::D24_UNorm_S8_UInt);
    EXPECT_TRUE(t->RendersMultisampled());

    Gfx::OpenGl::Graphics::SetRenderTarget(t.get());
    Gfx::OpenGl::GL::Clear(Gfx::OpenGl::ClearColor | Gfx::OpenGl::ClearDepth, Gfx::Color{0.2f, 0.6f, 1.0f, 1.0f}, 1.0f,
                           0);
    Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);

    std::vector<uint8_t> pixels(32 * 16 * 4);
    ASSERT_TRUE(t->ReadPixels(0, 0, 32, 16, pixels.data()));
    const int expected[4] = {static_cast<int>(std::lround(0.2 * 255)), static_cast<int>(std::lround(0.6 * 255)), 255,
                             255};
    int misses = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (std::abs(pixels[i] - expected[i % 4]) > 1) ++misses;
    EXPECT_EQ(misses, 0);
    EXPECT_FALSE(t->NeedsResolve());
    RenderTexture::ReleaseTemporary(t);
}

}  // namespace
}  // namespace GlPoolTest

namespace GlPoolTest {
namespace {

using Gfx::RenderTexture;
using Gfx::RenderTextureDescriptor;

// Size of a GL renderbuffer, asked of GL itself.
std::pair<int32_t, int32_t> RenderbufferSize(uint32_t name)
{
    using namespace Gfx::OpenGl;
    static const auto getParameter = reinterpret_cast<PFNGLGETRENDERBUFFERPARAMETERIVPROC>(
        GlTest::ResolveEntryPoint("glGetRenderbufferParameteriv"));
    GLint width = 0, height = 0;
    if (getParameter == nullptr) return {0, 0};
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    getParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    getParameter(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return {width, height};
}

bool IsGlRenderbuffer(uint32_t name)
{
    static const auto isRenderbuffer =
        reinterpret_cast<PFNGLISRENDERBUFFERPROC>(GlTest::ResolveEntryPoint("glIsRenderbuffer"));
    return isRenderbuffer != nullptr && isRenderbuffer(name) == GL_TRUE;
}

using SharedDepthTest = GlPoolFixture;

TEST_F(SharedDepthTest, TemporaryDepthIsSizedInStepsOf64AndReusedAfterTheTextureGoes)
{
    auto first = RenderTexture::GetTemporary(800, 600, 24);
    const uint32_t depth = first->GetDepthBufferName();
    ASSERT_NE(depth, 0u);
    EXPECT_EQ(RenderbufferSize(depth), (std::pair<int32_t, int32_t>{832, 640}));
    // A plain render texture keeps a private depth buffer of its own size.
    RenderTexture own(800, 600, 24);
    ASSERT_TRUE(own.Create());
    EXPECT_EQ(RenderbufferSize(own.GetDepthBufferName()), (std::pair<int32_t, int32_t>{800, 600}));

    // While first holds it, another temporary gets a different one.
    auto second = RenderTexture::GetTemporary(820, 610, 24);
    EXPECT_NE(second->GetDepthBufferName(), depth);
    RenderTexture::ReleaseTemporary(second);
    RenderTexture::ReleaseTemporary(first);
    first.reset();
    second.reset();
    RenderTexture::DropFreeTemporaries();  // both leave the pool and are destroyed

    auto third = RenderTexture::GetTemporary(820, 610, 24);
    EXPECT_EQ(third->GetDepthBufferName(), depth);  // the smallest free one that fits
    // The larger depth buffer still makes a working target: clear and read back.
    Gfx::OpenGl::Graphics::SetRenderTarget(third.get());
    Gfx::OpenGl::GL::Clear(Gfx::OpenGl::ClearColor | Gfx::OpenGl::ClearDepth, Gfx::Color{1, 0, 0, 1}, 1.0f, 0);
    Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(third->ReadPixels(819, 609, 1, 1, pixel));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    RenderTexture::ReleaseTemporary(third);
}

TEST_F(SharedDepthTest, SeventeenthFreeDepthBufferDeletesTheOldest)
{
    std::vector<std::shared_ptr<RenderTexture>> held;
    std::vector<uint32_t> depths;
    for (int i = 0; i < 17; ++i) {
        held.push_back(RenderTexture::GetTemporary(16 + i, 16, 16));  // all in use at once: 17 buffers
        depths.push_back(held.back()->GetDepthBufferName());
    }
    for (const auto& t : held) RenderTexture::ReleaseTemporary(t);
    held.clear();
    RenderTexture::DropFreeTemporaries();  // destroyed in pool order: depths[0] is freed first
    EXPECT_FALSE(IsGlRenderbuffer(depths[0]));
    for (size_t i = 1; i < depths.size(); ++i) EXPECT_TRUE(IsGlRenderbuffer(depths[i])) << i;
}

}  // namespace
}  // namespace GlPoolTest

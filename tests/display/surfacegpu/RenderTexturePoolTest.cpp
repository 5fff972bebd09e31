// The pool of released render targets: what it keeps, reuse, and trimming.

#include "tests/display/surfacegpu/SurfaceGpuFixtures.h"

using namespace SurfaceGpuTest;

namespace {

class Pool : public GpuSurfaceTest {};

// A created target counted in the statistic, as a surface would hold it.
std::shared_ptr<Gfx::RenderTexture> HeldTarget(int w, int h, int depth = 0,
                                               Gfx::RenderTextureFormat format = Gfx::RenderTextureFormat::RGBA8) {
    auto target = std::make_shared<Gfx::RenderTexture>(w, h, depth, format, 1);
    target->Create();
    GpuBitmapBytes += BitmapTextures::TextureBytes(*target);
    return target;
}

TEST_F(Pool, OnlyUnsharedCreatedSingleSampledRgbaTargetsUpTo12MiBArePooled) {
    struct Case {
        const char* what;
        int w, h;
        bool pooled;
        void (*prepare)(Gfx::RenderTexture&);
    };
    const Case cases[] = {
        {"1024 x 1024", 1024, 1024, true, nullptr},
        {"2048 x 2048 (16 MiB)", 2048, 2048, false, nullptr},
        {"exactly 12 MiB", 3072, 1024, true, nullptr},
        {"one row over 12 MiB", 3072, 1025, false, nullptr},
        {"multisampled", 64, 64, false, [](Gfx::RenderTexture& t) { t.SetAntiAliasing(4); }},
        {"GL objects gone", 64, 64, false, [](Gfx::RenderTexture& t) { t.Destroy(); }},
    };
    for (const Case& c : cases) {
        BitmapSurfaces::ReleaseAllGpu();
        const int64_t gpuBefore = GpuBitmapBytes.load();
        std::shared_ptr<Gfx::RenderTexture> slot = HeldTarget(c.w, c.h);
        if (c.prepare) c.prepare(*slot);
        std::weak_ptr<Gfx::RenderTexture> weak = slot;

        RenderTexturePool::Return(slot);

        EXPECT_EQ(slot, nullptr) << c.what;
        EXPECT_EQ(GpuBitmapBytes.load(), gpuBefore) << c.what;
        EXPECT_EQ(RenderTexturePool::Count(), c.pooled ? 1u : 0u) << c.what;
        EXPECT_EQ(RenderTexturePool::Bytes(), c.pooled ? int64_t(c.w) * c.h * 4 : 0) << c.what;
        EXPECT_EQ(!weak.expired(), c.pooled) << c.what;
    }
}

TEST_F(Pool, TargetsStillUsedElsewhereOrOfOtherFormatsAreDestroyed) {
    std::shared_ptr<Gfx::RenderTexture> slot = HeldTarget(64, 64);
    std::shared_ptr<Gfx::RenderTexture> renderer = slot;
    RenderTexturePool::Return(slot);
    EXPECT_EQ(RenderTexturePool::Count(), 0u);
    EXPECT_FALSE(renderer->IsCreated());

    std::shared_ptr<Gfx::RenderTexture> single = HeldTarget(64, 64, 0, Gfx::RenderTextureFormat::R8);
    RenderTexturePool::Return(single);
    EXPECT_EQ(RenderTexturePool::Count(), 0u);

    std::shared_ptr<Gfx::RenderTexture> empty;
    RenderTexturePool::Return(empty);
    EXPECT_EQ(RenderTexturePool::Count(), 0u);
}

TEST_F(Pool, ASurfaceReusesTheNewestPooledTargetOfItsSizeClearedToTransparentBlack) {
    std::shared_ptr<Gfx::RenderTexture> older = HeldTarget(128, 128);
    std::shared_ptr<Gfx::RenderTexture> newer = HeldTarget(128, 128);
    std::shared_ptr<Gfx::RenderTexture> otherSize = HeldTarget(128, 127);
    PaintTarget(*newer, Pattern(128, 128));
    Gfx::RenderTexture* newerAddress = newer.get();
    Gfx::RenderTexture* olderAddress = older.get();
    RenderTexturePool::Return(older);
    RenderTexturePool::Return(newer);
    RenderTexturePool::Return(otherSize);
    const int64_t gpuBefore = GpuBitmapBytes.load();

    auto surface = MakeSurface(128, 128, true, 0x80FFFFFF);
    std::shared_ptr<Gfx::RenderTexture> current = surface->AcquireRenderTexture("Current", 0);

    EXPECT_EQ(current.get(), newerAddress);
    EXPECT_EQ(current->GetName(), "Vorbelin BitmapData Current");
    EXPECT_EQ(ReadTarget(*current), std::vector<uint32_t>(128 * 128, 0u));
    EXPECT_EQ(RenderTexturePool::Count(), 2u);
    EXPECT_EQ(RenderTexturePool::Bytes(), 128 * 128 * 4 + 128 * 127 * 4);
    EXPECT_EQ(GpuBitmapBytes.load(), gpuBefore + 128 * 128 * 4);
    EXPECT_EQ(surface->AcquireRenderTexture("Draw", 0).get(), olderAddress);
    EXPECT_EQ(surface->AcquireRenderTexture("Draw", 24)->GetDepthBits(), 24);
    EXPECT_EQ(RenderTexturePool::Count(), 1u);
    GpuBitmapBytes -= 2 * 128 * 128 * 4 + 128 * 128 * 8;
}

TEST_F(Pool, APooledMatchThatLostItsGlObjectsIsDroppedNotReused) {
    std::shared_ptr<Gfx::RenderTexture> slot = HeldTarget(32, 32);
    std::shared_ptr<Gfx::RenderTexture> pooled = slot;
    slot.reset();
    std::shared_ptr<Gfx::RenderTexture> only = HeldTarget(32, 32);
    Gfx::RenderTexture* address = only.get();
    RenderTexturePool::Return(only);
    ASSERT_EQ(RenderTexturePool::Count(), 1u);
    address->Destroy();

    EXPECT_EQ(RenderTexturePool::Take(32, 32, 0), nullptr);
    EXPECT_EQ(RenderTexturePool::Count(), 0u);
    EXPECT_EQ(RenderTexturePool::Bytes(), 0);
    GpuBitmapBytes -= 32 * 32 * 4;
}

TEST_F(Pool, DisposedSurfacesHandTheirTargetsToTheNextSurfaceOfTheSameSize) {
    auto first = MakeSurface(200, 100, true, 0);
    std::shared_ptr<Gfx::RenderTexture> target = first->BeginGpuDraw(false, false);
    first->EndGpuDraw();
    Gfx::RenderTexture* address = target.get();
    target.reset();
    first->Dispose();
    ASSERT_EQ(RenderTexturePool::Count(), 1u);

    auto second = MakeSurface(200, 100, true, 0xFFFFFFFF);
    EXPECT_EQ(second->BeginGpuDraw(false, false).get(), address);
    second->EndGpuDraw();
    EXPECT_EQ(second->GetPixel32(199, 99), 0xFFFFFFFFu);
}

// Fills the pool with 1024 x 1024 targets (4 MiB each), returned at the current time.
std::vector<std::weak_ptr<Gfx::RenderTexture>> FillPool(int count) {
    std::vector<std::weak_ptr<Gfx::RenderTexture>> weak;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<Gfx::RenderTexture> slot = HeldTarget(1024, 1024);
        weak.push_back(slot);
        RenderTexturePool::Return(slot);
    }
    return weak;
}

TEST_F(Pool, AFullPoolIsTrimmedToAt48MiBEvenWhenItsTargetsAreYoung) {
    std::vector<std::weak_ptr<Gfx::RenderTexture>> targets = FillPool(15);  // 60 MiB
    ASSERT_EQ(RenderTexturePool::Bytes(), 60 << 20);

    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 12u);
    EXPECT_EQ(RenderTexturePool::Bytes(), 48 << 20);
    // The oldest went first.
    EXPECT_TRUE(targets[2].expired());
    EXPECT_FALSE(targets[3].expired());

    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 12u);

    clockNow += 3 * Second - 1;
    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 12u);
    clockNow += 1;
    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 4u);
    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 0u);
    EXPECT_EQ(RenderTexturePool::Bytes(), 0);
}

TEST_F(Pool, ABigPoolLosesAtMostEightTargetsPerUpdate) {
    FillPool(30);  // 120 MiB
    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 22u);
    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 14u);
    RenderTexturePool::TrimStep();
    EXPECT_EQ(RenderTexturePool::Count(), 12u);
    RenderTexturePool::Trim(-1);
    EXPECT_EQ(RenderTexturePool::Count(), 0u);
}

}  // namespace

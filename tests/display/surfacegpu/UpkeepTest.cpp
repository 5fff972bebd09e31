// The periodic upkeep of bitmap memory: idle targets, demotion of idle processor
// pixels, dead surfaces, the budget and the census.

#include "base/gc/GcHeap.h"
#include "base/gc/GcObject.h"
#include "tests/display/surfacegpu/SurfaceGpuFixtures.h"

using namespace SurfaceGpuTest;

namespace {

class Upkeep : public GpuSurfaceTest {};

void Draw(SwfBitmapSurface& surface) {
    PaintTarget(*surface.BeginGpuDraw(false, false), Pattern(surface.Width(), surface.Height()));
    surface.EndGpuDraw();
}

TEST_F(Upkeep, IdleTargetsOfProcessorSurfacesGoBackToThePoolAfterThreeSeconds) {
    auto surface = MakeSurface(300, 300, true, 0);
    Draw(*surface);
    const int64_t drawnAt = clockNow;
    surface->SyncFromGpu();  // large: keeps its targets
    ASSERT_NE(surface->Gpu()->currentTarget, nullptr);
    const size_t pooled = RenderTexturePool::Count();

    clockNow = drawnAt + 3 * Second - 1;
    BitmapSurfaces::Upkeep();
    EXPECT_NE(surface->Gpu()->currentTarget, nullptr);

    clockNow = drawnAt + 3 * Second;
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(surface->Gpu()->currentTarget, nullptr);
    EXPECT_EQ(RenderTexturePool::Count(), pooled + 1);
    EXPECT_EQ(BitmapSurfaces::TrackedCount(), 1u);
}

TEST_F(Upkeep, IdleGpuResidentSurfacesKeepTheirContentButDropScratchAndUpload) {
    auto surface = MakeSurface(300, 300, true, 0x80FFFFFF);
    PaintTarget(*surface->BeginGpuDrawPremultiplied(true), Pattern(300, 300, 90));
    surface->EndGpuDraw();
    surface->GetSourceTexture();  // straight copy
    surface->EnsureUploadTexture();
    const int64_t drawnAt = clockNow;
    ASSERT_NE(surface->Gpu()->drawTarget, nullptr);
    ASSERT_NE(surface->Gpu()->straightTarget, nullptr);
    const int64_t gpuBytes = GpuBitmapBytes.load();

    clockNow = drawnAt + 3 * Second - 1;
    BitmapSurfaces::Upkeep();
    EXPECT_NE(surface->Gpu()->drawTarget, nullptr);

    clockNow = drawnAt + 3 * Second;
    surface->GetSourceTexture();  // sampled again just now: the straight copy stays
    BitmapSurfaces::Upkeep();
    EXPECT_NE(surface->Gpu()->currentTarget, nullptr);
    EXPECT_EQ(surface->Gpu()->drawTarget, nullptr);
    EXPECT_EQ(surface->Gpu()->uploadTexture, nullptr);
    EXPECT_NE(surface->Gpu()->straightTarget, nullptr);
    EXPECT_TRUE(surface->IsGpuResident());
    EXPECT_EQ(GpuBitmapBytes.load(), gpuBytes - 2 * 300 * 300 * 4);

    clockNow += 3 * Second;
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(surface->Gpu()->straightTarget, nullptr);
    EXPECT_FALSE(surface->IsStraightCopyValid());
    EXPECT_NE(surface->Gpu()->currentTarget, nullptr);
}

TEST_F(Upkeep, LargeUntouchedPixelsMoveToTheGpuTenSecondsAfterTheLastTouch) {
    for (const auto& [w, h, moves] : {std::tuple{256, 256, true}, std::tuple{255, 256, false}}) {
        auto surface = MakeSurface(w, h, true, 0);
        const std::vector<uint32_t> words = Pattern(w, h, 200);
        surface->SetAllPixels(words);
        surface->GetUploadTexture();
        const int64_t processorBytes = ProcessorBitmapBytes.load();

        BitmapSurfaces::Upkeep();  // finds it touched
        const int64_t seen = clockNow;
        EXPECT_EQ(surface->LastProcessorAccess(), seen);
        clockNow = seen + 10 * Second - 1;
        BitmapSurfaces::Upkeep();
        EXPECT_TRUE(surface->HasPixels());
        clockNow = seen + 10 * Second;
        BitmapSurfaces::Upkeep();

        EXPECT_EQ(surface->IsDemoted(), moves) << w;
        EXPECT_EQ(surface->HasPixels(), !moves) << w;
        EXPECT_EQ(surface->IsGpuResident(), moves) << w;
        if (moves) {
            EXPECT_EQ(ProcessorBitmapBytes.load(), processorBytes - int64_t(words.size()) * 4);
            EXPECT_EQ(surface->ProcessorBytesAccounted(), 0);
            EXPECT_EQ(surface->Gpu()->uploadTexture, nullptr);
            EXPECT_EQ(ReadTarget(*surface->Gpu()->currentTarget), words);
            EXPECT_EQ(surface->GetPixel32(3, 3), PixelFormat::RoundTripStored(words[Index(*surface, 3, 3)]));
        }
        clockNow += Second;
    }
}

TEST_F(Upkeep, ASurfaceReadBackAfterMovingToTheGpuStaysOnTheProcessorForGood) {
    auto surface = MakeSurface(256, 256, false, 0);
    surface->SetAllPixels(Pattern(256, 256));
    surface->GetUploadTexture();
    BitmapSurfaces::Upkeep();
    clockNow += 10 * Second;
    BitmapSurfaces::Upkeep();
    ASSERT_TRUE(surface->IsDemoted());

    surface->GetUploadTexture();  // reads back and uploads again
    ASSERT_TRUE(surface->IsReadAfterDemotion());
    for (int i = 0; i < 5; ++i) {
        clockNow += 11 * Second;
        BitmapSurfaces::Upkeep();
    }
    EXPECT_TRUE(surface->HasPixels());
    EXPECT_FALSE(surface->IsGpuResident());
}

TEST_F(Upkeep, PendingFillsLeaveTheProcessorWithoutAGpuCopy) {
    auto surface = MakeSurface(256, 256, true, 0x40302010);
    surface->GetUploadTexture();  // materialises the fill and uploads it
    ASSERT_TRUE(surface->HasPendingFill());
    BitmapSurfaces::Upkeep();
    clockNow += 10 * Second;
    BitmapSurfaces::Upkeep();
    EXPECT_FALSE(surface->HasPixels());
    EXPECT_FALSE(surface->IsGpuResident());
    EXPECT_FALSE(surface->IsDemoted());
    EXPECT_EQ(surface->Gpu()->currentTarget, nullptr);
    EXPECT_EQ(surface->GetPixel32(10, 10), SwfBitmapSurface::ConvertPixel(0x40302010));
}

TEST_F(Upkeep, DeadSurfacesHaveTheirTexturesReleasedAndLeaveTheList) {
    const int64_t gpuBefore = GpuBitmapBytes.load();
    {
        auto surface = MakeSurface(300, 300, true, 0x80FFFFFF);
        surface->GetUploadTexture();
        Draw(*surface);
        surface->BeginGpuDraw(true, false);
        surface->EndGpuDraw();
        surface->GetUploadTexture();  // large: reads back and keeps its targets
        ASSERT_EQ(BitmapSurfaces::TrackedCount(), 1u);
    }
    EXPECT_GT(GpuBitmapBytes.load(), gpuBefore);
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(BitmapSurfaces::TrackedCount(), 0u);
    EXPECT_EQ(GpuBitmapBytes.load(), gpuBefore);
    EXPECT_EQ(RenderTexturePool::Count(), 2u);  // current and draw
}

TEST_F(Upkeep, StatisticsBalanceToZeroOnceEverythingIsReleased) {
    const int64_t gpuBefore = GpuBitmapBytes.load();
    const int64_t processorBefore = ProcessorBitmapBytes.load();
    {
        std::vector<std::shared_ptr<SwfBitmapSurface>> surfaces;
        for (int i = 0; i < 6; ++i) {
            auto s = MakeSurface(40 + i * 50, 30 + i * 40, i % 2 == 0, 0x11223344u * uint32_t(i));
            s->SetPixel32(1, 1, 0xFF00FF00);
            s->GetUploadTexture();
            PaintTarget(*s->BeginGpuDraw(i % 3 == 0, i % 2 == 1), Pattern(s->Width(), s->Height(), 128));
            s->EndGpuDraw();
            s->GetSourceTexture();
            s->GetPixel32(0, 0);
            s->GetUploadTexture();
            surfaces.push_back(s);
        }
        surfaces[0]->Dispose();
        surfaces[1]->MakeTextureSnapshot();
        clockNow += 20 * Second;
        BitmapSurfaces::Upkeep();
        BitmapSurfaces::Upkeep();
    }
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(BitmapSurfaces::TrackedCount(), 0u);
    RenderTexturePool::Trim(-1);
    EXPECT_EQ(RenderTexturePool::Bytes(), 0);
    EXPECT_EQ(GpuBitmapBytes.load(), gpuBefore);
    EXPECT_EQ(ProcessorBitmapBytes.load(), processorBefore);
}

TEST_F(Upkeep, ReleaseAllGpuGivesUpGpuContentAndEmptiesListAndPool) {
    auto resident = MakeSurface(64, 64, true, 0);
    Draw(*resident);
    auto uploaded = MakeSurface(64, 64, true, 0);
    uploaded->SetAllPixels(Pattern(64, 64));
    uploaded->GetUploadTexture();
    auto disposed = MakeSurface(64, 64, true, 0);
    Draw(*disposed);
    disposed->Dispose();
    ASSERT_EQ(RenderTexturePool::Count(), 1u);

    BitmapSurfaces::ReleaseAllGpu();

    EXPECT_EQ(BitmapSurfaces::TrackedCount(), 0u);
    EXPECT_EQ(RenderTexturePool::Count(), 0u);
    for (auto* s : {resident.get(), uploaded.get()}) {
        EXPECT_FALSE(s->IsTracked());
        EXPECT_FALSE(s->IsGpuResident());
        EXPECT_TRUE(s->IsUploadStale());
        EXPECT_FALSE(s->Gpu()->HasAny());
    }
    EXPECT_EQ(BitmapSurfaces::GpuBaseline(), GpuBitmapBytes.load());
    EXPECT_EQ(BitmapSurfaces::ProcessorBaseline(), ProcessorBitmapBytes.load());
    // Tracked again on the next GPU use.
    uploaded->GetUploadTexture();
    EXPECT_TRUE(uploaded->IsTracked());
    EXPECT_EQ(BitmapSurfaces::TrackedCount(), 1u);
    EXPECT_EQ(ReadTexture(*uploaded->Gpu()->uploadTexture), Pattern(64, 64));
}

TEST_F(Upkeep, TheCensusCountsSurfacesByStateAndResources) {
    EXPECT_EQ(BitmapSurfaces::DescribeTracked(), "0 tracked, 0 idle:");

    auto drawnLongAgo = MakeSurface(16, 16, true, 0);
    drawnLongAgo->SetAllPixels(Pattern(16, 16));
    drawnLongAgo->GetUploadTexture();
    clockNow += 10 * Second;
    auto drawnNow = MakeSurface(16, 16, true, 0);
    Draw(*drawnNow);
    drawnNow->GetPixel32(0, 0);  // small: its targets go
    drawnNow->GetUploadTexture();
    {
        auto dead = MakeSurface(16, 16, true, 0);
        dead->BeginGpuDraw(false, false);
        dead->EndGpuDraw();
    }
    EXPECT_EQ(BitmapSurfaces::DescribeTracked(), "3 tracked, 1 idle: [C ---T] 2 [dead C---] 1");

    auto resident = MakeSurface(16, 16, true, 0);
    resident->BeginGpuDraw(true, true);
    resident->EndGpuDraw();
    resident->GetSourceTexture();
    EXPECT_EQ(BitmapSurfaces::DescribeTracked(), "4 tracked, 1 idle: [C ---T] 2 [G CDS-] 1 [dead C---] 1");
}

// A managed object that owns a surface, as a script's BitmapData does.
class SurfaceHolder : public GcObject {
public:
    explicit SurfaceHolder(std::shared_ptr<SwfBitmapSurface> surface) : surface_(std::move(surface)) {}

private:
    std::shared_ptr<SwfBitmapSurface> surface_;
};

TEST_F(Upkeep, GrowthBeyondTheBudgetForcesACollectionAndMovesTheBaselines) {
    BitmapSurfaces::Upkeep();
    std::weak_ptr<SwfBitmapSurface> weak;
    {
        auto surface = MakeSurface(64, 64, true, 0);
        surface->GetUploadTexture();
        weak = surface;
        GcNew<SurfaceHolder>(std::move(surface));  // unreachable: nothing roots it
    }
    ASSERT_FALSE(weak.expired());
    const int64_t baseline = BitmapSurfaces::ProcessorBaseline() + BitmapSurfaces::GpuBaseline();
    const int64_t grown =
        baseline + BitmapSurfaces::MemoryBudgetBytes - ProcessorBitmapBytes.load() - GpuBitmapBytes.load();
    ProcessorBitmapBytes += grown;  // exactly at the budget: not over
    EXPECT_FALSE(BitmapSurfaces::IsOverBudget());
    ProcessorBitmapBytes += 1;
    EXPECT_TRUE(BitmapSurfaces::IsOverBudget());
    const int64_t forced = BitmapSurfaces::ForcedCollections();
    const uint64_t collections = GcHeap::Instance().Collections();

    BitmapSurfaces::OnMovieFrame();

    EXPECT_EQ(BitmapSurfaces::ForcedCollections(), forced + 1);
    EXPECT_EQ(GcHeap::Instance().Collections(), collections + 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(BitmapSurfaces::TrackedCount(), 0u);
    EXPECT_EQ(BitmapSurfaces::ProcessorBaseline(), ProcessorBitmapBytes.load());
    EXPECT_EQ(BitmapSurfaces::GpuBaseline(), GpuBitmapBytes.load());
    EXPECT_FALSE(BitmapSurfaces::IsOverBudget());

    // Without a forced collection the baselines only follow the counts downwards.
    ProcessorBitmapBytes -= grown + 1;
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(BitmapSurfaces::ProcessorBaseline(), ProcessorBitmapBytes.load());
    ProcessorBitmapBytes += 1000;
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(BitmapSurfaces::ProcessorBaseline(), ProcessorBitmapBytes.load() - 1000);
    ProcessorBitmapBytes -= 1000;
    EXPECT_EQ(BitmapSurfaces::ForcedCollections(), forced + 1);
}

TEST_F(Upkeep, MovieFramesRunTheUpkeepOnEvery32ndFrameOrWhenHalfASecondPassed) {
    auto surface = MakeSurface(16, 16, true, 0);
    surface->GetUploadTexture();
    BitmapSurfaces::Upkeep();
    // Each upkeep clears touched; touching again between frames shows which frames ran it.
    int runs = 0;
    for (int frame = 0; frame < 64; ++frame) {
        surface->EnsurePixels();
        BitmapSurfaces::OnMovieFrame();
        if (!surface->IsTouched()) ++runs;
    }
    EXPECT_EQ(runs, 2);

    EXPECT_FALSE(BitmapSurfaces::IsUpkeepDue());
    clockNow += BitmapSurfaces::UpkeepSpacingNanoseconds - 1;
    EXPECT_FALSE(BitmapSurfaces::IsUpkeepDue());
    clockNow += 1;
    EXPECT_TRUE(BitmapSurfaces::IsUpkeepDue());
    surface->EnsurePixels();
    BitmapSurfaces::OnMovieFrame();
    EXPECT_FALSE(surface->IsTouched());
    EXPECT_FALSE(BitmapSurfaces::IsUpkeepDue());
}

TEST_F(Upkeep, TheNoiseCacheIsEmptiedFirst) {
    int clears = 0;
    BitmapSurfaces::SetNoiseCacheClear([&] { ++clears; });
    BitmapSurfaces::Upkeep();
    BitmapSurfaces::Upkeep();
    BitmapSurfaces::SetNoiseCacheClear(nullptr);
    BitmapSurfaces::Upkeep();
    EXPECT_EQ(clears, 2);
}

}  // namespace

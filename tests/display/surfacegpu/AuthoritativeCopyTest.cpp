// Which copy of a surface's content is authoritative, and how the two sides hand over.

#include "tests/display/surfacegpu/SurfaceGpuFixtures.h"

using namespace SurfaceGpuTest;

namespace {

class AuthoritativeCopy : public GpuSurfaceTest {};

// Draws the pattern onto the surface on the GPU, as BitmapData.draw would.
void DrawPattern(SwfBitmapSurface& surface, const std::vector<uint32_t>& words, bool intoScratch = false) {
    std::shared_ptr<Gfx::RenderTexture> target = surface.BeginGpuDraw(intoScratch, false);
    PaintTarget(*target, words);
    surface.EndGpuDraw();
}

TEST_F(AuthoritativeCopy, ScriptWriteAfterGpuDrawReadsTheGpuContentBackFirst) {
    auto surface = MakeSurface(300, 300, true, 0xFF000000);
    const std::vector<uint32_t> drawn = Pattern(300, 300);
    DrawPattern(*surface, drawn);
    ASSERT_TRUE(surface->IsGpuResident());
    const uint32_t versionAfterDraw = surface->Version();

    surface->SetPixel32(5, 7, 0xFF112233);

    EXPECT_FALSE(surface->IsGpuResident());
    EXPECT_TRUE(surface->IsUploadStale());
    EXPECT_EQ(surface->Version(), versionAfterDraw + 1);
    std::vector<uint32_t> expected = drawn;
    expected[Index(*surface, 5, 7)] = PixelFormat::MakeStored(0x11, 0x22, 0x33, 0xFF);
    EXPECT_EQ(surface->EnsurePixels(), expected);
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 1);
    EXPECT_EQ(BitmapReadbackStats::Pixels.load(), 300 * 300);
    // Above 65,536 pixels the targets stay for the next draw.
    EXPECT_NE(surface->Gpu()->currentTarget, nullptr);
}

TEST_F(AuthoritativeCopy, GpuDrawAfterScriptWriteStartsFromTheUploadedPixels) {
    auto surface = MakeSurface(40, 30, true, 0x00000000);
    const std::vector<uint32_t> written = Pattern(40, 30);
    surface->SetAllPixels(written);

    std::shared_ptr<Gfx::RenderTexture> target = surface->BeginGpuDraw(false, false);

    ASSERT_NE(surface->Gpu()->uploadTexture, nullptr);
    EXPECT_FALSE(surface->IsUploadStale());
    EXPECT_EQ(ReadTexture(*surface->Gpu()->uploadTexture), written);
    EXPECT_EQ(ReadTarget(*target), written);
    EXPECT_EQ(target->GetName(), "Vorbelin BitmapData Current");
    EXPECT_EQ(surface->Gpu()->uploadTexture->GetName(), "Vorbelin BitmapData Texture");

    const uint32_t before = surface->Version();
    surface->EndGpuDraw();
    EXPECT_TRUE(surface->IsGpuResident());
    EXPECT_EQ(surface->Version(), before + 1);
    // The first draw lets the upload texture go; later ones keep a new one.
    EXPECT_EQ(surface->Gpu()->uploadTexture, nullptr);
    surface->SetPixel32(0, 0, 0xFFFFFFFF);
    surface->GetUploadTexture();
    DrawPattern(*surface, written);
    EXPECT_NE(surface->Gpu()->uploadTexture, nullptr);
}

TEST_F(AuthoritativeCopy, DrawIntoScratchCopiesTheContentAndSwapsAtTheEnd) {
    auto surface = MakeSurface(300, 300, false, 0xFF000000);
    const std::vector<uint32_t> first = Pattern(300, 300);
    DrawPattern(*surface, first);
    std::shared_ptr<Gfx::RenderTexture> oldCurrent = surface->Gpu()->currentTarget;

    std::shared_ptr<Gfx::RenderTexture> scratch = surface->BeginGpuDraw(true, false);
    ASSERT_NE(scratch, oldCurrent);
    EXPECT_EQ(scratch->GetName(), "Vorbelin BitmapData Draw");
    EXPECT_EQ(ReadTarget(*scratch), first);
    surface->EndGpuDraw();

    EXPECT_EQ(surface->Gpu()->currentTarget, scratch);
    EXPECT_EQ(surface->Gpu()->drawTarget, oldCurrent);
}

TEST_F(AuthoritativeCopy, UniformFillsOfExtremeChannelsStartDrawsWithAClearAndTrackTheChangedRectangle) {
    auto red = MakeSurface(32, 32, false, 0xFFFF0000);
    std::shared_ptr<Gfx::RenderTexture> target = red->BeginGpuDraw(false, false);
    EXPECT_EQ(red->Gpu()->uploadTexture, nullptr);
    EXPECT_FALSE(red->HasPixels());
    EXPECT_EQ(ReadTarget(*target), std::vector<uint32_t>(32 * 32, PixelFormat::MakeStored(255, 0, 0, 255)));
    red->NoteGpuDrawRect(4, 5, 6, 7);
    red->EndGpuDraw();

    uint32_t background = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(red->TryGetChangedRegion(background, x, y, w, h));
    EXPECT_EQ(background, PixelFormat::MakeStored(255, 0, 0, 255));
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{4, 5, 6, 7}));

    // The next draw unites its rectangle with the tracked one.
    red->BeginGpuDraw(false, false);
    red->NoteGpuDrawRect(20, 1, 2, 2);
    red->EndGpuDraw();
    ASSERT_TRUE(red->TryGetChangedRegion(background, x, y, w, h));
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{4, 1, 18, 11}));

    // A draw that records nothing ends the tracking.
    red->BeginGpuDraw(false, false);
    red->EndGpuDraw();
    EXPECT_FALSE(red->TryGetChangedRegion(background, x, y, w, h));

    auto darkRed = MakeSurface(32, 32, false, 0xFF800000);
    darkRed->BeginGpuDraw(false, false);
    EXPECT_NE(darkRed->Gpu()->uploadTexture, nullptr);
    darkRed->NoteGpuDrawRect(0, 0, 1, 1);
    darkRed->EndGpuDraw();
    EXPECT_FALSE(darkRed->TryGetChangedRegion(background, x, y, w, h));
}

TEST_F(AuthoritativeCopy, PremultipliedClearsNeedAlphaZeroOrFull) {
    struct Case {
        uint32_t fill;
        bool premultiplied;
        bool clears;
    };
    const Case cases[] = {
        {0x00FFFFFF, true, true},   // alpha 0 clears to transparent black
        {0x00FFFFFF, false, true},  // straight: stored as given
        {0x80FFFFFF, true, false},  // partial alpha cannot be stated premultiplied
        {0x80FFFFFF, false, true}, {0xFF00FF00, true, true}, {0xFF00FE00, false, false},
    };
    for (const Case& c : cases) {
        auto surface = MakeSurface(8, 8, true, c.fill);
        Gfx::RenderTexture target(8, 8, 0);
        target.Create();
        EXPECT_EQ(surface->TryGpuClear(target, c.premultiplied), c.clears) << std::hex << c.fill;
        if (c.clears) {
            uint32_t stored = PixelFormat::ToStored(c.fill, true);
            if (c.premultiplied && PixelFormat::StoredA(stored) == 0) stored = 0;
            EXPECT_EQ(ReadTarget(target)[0], stored) << std::hex << c.fill;
        }
    }
    // A surface that no longer holds its fill never clears.
    auto written = MakeSurface(8, 8, true, 0);
    written->SetPixel32(0, 0, 0xFF000000);
    Gfx::RenderTexture target(8, 8, 0);
    target.Create();
    EXPECT_FALSE(written->TryGpuClear(target, false));
}

TEST_F(AuthoritativeCopy, UniformColourIsReportedOnlyWhileTheFillIsTheContent) {
    auto surface = MakeSurface(16, 16, true, 0x40102030);
    uint32_t fill = 0;
    ASSERT_TRUE(surface->TryGetUniformColor(fill));
    EXPECT_EQ(fill, PixelFormat::MakeStored(0x10, 0x20, 0x30, 0x40));
    surface->BeginGpuDraw(false, false);
    surface->EndGpuDraw();
    EXPECT_FALSE(surface->TryGetUniformColor(fill));
    EXPECT_EQ(BitmapTextures::UniformTexel()->GetName(), "Vorbelin Uniform Bitmap Texel");
    EXPECT_EQ(ReadTexture(*BitmapTextures::UniformTexel()), std::vector<uint32_t>{0xFFFFFFFFu});
}

TEST_F(AuthoritativeCopy, SmallSurfacesDropTheirTargetsAfterAReadBackAndLargeOnesKeepThem) {
    for (const auto& [w, h, keeps] : {std::tuple{256, 256, false}, std::tuple{257, 256, true}}) {
        auto surface = MakeSurface(w, h, true, 0);
        PaintTarget(*surface->BeginGpuDrawPremultiplied(true), Pattern(w, h, 128));
        surface->EndGpuDraw();
        surface->GetSourceTexture();
        ASSERT_TRUE(surface->IsStraightCopyValid());
        surface->SyncFromGpu();
        EXPECT_EQ(surface->Gpu()->currentTarget != nullptr, keeps) << w;
        EXPECT_EQ(surface->Gpu()->drawTarget != nullptr, keeps) << w;
        EXPECT_EQ(surface->Gpu()->straightTarget != nullptr, keeps) << w;
        if (!keeps) {
            EXPECT_FALSE(surface->IsStraightCopyValid());
        }
    }
}

TEST_F(AuthoritativeCopy, SourceTextureStandsForTheUploadUntilAGpuDrawReplacesIt) {
    auto texture = std::make_shared<Gfx::Texture2D>(4, 4, Gfx::TextureFormat::RGBA8, false, true);
    const std::vector<uint32_t> words = Pattern(4, 4, 200);
    texture->SetPixels32(reinterpret_cast<const Gfx::Color32*>(words.data()), words.size());
    texture->Apply(false, false);
    auto surface = SwfBitmapSurface::FromTexture(texture, true);
    ASSERT_EQ(surface->SourceTexture(), texture);

    EXPECT_EQ(surface->GetUploadTexture(), texture);
    EXPECT_EQ(surface->GetSourceTexture(), texture);

    std::shared_ptr<Gfx::RenderTexture> target = surface->BeginGpuDraw(false, false);
    EXPECT_EQ(ReadTarget(*target), words);
    surface->EndGpuDraw();
    EXPECT_EQ(surface->SourceTexture(), nullptr);
    EXPECT_EQ(surface->GetSourceTexture(), surface->Gpu()->currentTarget);
}

TEST_F(AuthoritativeCopy, DisposeGivesUpGpuContentAndCountsEveryTextureOut) {
    const int64_t gpuBefore = GpuBitmapBytes.load();
    const int64_t processorBefore = ProcessorBitmapBytes.load();
    {
        auto surface = MakeSurface(64, 64, true, 0x80123456);
        surface->GetUploadTexture();
        DrawPattern(*surface, Pattern(64, 64), true);
        surface->GetSourceTexture();
        surface->SetPixel32(1, 1, 0);
        surface->GetUploadTexture();
        surface->BeginGpuDrawPremultiplied(true);
        surface->EndGpuDraw();
        surface->GetSourceTexture();
        auto other = MakeSurface(3000, 2, false, 0);
        other->GetUploadTexture();
        EXPECT_GT(GpuBitmapBytes.load(), gpuBefore);

        surface->Dispose();
        other->Dispose();
        EXPECT_FALSE(surface->IsGpuResident());
        EXPECT_FALSE(surface->Gpu()->HasAny());
        // Pooled targets are counted in the pool, not in the statistic.
        EXPECT_EQ(GpuBitmapBytes.load(), gpuBefore);
        EXPECT_GT(RenderTexturePool::Count(), 0u);
    }
    BitmapSurfaces::ReleaseAllGpu();
    EXPECT_EQ(RenderTexturePool::Count(), 0u);
    EXPECT_EQ(RenderTexturePool::Bytes(), 0);
    EXPECT_EQ(GpuBitmapBytes.load(), gpuBefore);
    EXPECT_EQ(ProcessorBitmapBytes.load(), processorBefore);
}

}  // namespace

// Sequences of GPU-side surface operations (draws, read-backs of pixels and
// rectangles, region transfers, snapshots, disposal, upkeep with a moving clock)
// driven by arbitrary bytes: nothing may read out of bounds, read-backs must agree
// with the drawn content, and the memory statistics must balance at the end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/core/ProcessCounters.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/PixelFormat.h"
#include "display/bitmap/RenderTexturePool.h"
#include "display/bitmap/SurfaceGpuResources.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Graphics.h"
#include "gfx/Texture.h"
#include "fuzz/support/FuzzInput.h"

namespace {

using Input = FuzzInput;

void Check(bool condition) {
    if (!condition) std::abort();
}

int64_t fuzzNow = 0;
int64_t FuzzClock() {
    return fuzzNow;
}

// Fills the target with one opaque colour per script row, so read-backs can be checked.
void PaintRows(Gfx::RenderTexture& target, uint8_t seed) {
    const int w = target.GetWidth(), h = target.GetHeight();
    std::vector<Gfx::Color32> texels(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x)
            texels[size_t(row) * w + x] = Gfx::Color32{uint8_t(row + seed), uint8_t(x), seed, 255};
    }
    Gfx::Texture2D source(w, h, Gfx::TextureFormat::RGBA8, false, true);
    source.SetPixels32(texels);
    source.Apply(false, false);
    Gfx::Graphics::Blit(&source, &target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    BitmapSurfaces::SetClockForTesting(&FuzzClock);
    BitmapSurfaces::ReleaseAllGpu();
    fuzzNow = 1000000000;
    const int64_t gpuBefore = GpuBitmapBytes.load();
    const int64_t processorBefore = ProcessorBitmapBytes.load();
    {
        std::vector<std::shared_ptr<SwfBitmapSurface>> surfaces;
        std::vector<std::shared_ptr<Gfx::Texture2D>> snapshots;
        // Surface sizes stay small; a few cross the thresholds (1,024 and 65,536 pixels).
        const int sizes[][2] = {{1, 1}, {31, 33}, {32, 32}, {64, 8}, {257, 256}, {5000, 1}};
        for (int i = 0; i < 3; ++i) {
            const auto& s = sizes[in.Byte() % 6];
            surfaces.push_back(std::make_shared<SwfBitmapSurface>(s[0], s[1], in.Byte() & 1, in.Word()));
        }
        int steps = 0;
        while (!in.Empty() && steps++ < 64) {
            SwfBitmapSurface& surface = *surfaces[in.Byte() % surfaces.size()];
            const int w = surface.Width(), h = surface.Height();
            switch (in.Byte() % 14) {
                case 0: {
                    const bool scratch = in.Byte() & 1;
                    const bool premultiplied = in.Byte() & 1;
                    const uint8_t seed = in.Byte();
                    if (std::shared_ptr<Gfx::RenderTexture> target = surface.BeginGpuDraw(scratch, premultiplied)) {
                        PaintRows(*target, seed);
                        surface.NoteGpuDrawRect(in.Coordinate(w), in.Coordinate(h), in.Coordinate(w), in.Coordinate(h));
                    }
                    surface.EndGpuDraw();
                    if (surface.IsGpuResident()) {
                        // Opaque rows: every read path answers the painted colour.
                        const int x = in.Coordinate(w), y = in.Coordinate(h);
                        if (x >= 0 && y >= 0 && x < w && y < h) {
                            const uint32_t argb = surface.GetPixel32(x, y);
                            Check(argb == (0xFF000000u | uint32_t(uint8_t(h - 1 - y + seed)) << 16 |
                                           uint32_t(uint8_t(x)) << 8 | seed));
                        }
                    }
                    break;
                }
                case 1:
                    surface.SetPixel32(in.Coordinate(w), in.Coordinate(h), in.Word());
                    break;
                case 2:
                    surface.GetPixel32(in.Coordinate(w), in.Coordinate(h));
                    break;
                case 3: {
                    int stride = 0;
                    const int x = in.Coordinate(w), y = in.Coordinate(h), rw = in.Coordinate(w), rh = in.Coordinate(h);
                    if (const uint32_t* rows = surface.ReadRegionFromGpu(x, y, rw, rh, stride)) {
                        Check(stride >= rw);
                        volatile uint32_t sink = 0;
                        for (int i = 0; i < rh; ++i) {
                            for (int j = 0; j < rw; ++j) sink = sink + rows[int64_t(i) * stride + j];
                        }
                    }
                    break;
                }
                case 4:
                    surface.GetSourceTexture();
                    break;
                case 5: {
                    bool premultiplied = false;
                    surface.GetDrawSourceTexture(premultiplied);
                    break;
                }
                case 6:
                    surface.SyncFromGpu();
                    break;
                case 7: {
                    const int x = in.Coordinate(w), y = in.Coordinate(h), rw = in.Coordinate(w), rh = in.Coordinate(h);
                    // The texture itself stays small; the surface must reject rectangles it cannot hold.
                    Gfx::Texture2D region(rw > 0 && rw <= w ? rw : 1, rh > 0 && rh <= h ? rh : 1,
                                          Gfx::TextureFormat::RGBA8, false, true);
                    surface.UploadRegionToTexture(x, y, rw, rh, region, in.Byte() & 1);
                    surface.WriteRegionFromTexture(in.Coordinate(w), in.Coordinate(h), rw, rh, region, in.Byte() & 1);
                    break;
                }
                case 8:
                    snapshots.push_back(surface.MakeTextureSnapshot());
                    break;
                case 9:
                    surface.Dispose();
                    break;
                case 10:
                    fuzzNow += int64_t(in.Byte()) * 100000000;
                    BitmapSurfaces::Upkeep();
                    break;
                case 11:
                    RenderTexturePool::TrimStep();
                    break;
                case 12: {
                    const auto& s = sizes[in.Byte() % 6];
                    surfaces[in.Byte() % surfaces.size()] =
                        std::make_shared<SwfBitmapSurface>(s[0], s[1], in.Byte() & 1, in.Word());
                    break;
                }
                case 13:
                    surface.GetUploadTexture();
                    break;
            }
        }
        Check(BitmapSurfaces::DescribeTracked().find(" tracked, ") != std::string::npos);
    }
    BitmapSurfaces::Upkeep();
    BitmapSurfaces::ReleaseAllGpu();
    Check(RenderTexturePool::Bytes() == 0);
    Check(GpuBitmapBytes.load() == gpuBefore);
    Check(ProcessorBitmapBytes.load() == processorBefore);
    return 0;
}

// The GPU side of bitmap surfaces: the upload texture, the current, draw and straight
// render targets, which copy is authoritative, alpha conversion between straight and
// premultiplied content, read-backs (whole, one pixel, one rectangle) and textures
// made from surfaces. Memory upkeep and the tracked list are in BitmapSurfaces.cpp.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "base/core/ProcessCounters.h"
#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/BitmapTextures.h"
#include "display/bitmap/RenderTexturePool.h"
#include "display/bitmap/SurfaceGpuResources.h"
#include "display/bitmap/TextureRegistry.h"
#include "gfx/Graphics.h"
#include "gfx/Texture.h"

namespace {

// Surfaces up to this many pixels give their render targets up after a full
// read-back: they are cheap to upload again and often read every frame.
constexpr int64_t KeepTargetsAbovePixels = 65536;
// Smaller surfaces read back whole at once: single-pixel reads would cost as much.
constexpr int64_t SinglePixelReadMinPixels = 1024;
constexpr int32_t SinglePixelReadsPerVersion = 4;
constexpr int32_t RegionReadsPerVersion = 2;

constexpr int AlphaPassPremultiply = 0;
constexpr int AlphaPassStraighten = 1;

// One region read-back per thread; its id tells a surface whether the buffer still
// holds that surface's last read.
struct RegionBuffer {
    std::vector<uint32_t> words;
    uint64_t readId = 0;
};
thread_local RegionBuffer regionBuffer;
std::atomic<uint64_t> nextRegionReadId{0};

std::string TargetName(std::string_view suffix) {
    std::string name = "Vorbelin BitmapData ";
    name += suffix;
    return name;
}

bool SameSize(const Gfx::Texture& texture, int32_t width, int32_t height) {
    return texture.GetWidth() == width && texture.GetHeight() == height;
}

// Times a read-back into the statistics; the software device has no separate GPU
// wait, so both totals get the same time.
class ReadbackTimer {
public:
    ReadbackTimer() : start_(std::chrono::steady_clock::now()) {}
    ~ReadbackTimer() {
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
        BitmapReadbackStats::TotalNanoseconds.fetch_add(elapsed, std::memory_order_relaxed);
        BitmapReadbackStats::GpuWaitNanoseconds.fetch_add(elapsed, std::memory_order_relaxed);
    }

private:
    std::chrono::steady_clock::time_point start_;
};

void CountReadback(int64_t pixels) {
    BitmapReadbackStats::Reads.fetch_add(1, std::memory_order_relaxed);
    BitmapReadbackStats::Pixels.fetch_add(pixels, std::memory_order_relaxed);
}

uint32_t UnpremultiplyWord(uint32_t word) {
    const StoredBytes b = PixelFormat::UnpremultiplyPixel(PixelFormat::StoredR(word), PixelFormat::StoredG(word),
                                                          PixelFormat::StoredB(word), PixelFormat::StoredA(word));
    return PixelFormat::MakeStored(b.r, b.g, b.b, b.a);
}

// The GPU copy of a surface: full size, or reduced for an oversized one.
std::shared_ptr<Gfx::Texture2D> NewSurfaceTexture(int32_t width, int32_t height, bool oversized) {
    if (oversized) {
        const int factor = BitmapLimits::DownscaleFactor(width, height);
        width = (width + factor - 1) / factor;
        height = (height + factor - 1) / factor;
    }
    return Gfx::Texture2D::CreateWithoutCpuCopy(width, height, Gfx::TextureFormat::RGBA8, false, true);
}

}  // namespace

// ---- authoritative copy ----

void SwfBitmapSurface::SyncFromGpu() {
    if (!gpuResident || !gpu || !gpu->currentTarget) return;
    if (demoted) readAfterDemotion = true;
    CountReadback(PixelCount());
    std::vector<uint32_t>& words = EnsurePixels();
    bool read = false;
    if (int64_t(words.size()) == PixelCount()) {
        ReadbackTimer timer;
        read = gpu->currentTarget->ReadPixels(0, 0, width, height, reinterpret_cast<uint8_t*>(words.data()));
    }
    if (read && transparent && gpuContentPremultiplied) {
        PixelFormat::UnpremultiplyStoredPixels(words.data(), words.size());
    }
    uploadStale = true;
    gpuResident = false;
    alphaKnownOpaque = false;
    pendingFill = false;
    if (PixelCount() <= KeepTargetsAbovePixels) {
        BitmapTextures::DropTexture(gpu->currentTarget);
        BitmapTextures::DropTexture(gpu->drawTarget);
        BitmapTextures::DropTexture(gpu->straightTarget);
        straightCopyValid = false;
    }
}

void SwfBitmapSurface::ReleaseGpuSide() {
    if (gpu) {
        gpu->ReleaseUploadTexture();
        gpu->ReturnTargets();
    }
    gpuResident = false;
    gpuContentPremultiplied = false;
    straightCopyValid = false;
    uploadStale = true;
}

// ---- textures to sample ----

const std::vector<uint32_t>& SwfBitmapSurface::DownsampledPixels() {
    const std::vector<uint32_t>& words = EnsurePixels();
    const int factor = BitmapLimits::DownscaleFactor(width, height);
    const int32_t columns = (width + factor - 1) / factor;
    const int32_t rows = (height + factor - 1) / factor;
    const size_t count = size_t(columns) * size_t(rows);
    if (reducedPixels.size() != count) reducedPixels.resize(count);
    for (int32_t i = 0; i < rows; ++i) {
        const int64_t scriptRow = std::min<int64_t>(int64_t(factor) * (rows - 1 - i), height - 1);
        const uint32_t* source = words.data() + (height - 1 - scriptRow) * int64_t(width);
        uint32_t* out = reducedPixels.data() + int64_t(i) * columns;
        for (int32_t j = 0; j < columns; ++j) out[j] = source[std::min<int64_t>(int64_t(factor) * j, width - 1)];
    }
    return reducedPixels;
}

void SwfBitmapSurface::EnsureUploadTexture() {
    if (!gpu) gpu = std::make_shared<GpuResources>();
    if (gpu->uploadTexture) return;
    Track();
    std::shared_ptr<Gfx::Texture2D> texture = NewSurfaceTexture(width, height, oversized);
    texture->SetName("Vorbelin BitmapData Texture");
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    if (oversized) TextureRegistry::Register(texture, width, height);
    GpuBitmapBytes.fetch_add(BitmapTextures::TextureBytes(*texture), std::memory_order_relaxed);
    gpu->uploadTexture = std::move(texture);
    uploadStale = true;
}

std::shared_ptr<Gfx::Texture2D> SwfBitmapSurface::GetUploadTexture() {
    if (sourceTexture && !gpuResident) return sourceTexture;
    EnsureUploadTexture();
    SyncFromGpu();
    if (uploadStale) {
        const std::vector<uint32_t>& words = oversized ? DownsampledPixels() : EnsurePixels();
        gpu->uploadTexture->UploadRgba32(words.data(), words.size());
        uploadStale = false;
    }
    return gpu->uploadTexture;
}

std::shared_ptr<Gfx::Texture> SwfBitmapSurface::GetSourceTexture() {
    if (gpuResident && gpu && gpu->currentTarget) {
        if (!transparent || !gpuContentPremultiplied) return gpu->currentTarget;
        lastStraightConversion = BitmapSurfaces::NowNanoseconds();
        if (!gpu->straightTarget || !SameSize(*gpu->straightTarget, width, height)) {
            RenderTexturePool::Return(gpu->straightTarget);
            gpu->straightTarget = AcquireRenderTexture("Straight", 0);
            straightCopyValid = false;
        }
        if (!straightCopyValid) {
            BitmapTextures::ConvertAlphaBlit(gpu->currentTarget.get(), gpu->straightTarget.get(), AlphaPassStraighten);
            straightCopyValid = true;
        }
        return gpu->straightTarget;
    }
    return GetUploadTexture();
}

std::shared_ptr<Gfx::Texture> SwfBitmapSurface::GetDrawSourceTexture(bool& premultiplied) {
    if (gpuResident && gpu && gpu->currentTarget && transparent && gpuContentPremultiplied) {
        premultiplied = true;
        return gpu->currentTarget;
    }
    premultiplied = false;
    return GetSourceTexture();
}

// ---- render targets ----

std::shared_ptr<Gfx::RenderTexture> SwfBitmapSurface::AcquireRenderTexture(std::string_view suffix, int depthBits) {
    std::shared_ptr<Gfx::RenderTexture> target = RenderTexturePool::Take(width, height, depthBits);
    if (target) {
        const Gfx::RenderTexture::ActiveTargetState previous = Gfx::RenderTexture::SaveActive();
        Gfx::RenderTexture::SetActive(target.get());
        Gfx::Graphics::ClearActiveTarget(depthBits > 0, true, Gfx::Color{0, 0, 0, 0}, 1.0f);
        Gfx::RenderTexture::RestoreActive(previous);
    } else {
        target = std::make_shared<Gfx::RenderTexture>(width, height, depthBits, Gfx::RenderTextureFormat::RGBA8, 1);
        target->SetUseMipMap(false);
        target->Create();
    }
    target->SetName(TargetName(suffix));
    target->SetFilterMode(Gfx::FilterMode::Bilinear);
    target->SetWrapMode(Gfx::WrapMode::Clamp);
    GpuBitmapBytes.fetch_add(BitmapTextures::TextureBytes(*target), std::memory_order_relaxed);
    return target;
}

void SwfBitmapSurface::EnsureCurrentTarget() {
    if (!gpu) gpu = std::make_shared<GpuResources>();
    if (gpu->currentTarget && SameSize(*gpu->currentTarget, width, height)) return;
    gpu->ReturnTargets();
    Track();
    gpu->currentTarget = AcquireRenderTexture("Current", 0);
    gpuResident = false;
    gpuContentPremultiplied = false;
    straightCopyValid = false;
}

void SwfBitmapSurface::EnsureDrawTarget() {
    if (!gpu) gpu = std::make_shared<GpuResources>();
    if (gpu->drawTarget && SameSize(*gpu->drawTarget, width, height)) return;
    RenderTexturePool::Return(gpu->drawTarget);
    Track();
    gpu->drawTarget = AcquireRenderTexture("Draw", 0);
}

bool SwfBitmapSurface::TryGpuClear(Gfx::RenderTexture& target, bool premultipliedWanted) {
    uint8_t r = PixelFormat::StoredR(fillColor);
    uint8_t g = PixelFormat::StoredG(fillColor);
    uint8_t b = PixelFormat::StoredB(fillColor);
    const uint8_t a = PixelFormat::StoredA(fillColor);
    if (premultipliedWanted && transparent) {
        if (a == 0) {
            r = g = b = 0;
        } else if (a != 255) {
            return false;
        }
    }
    auto extreme = [](uint8_t c) { return c == 0 || c == 255; };
    if (!pendingFill || !extreme(r) || !extreme(g) || !extreme(b)) return false;
    const Gfx::RenderTexture::ActiveTargetState previous = Gfx::RenderTexture::SaveActive();
    Gfx::RenderTexture::SetActive(&target);
    Gfx::Graphics::ClearActiveTarget(false, true, Gfx::Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f});
    Gfx::RenderTexture::RestoreActive(previous);
    return true;
}

// ---- GPU draws ----

std::shared_ptr<Gfx::RenderTexture> SwfBitmapSurface::BeginGpuDraw(bool intoScratch, bool premultipliedWanted) {
    // A full-size target of an oversized surface would exceed the graphics layer's
    // largest texture: its draws stay on the processor.
    if (oversized) return {};
    const bool premultiplied = transparent && premultipliedWanted;
    lastGpuUse = BitmapSurfaces::NowNanoseconds();
    EnsureCurrentTarget();
    if (!gpu->currentTarget->IsCreated()) {
        // Marking the surface GPU-resident on a target that holds nothing would lose
        // the content; the caller takes the processor path instead.
        BitmapTextures::DropTexture(gpu->currentTarget);
        return {};
    }
    pendingRectRecorded = false;
    pendingX = pendingY = pendingW = pendingH = 0;

    // Starts a target from processor content: a clear when the content is a fill the
    // clear can state exactly (then the changed rectangle is tracked), else the upload.
    auto startFromProcessor = [&](Gfx::RenderTexture& target) {
        const bool cleared = TryGpuClear(target, premultipliedWanted);
        if (!cleared) {
            std::shared_ptr<Gfx::Texture2D> upload = GetUploadTexture();
            if (premultiplied) {
                BitmapTextures::ConvertAlphaBlit(upload.get(), &target, AlphaPassPremultiply);
            } else {
                Gfx::Graphics::Blit(upload.get(), &target);
            }
        }
        changedRegionActive = cleared;
        changedRegionBackground = fillColor;
        changedX = changedY = changedW = changedH = 0;
    };
    const int conversionPass = premultiplied ? AlphaPassPremultiply : AlphaPassStraighten;

    if (intoScratch) {
        EnsureDrawTarget();
        if (!gpu->drawTarget->IsCreated()) {
            BitmapTextures::DropTexture(gpu->drawTarget);
            return {};
        }
        if (gpuResident) {
            if (transparent && premultiplied != gpuContentPremultiplied) {
                BitmapTextures::ConvertAlphaBlit(gpu->currentTarget.get(), gpu->drawTarget.get(), conversionPass);
            } else {
                Gfx::Graphics::Blit(gpu->currentTarget.get(), gpu->drawTarget.get());
            }
        } else {
            startFromProcessor(*gpu->drawTarget);
        }
        gpuContentPremultiplied = premultiplied;
        drawIntoScratch = true;
        return gpu->drawTarget;
    }

    if (!gpuResident) {
        startFromProcessor(*gpu->currentTarget);
    } else if (transparent && premultiplied != gpuContentPremultiplied) {
        EnsureDrawTarget();
        BitmapTextures::ConvertAlphaBlit(gpu->currentTarget.get(), gpu->drawTarget.get(), conversionPass);
        std::swap(gpu->currentTarget, gpu->drawTarget);
    }
    gpuContentPremultiplied = premultiplied;
    drawIntoScratch = false;
    return gpu->currentTarget;
}

std::shared_ptr<Gfx::RenderTexture> SwfBitmapSurface::BeginGpuDrawPremultiplied(bool intoScratch) {
    return BeginGpuDraw(intoScratch, true);
}

void SwfBitmapSurface::NoteGpuDrawRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return;
    if (!pendingRectRecorded || pendingW < 1 || pendingH < 1) {
        pendingRectRecorded = true;
        pendingX = x;
        pendingY = y;
        pendingW = w;
        pendingH = h;
        return;
    }
    const int64_t left = std::min(pendingX, x);
    const int64_t top = std::min(pendingY, y);
    const int64_t right = std::max(int64_t(pendingX) + pendingW, int64_t(x) + w);
    const int64_t bottom = std::max(int64_t(pendingY) + pendingH, int64_t(y) + h);
    pendingX = int32_t(left);
    pendingY = int32_t(top);
    pendingW = int32_t(std::min<int64_t>(right - left, INT32_MAX));
    pendingH = int32_t(std::min<int64_t>(bottom - top, INT32_MAX));
}

void SwfBitmapSurface::EndGpuDraw() {
    if (!gpu || !gpu->currentTarget) return;
    if (drawIntoScratch) std::swap(gpu->drawTarget, gpu->currentTarget);
    if (changedRegionActive) {
        if (!pendingRectRecorded) {
            changedRegionActive = false;
        } else if (changedW < 1 || changedH < 1) {
            changedX = pendingX;
            changedY = pendingY;
            changedW = pendingW;
            changedH = pendingH;
        } else {
            const int64_t left = std::min(changedX, pendingX);
            const int64_t top = std::min(changedY, pendingY);
            const int64_t right = std::max(int64_t(changedX) + changedW, int64_t(pendingX) + pendingW);
            const int64_t bottom = std::max(int64_t(changedY) + changedH, int64_t(pendingY) + pendingH);
            changedX = int32_t(left);
            changedY = int32_t(top);
            changedW = int32_t(std::min<int64_t>(right - left, INT32_MAX));
            changedH = int32_t(std::min<int64_t>(bottom - top, INT32_MAX));
        }
    }
    pendingRectRecorded = false;
    pendingX = pendingY = pendingW = pendingH = 0;
    drawIntoScratch = false;
    uploadStale = false;
    gpuResident = true;
    lastGpuUse = BitmapSurfaces::NowNanoseconds();
    pendingFill = false;
    DetachSourceTexture();
    ++version;
    straightCopyValid = false;
    if (gpu->uploadTexture && !uploadTextureReleasedOnce) {
        gpu->ReleaseUploadTexture();
        uploadTextureReleasedOnce = true;
    }
}

bool SwfBitmapSurface::TryGetUniformColor(uint32_t& storedFill) const {
    if (!pendingFill || gpuResident) return false;
    storedFill = fillColor;
    return true;
}

bool SwfBitmapSurface::TryGetChangedRegion(uint32_t& background, int32_t& x, int32_t& y, int32_t& w, int32_t& h) const {
    if (!changedRegionActive || !gpuResident) return false;
    background = changedRegionBackground;
    x = changedX;
    y = changedY;
    w = changedW;
    h = changedH;
    return true;
}

// ---- partial read-backs ----

bool SwfBitmapSurface::ReadPixelFromGpu(int x, int y, uint32_t& stored) {
    if (!gpuResident || !gpu || !gpu->currentTarget || oversized || PixelCount() < SinglePixelReadMinPixels) {
        return false;
    }
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    if (version != pixelReadVersion) {
        pixelReadVersion = version;
        pixelReadsAtVersion = 0;
    }
    if (++pixelReadsAtVersion > SinglePixelReadsPerVersion) return false;

    Gfx::Texture2D& readTexture = BitmapTextures::PixelReadTexture();
    CountReadback(1);
    {
        ReadbackTimer timer;
        const Gfx::RenderTexture::ActiveTargetState previous = Gfx::RenderTexture::SaveActive();
        Gfx::RenderTexture::SetActive(gpu->currentTarget.get());
        readTexture.ReadPixels(Gfx::Rect{float(x), float(height - 1 - y), 1, 1}, 0, 0);
        Gfx::RenderTexture::RestoreActive(previous);
    }
    const Gfx::Color32 texel = readTexture.GetPixel32(0, 0);
    uint32_t word = PixelFormat::MakeStored(texel.r, texel.g, texel.b, texel.a);
    if (transparent && gpuContentPremultiplied) word = UnpremultiplyWord(word);
    stored = word;
    return true;
}

const uint32_t* SwfBitmapSurface::ReadRegionFromGpu(int x, int y, int w, int h, int& stride) {
    if (!gpuResident || !gpu || !gpu->currentTarget || oversized) return nullptr;
    if (w < 1 || h < 1 || x < 0 || y < 0 || int64_t(x) + w > width || int64_t(y) + h > height) return nullptr;

    RegionBuffer& buffer = regionBuffer;
    if (regionCacheReadId != 0 && regionCacheReadId == buffer.readId && regionCacheVersion == version &&
        x >= regionCacheX && y >= regionCacheY && int64_t(x) + w <= int64_t(regionCacheX) + regionCacheW &&
        int64_t(y) + h <= int64_t(regionCacheY) + regionCacheH) {
        stride = regionCacheW;
        const int64_t rowsAbove = (int64_t(regionCacheY) + regionCacheH) - (int64_t(y) + h);
        return buffer.words.data() + rowsAbove * regionCacheW + (x - regionCacheX);
    }

    if (version != regionReadVersion) {
        regionReadVersion = version;
        regionReadsAtVersion = 0;
    }
    if (++regionReadsAtVersion > RegionReadsPerVersion) return nullptr;

    buffer.words.resize(size_t(w) * size_t(h));
    buffer.readId = 0;
    CountReadback(int64_t(w) * h);
    bool read;
    {
        ReadbackTimer timer;
        read =
            gpu->currentTarget->ReadPixels(x, height - (y + h), w, h, reinterpret_cast<uint8_t*>(buffer.words.data()));
    }
    if (!read) return nullptr;
    if (transparent && gpuContentPremultiplied) {
        PixelFormat::UnpremultiplyStoredPixels(buffer.words.data(), buffer.words.size());
    }
    const uint64_t id = nextRegionReadId.fetch_add(1, std::memory_order_relaxed) + 1;
    buffer.readId = id;
    regionCacheReadId = id;
    regionCacheVersion = version;
    regionCacheX = x;
    regionCacheY = y;
    regionCacheW = w;
    regionCacheH = h;
    stride = w;
    return buffer.words.data();
}

// ---- textures made from surfaces ----

std::shared_ptr<Gfx::Texture2D> SwfBitmapSurface::MakeTextureSnapshot() {
    // The processor pixels are stale while the GPU holds newer content.
    SyncFromGpu();
    std::shared_ptr<Gfx::Texture2D> texture = NewSurfaceTexture(width, height, oversized);
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    const std::vector<uint32_t>& words = oversized ? DownsampledPixels() : EnsurePixels();
    texture->UploadRgba32(words.data(), words.size());
    TextureRegistry::Register(texture, width, height);
    if (std::shared_ptr<SwfBitmapSurface> self = weak_from_this().lock())
        TextureSurfaceRegistry::Register(texture, self);
    return texture;
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::FindSnapshotSurface(const Gfx::Texture2D* texture) {
    return TextureSurfaceRegistry::Find(texture);
}

void SwfBitmapSurface::UploadRegionToTexture(int x, int y, int w, int h, Gfx::Texture2D& target, bool premultiply) {
    if (w < 1 || h < 1 || x < 0 || y < 0 || int64_t(x) + w > width || int64_t(y) + h > height) return;
    SyncFromGpu();
    const std::vector<uint32_t>& words = EnsurePixels();
    std::vector<Gfx::Color32> region(size_t(w) * size_t(h));
    for (int i = 0; i < h; ++i) {
        const uint32_t* row = words.data() + (int64_t(height) - (y + h) + i) * width + x;
        Gfx::Color32* out = region.data() + int64_t(i) * w;
        for (int j = 0; j < w; ++j) {
            const uint32_t word = row[j];
            Gfx::Color32 c{PixelFormat::StoredR(word), PixelFormat::StoredG(word), PixelFormat::StoredB(word),
                           PixelFormat::StoredA(word)};
            if (premultiply && c.a < 255) {
                const size_t rowOffset = size_t(c.a) * 256;
                c.r = PremultiplyTable[rowOffset + c.r];
                c.g = PremultiplyTable[rowOffset + c.g];
                c.b = PremultiplyTable[rowOffset + c.b];
            }
            out[j] = c;
        }
    }
    target.SetPixels32(region);
    target.Apply(false, false);
}

void SwfBitmapSurface::WriteRegionFromTexture(int x, int y, int w, int h, const Gfx::Texture2D& source,
                                              bool unpremultiply) {
    if (w < 1 || h < 1 || x < 0 || y < 0 || int64_t(x) + w > width || int64_t(y) + h > height) return;
    const std::vector<Gfx::Color32> texels = source.GetPixels32();
    if (int64_t(texels.size()) < int64_t(w) * h) return;
    SyncFromGpu();
    std::vector<uint32_t>& words = EnsurePixels();
    for (int i = 0; i < h; ++i) {
        const Gfx::Color32* in = texels.data() + int64_t(i) * w;
        uint32_t* row = words.data() + (int64_t(height) - (y + h) + i) * width + x;
        for (int j = 0; j < w; ++j) {
            const Gfx::Color32 c = in[j];
            const uint32_t word = PixelFormat::MakeStored(c.r, c.g, c.b, c.a);
            row[j] = unpremultiply ? UnpremultiplyWord(word) : word;
        }
    }
    MarkPixelsChanged();
    ++version;
}

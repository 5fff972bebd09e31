#include "display/bitmap/SwfBitmapSurface.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/core/ProcessCounters.h"
#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/SurfaceGpuResources.h"
#include "gfx/Texture.h"

static_assert(sizeof(Gfx::Color32) == sizeof(uint32_t), "texture pixels and stored words share one layout");

// ---- construction and destruction ----

SwfBitmapSurface::SwfBitmapSurface(int32_t requestedWidth, int32_t requestedHeight, bool isTransparent,
                                   uint32_t fillArgb)
    : transparent(isTransparent) {
    width = std::max(requestedWidth, 1);
    height = std::max(requestedHeight, 1);
    const int limit = BitmapLimits::MaxTextureSize();
    if (width > limit || height > limit) {
        if (int64_t(width) * height <= BitmapLimits::MaxOversizedPixels) {
            oversized = true;
        } else {
            width = std::min(width, limit);
            height = std::min(height, limit);
        }
    }
    fillColor = PixelFormat::ToStored(fillArgb, transparent);
    pendingFill = true;
    gpu = std::make_shared<GpuResources>();
    uploadStale = true;
    touched = true;
    version = 1;
}

SwfBitmapSurface::~SwfBitmapSurface() {
    ProcessorBitmapBytes.fetch_sub(processorBytesAccounted, std::memory_order_relaxed);
}

void SwfBitmapSurface::Dispose() {
    disposed_ = true;
    DetachSourceTexture();
    ReleaseGpuSide();
}

// ---- pixel vector ----

void SwfBitmapSurface::AccountProcessorBytes() {
    const int64_t bytes = int64_t(pixels.capacity() * sizeof(uint32_t));
    ProcessorBitmapBytes.fetch_add(bytes - processorBytesAccounted, std::memory_order_relaxed);
    processorBytesAccounted = bytes;
}

std::vector<uint32_t>& SwfBitmapSurface::EnsurePixels() {
    touched = true;
    if (!pixels.empty()) {
        return pixels;
    }
    const size_t count = size_t(PixelCount());
    if (sourceTexture) {
        const std::shared_ptr<Gfx::Texture2D> texture = sourceTexture;
        DetachSourceTexture();
        if (texture->IsReadable()) {
            const std::vector<Gfx::Color32> texels = texture->GetPixels32();
            if (texels.size() == count) {
                pixels.resize(count);
                std::memcpy(pixels.data(), texels.data(), count * sizeof(uint32_t));
                uploadStale = true;
                AccountProcessorBytes();
                return pixels;
            }
        }
    }
    pixels.assign(count, fillColor);
    AccountProcessorBytes();
    return pixels;
}

void SwfBitmapSurface::DetachSourceTexture() {
    sourceTexture.reset();
    sourceBytes = nullptr;
    sourceByteLength = 0;
}

void SwfBitmapSurface::AttachSourceTexture(std::shared_ptr<Gfx::Texture2D> texture) {
    if (!texture) {
        return;
    }
    if (!pixels.empty()) {
        // Pixels left behind would shadow the texture in EnsurePixels.
        std::vector<uint32_t>().swap(pixels);
        AccountProcessorBytes();
    }
    sourceTexture = std::move(texture);
    sourceBytes = nullptr;
    sourceByteLength = 0;
    pendingFill = false;
    uploadStale = true;
    SourceTextureList::Add(weak_from_this());
}

bool SwfBitmapSurface::ReadSourceTexel(int64_t index, uint32_t& stored) {
    // The texture owns these bytes and may drop or reallocate them (Apply making it
    // unreadable, Reinitialize), so the cached view is refreshed on every use.
    const std::vector<uint8_t>& raw = sourceTexture->GetRawTextureData();
    sourceBytes = raw.data();
    sourceByteLength = raw.size();
    int64_t bytesPerPixel;
    switch (sourceTexture->GetFormat()) {
    case Gfx::TextureFormat::RGB8:
        bytesPerPixel = 3;
        break;
    case Gfx::TextureFormat::RGBA8:
    case Gfx::TextureFormat::ARGB8:
        bytesPerPixel = 4;
        break;
    default:
        return false;
    }
    if (index < 0 || sourceBytes == nullptr || (index + 1) * bytesPerPixel > int64_t(sourceByteLength)) {
        return false;
    }
    const uint8_t* p = sourceBytes + index * bytesPerPixel;
    switch (sourceTexture->GetFormat()) {
    case Gfx::TextureFormat::RGB8:
        stored = PixelFormat::MakeStored(p[0], p[1], p[2], 255);
        break;
    case Gfx::TextureFormat::RGBA8:
        stored = PixelFormat::MakeStored(p[0], p[1], p[2], p[3]);
        break;
    default:  // ARGB8
        stored = PixelFormat::MakeStored(p[1], p[2], p[3], p[0]);
        break;
    }
    return true;
}

uint32_t SwfBitmapSurface::ReadStoredPixel(int64_t index) {
    if (index < 0 || index >= PixelCount()) {
        return 0;
    }
    if (pixels.empty() && sourceTexture && !gpuResident) {
        uint32_t stored;
        if (ReadSourceTexel(index, stored)) {
            return stored;
        }
    }
    return EnsurePixels()[size_t(index)];
}

void SwfBitmapSurface::MarkPixelsChanged() {
    if (sourceTexture) {
        EnsurePixels();
    }
    uploadStale = true;
    alphaKnownOpaque = false;
    pendingFill = false;
}

void SwfBitmapSurface::CopyInAndMark(const uint32_t* words, size_t count) {
    if (count > 0) {
        std::vector<uint32_t>& target = EnsurePixels();
        const size_t n = std::min(count, target.size());
        std::memcpy(target.data(), words, n * sizeof(uint32_t));
        if (!transparent) {
            for (uint32_t& word : target) {
                word |= 0xFF000000u;
            }
        }
    }
    MarkPixelsChanged();
    ++version;
}

// ---- single pixels ----

uint32_t SwfBitmapSurface::GetPixel32(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    uint32_t stored;
    if (!ReadPixelFromGpu(x, y, stored)) {
        SyncFromGpu();
        stored = ReadStoredPixel(x + int64_t(height - 1 - y) * width);
    }
    return transparent ? PixelFormat::RoundTripStored(stored) : PixelFormat::SwapRedBlue(stored);
}

void SwfBitmapSurface::SetPixel32(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    SyncFromGpu();
    std::vector<uint32_t>& words = EnsurePixels();
    words[size_t(x + int64_t(height - 1 - y) * width)] = PixelFormat::ToStored(argb, transparent);
    MarkPixelsChanged();
    ++version;
}

void SwfBitmapSurface::SetPixel(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    SyncFromGpu();
    std::vector<uint32_t>& words = EnsurePixels();
    uint32_t& word = words[size_t(x + int64_t(height - 1 - y) * width)];
    const uint32_t alpha = transparent ? word & 0xFF000000u : 0xFF000000u;
    word = (PixelFormat::SwapRedBlue(rgb) & 0x00FFFFFFu) | alpha;
    MarkPixelsChanged();
    ++version;
}

uint32_t SwfBitmapSurface::ConvertPixel(uint32_t argb) {
    return PixelFormat::RoundTripStored(PixelFormat::SwapRedBlue(argb));
}

void SwfBitmapSurface::SetAllPixels(const std::vector<uint32_t>& stored) {
    if (int64_t(stored.size()) != PixelCount()) {
        return;
    }
    // The whole content is replaced, so GPU content is superseded without a read-back.
    std::vector<uint32_t>& words = EnsurePixels();
    std::memcpy(words.data(), stored.data(), stored.size() * sizeof(uint32_t));
    uploadStale = true;
    gpuResident = false;
    alphaKnownOpaque = false;
    pendingFill = false;
    ++version;
}

// ---- factories ----

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::FromPixels(int32_t width, int32_t height,
                                                               const std::vector<uint32_t>& stored, bool transparent) {
    auto surface = std::make_shared<SwfBitmapSurface>(width, height, transparent, 0);
    if (int64_t(stored.size()) == surface->PixelCount()) {
        std::memcpy(surface->EnsurePixels().data(), stored.data(), stored.size() * sizeof(uint32_t));
    }
    surface->MarkPixelsChanged();
    ++surface->version;
    return surface;
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::FromTexture(const std::shared_ptr<Gfx::Texture2D>& texture,
                                                                bool transparent) {
    if (!texture || texture->GetWidth() < 1 || texture->GetHeight() < 1) {
        return {};
    }
    if (const std::shared_ptr<SwfBitmapSurface> origin = FindSnapshotSurface(texture.get())) {
        auto surface = std::make_shared<SwfBitmapSurface>(origin->width, origin->height, transparent, 0);
        // The snapshot's surface may have been drawn on the GPU since; its pixels are
        // read the way every reader reads them.
        origin->SyncFromGpu();
        const std::vector<uint32_t>& words = origin->EnsurePixels();
        surface->CopyInAndMark(words.data(), words.size());
        return surface;
    }
    auto surface = std::make_shared<SwfBitmapSurface>(texture->GetWidth(), texture->GetHeight(), transparent, 0);
    const bool sameSize = surface->width == texture->GetWidth() && surface->height == texture->GetHeight();
    if (sameSize && !texture->IsReadable()) {
        return surface;
    }
    if (sameSize && (transparent || texture->GetFormat() == Gfx::TextureFormat::RGB8)) {
        surface->AttachSourceTexture(texture);
        ++surface->version;
        return surface;
    }
    if (texture->IsReadable()) {
        const std::vector<Gfx::Color32> texels = texture->GetPixels32();
        const bool countsMatch = int64_t(texels.size()) == surface->PixelCount();
        surface->CopyInAndMark(reinterpret_cast<const uint32_t*>(texels.data()), countsMatch ? texels.size() : 0);
    }
    return surface;
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::CreateEmptyStandIn() {
    return std::make_shared<SwfBitmapSurface>(1, 1, true, 0);
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::Clone() {
    auto copy = std::make_shared<SwfBitmapSurface>(width, height, transparent, 0);
    if (!sourceTexture || gpuResident) {
        SyncFromGpu();
        copy->pixels = EnsurePixels();
        copy->AccountProcessorBytes();
        copy->uploadStale = true;
        copy->alphaKnownOpaque = false;
        copy->pendingFill = false;
    } else {
        copy->AttachSourceTexture(sourceTexture);
    }
    ++copy->version;
    return copy;
}

// ---- surfaces backed by a source texture ----

namespace {

// Compacted on every 256th append, so dead entries cannot pile up without bound.
constexpr size_t SourceListCompactStep = 256;

struct SourceListState {
    std::mutex mutex;
    std::vector<std::weak_ptr<SwfBitmapSurface>> entries;
};

SourceListState& SourceList() {
    static SourceListState state;
    return state;
}

}  // namespace

void SourceTextureList::Add(std::weak_ptr<SwfBitmapSurface> surface) {
    SourceListState& list = SourceList();
    std::lock_guard lock(list.mutex);
    const size_t size = list.entries.size();
    if (size >= SourceListCompactStep && size % SourceListCompactStep == 0) {
        std::erase_if(list.entries, [](const std::weak_ptr<SwfBitmapSurface>& entry) {
            const std::shared_ptr<SwfBitmapSurface> live = entry.lock();
            return !live || !live->sourceTexture;
        });
    }
    list.entries.push_back(std::move(surface));
}

void SourceTextureList::MaterialiseSurfacesOf(const Gfx::Texture2D* texture) {
    std::vector<std::shared_ptr<SwfBitmapSurface>> backed;
    {
        SourceListState& list = SourceList();
        std::lock_guard lock(list.mutex);
        std::erase_if(list.entries, [&](const std::weak_ptr<SwfBitmapSurface>& entry) {
            std::shared_ptr<SwfBitmapSurface> live = entry.lock();
            if (!live || !live->sourceTexture) {
                return true;
            }
            if (live->sourceTexture.get() != texture) {
                return false;
            }
            backed.push_back(std::move(live));
            return true;
        });
    }
    for (const std::shared_ptr<SwfBitmapSurface>& surface : backed) {
        surface->EnsurePixels();
    }
}

size_t SourceTextureList::Count() {
    SourceListState& list = SourceList();
    std::lock_guard lock(list.mutex);
    return list.entries.size();
}

#include "display/bitmap/BitmapSurfaces.h"

#include <chrono>
#include <map>
#include <vector>

#include "base/core/ProcessCounters.h"
#include "base/gc/GcHeap.h"
#include "display/bitmap/BitmapTextures.h"
#include "display/bitmap/RenderTexturePool.h"
#include "display/bitmap/SurfaceGpuResources.h"
#include "display/bitmap/TextureRegistry.h"
#include "gfx/Graphics.h"
#include "gfx/Texture.h"

namespace {

struct TrackedEntry {
    std::weak_ptr<SwfBitmapSurface> surface;
    // Outlives the surface, so a dead surface's textures are still released here.
    std::shared_ptr<SwfBitmapSurface::GpuResources> resources;
};

struct UpkeepState {
    std::vector<TrackedEntry> tracked;
    int64_t gpuBaseline = 0;
    int64_t processorBaseline = 0;
    int64_t lastUpkeep = 0;
    uint64_t frames = 0;
    int64_t forcedCollections = 0;
    std::function<void()> noiseCacheClear;
};

UpkeepState& State() {
    static UpkeepState state;
    return state;
}

int64_t (*testClock)() = nullptr;

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t ProcessorBytes() {
    return ProcessorBitmapBytes.load(std::memory_order_relaxed);
}
int64_t GpuBytes() {
    return GpuBitmapBytes.load(std::memory_order_relaxed);
}

}  // namespace

void SwfBitmapSurface::GpuResources::ReleaseUploadTexture() {
    BitmapTextures::DropTexture(uploadTexture);
}

void SwfBitmapSurface::GpuResources::ReturnTargets() {
    RenderTexturePool::Return(currentTarget);
    RenderTexturePool::Return(drawTarget);
    RenderTexturePool::Return(straightTarget);
}

int64_t BitmapSurfaces::NowNanoseconds() {
    return testClock ? testClock() : SteadyNanoseconds();
}

void BitmapSurfaces::SetClockForTesting(int64_t (*clock)()) {
    testClock = clock;
}

void SwfBitmapSurface::Track() {
    if (tracked) return;
    if (!gpu) gpu = std::make_shared<GpuResources>();
    tracked = true;
    State().tracked.push_back(TrackedEntry{weak_from_this(), gpu});
}

void SwfBitmapSurface::UpkeepOne(int64_t now) {
    if (touched) {
        touched = false;
        lastProcessorAccess = now;
        return;
    }
    if (pixels.empty() || gpuResident || uploadStale || oversized || sourceTexture || readAfterDemotion ||
        PixelCount() < BitmapSurfaces::DemoteMinPixels ||
        now - lastProcessorAccess < BitmapSurfaces::DemoteIdleNanoseconds) {
        return;
    }
    if (!pendingFill) {
        if (!gpu || !gpu->uploadTexture) return;
        EnsureCurrentTarget();
        // Freeing the pixels without a GPU copy would lose the content.
        if (!gpu->currentTarget->IsCreated()) return;
        Gfx::Graphics::Blit(gpu->uploadTexture.get(), gpu->currentTarget.get());
        gpu->currentTarget->MarkDrawn();
        gpuResident = true;
        changedRegionActive = false;
        gpuContentPremultiplied = false;
        straightCopyValid = false;
        lastGpuUse = now;
        gpu->ReleaseUploadTexture();
        demoted = true;
    }
    std::vector<uint32_t>().swap(pixels);
    ProcessorBitmapBytes.fetch_sub(processorBytesAccounted, std::memory_order_relaxed);
    processorBytesAccounted = 0;
    touched = false;
}

bool BitmapSurfaces::IsOverBudget() {
    const UpkeepState& state = State();
    return ProcessorBytes() + GpuBytes() - state.processorBaseline - state.gpuBaseline > MemoryBudgetBytes;
}

bool BitmapSurfaces::IsUpkeepDue() {
    return NowNanoseconds() - State().lastUpkeep >= UpkeepSpacingNanoseconds;
}

void BitmapSurfaces::Upkeep() {
    UpkeepState& state = State();
    if (state.noiseCacheClear) state.noiseCacheClear();

    const bool forced = IsOverBudget();
    if (forced) {
        // Unreachable BitmapData objects release their surfaces here; the walk below
        // then finds those surfaces dead and frees their textures.
        GcHeap::Instance().Collect(false);
        ++state.forcedCollections;
    }

    const int64_t now = NowNanoseconds();
    state.lastUpkeep = now;

    // Indexed walk: a surface's upkeep may track a surface anew, appending behind us.
    size_t kept = 0;
    for (size_t i = 0; i < state.tracked.size(); ++i) {
        TrackedEntry entry = std::move(state.tracked[i]);
        SwfBitmapSurface::GpuResources& gpu = *entry.resources;
        std::shared_ptr<SwfBitmapSurface> surface = entry.surface.lock();
        if (!surface) {
            gpu.ReleaseUploadTexture();
            gpu.ReturnTargets();
            continue;
        }
        surface->UpkeepOne(now);
        if (now - surface->lastGpuUse >= GpuIdleNanoseconds) {
            if (surface->gpuResident) {
                gpu.ReleaseUploadTexture();
                BitmapTextures::DropTexture(gpu.drawTarget);
                if (now - surface->lastStraightConversion >= GpuIdleNanoseconds) {
                    BitmapTextures::DropTexture(gpu.straightTarget);
                    surface->straightCopyValid = false;
                }
            } else if (gpu.currentTarget) {
                gpu.ReturnTargets();
                surface->straightCopyValid = false;
            }
        }
        state.tracked[kept++] = std::move(entry);
    }
    state.tracked.resize(kept);

    if (forced) {
        state.processorBaseline = ProcessorBytes();
        state.gpuBaseline = GpuBytes();
    } else {
        state.gpuBaseline = std::min(state.gpuBaseline, GpuBytes());
        state.processorBaseline = std::min(state.processorBaseline, ProcessorBytes());
    }

    TextureRegistry::PurgeExpired();
    TextureSurfaceRegistry::PurgeExpired();
}

void BitmapSurfaces::OnMovieFrame() {
    UpkeepState& state = State();
    ++state.frames;
    if (state.frames % UpkeepFrameInterval == 0 || IsOverBudget() || IsUpkeepDue()) Upkeep();
}

void BitmapSurfaces::ReleaseAllGpu() {
    UpkeepState& state = State();
    // Moved out first: releasing may destroy the last owner of a surface.
    std::vector<TrackedEntry> entries = std::move(state.tracked);
    state.tracked.clear();
    for (TrackedEntry& entry : entries) {
        if (std::shared_ptr<SwfBitmapSurface> surface = entry.surface.lock()) {
            surface->tracked = false;
            surface->uploadStale = true;
            surface->gpuResident = false;
            surface->straightCopyValid = false;
        }
        entry.resources->ReleaseUploadTexture();
        entry.resources->ReturnTargets();
    }
    entries.clear();
    RenderTexturePool::Trim(-1);
    state.processorBaseline = ProcessorBytes();
    state.gpuBaseline = GpuBytes();
}

std::string BitmapSurfaces::DescribeTracked() {
    const UpkeepState& state = State();
    const int64_t now = NowNanoseconds();
    std::map<std::string, int64_t> counts;
    int64_t idle = 0;
    for (const TrackedEntry& entry : state.tracked) {
        const SwfBitmapSurface::GpuResources& gpu = *entry.resources;
        std::shared_ptr<SwfBitmapSurface> surface = entry.surface.lock();
        std::string key = !surface ? "dead " : surface->gpuResident ? "G " : "C ";
        key += gpu.currentTarget ? 'C' : '-';
        key += gpu.drawTarget ? 'D' : '-';
        key += gpu.straightTarget ? 'S' : '-';
        key += gpu.uploadTexture ? 'T' : '-';
        ++counts[key];
        if (surface && now - surface->lastGpuUse >= GpuIdleNanoseconds) ++idle;
    }
    std::string text = std::to_string(state.tracked.size()) + " tracked, " + std::to_string(idle) + " idle:";
    for (const auto& [key, count] : counts) text += " [" + key + "] " + std::to_string(count);
    return text;
}

void BitmapSurfaces::SetNoiseCacheClear(std::function<void()> clear) {
    State().noiseCacheClear = std::move(clear);
}

size_t BitmapSurfaces::TrackedCount() {
    return State().tracked.size();
}

int64_t BitmapSurfaces::ForcedCollections() {
    return State().forcedCollections;
}

int64_t BitmapSurfaces::GpuBaseline() {
    return State().gpuBaseline;
}

int64_t BitmapSurfaces::ProcessorBaseline() {
    return State().processorBaseline;
}

#include "render/cache/SwfMeshCache.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/crash/MonotonicClock.h"
#include "base/core/DescribeException.h"
#include "base/core/Exception.h"
#include "base/io/AtomicFile.h"
#include "base/io/File.h"
#include "display/shape/MorphInterpolation.h"
#include "display/shape/ShapeObject.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/SwfMovie.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/shape/SwfShapeData.h"

namespace Rendering {

namespace {

// The type name a failure report carries: the program's own exceptions name themselves.

bool PrefetchLogEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VORBELIN_PREFETCH_LOG");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

double MillisecondsSince(int64_t start) { return double(MonotonicNanoseconds() - start) / 1e6; }


struct RetireQueue {
    std::mutex lock;
    std::deque<std::shared_ptr<ShapeMesh>> meshes;
};

RetireQueue& RetiredMeshes() {
    static RetireQueue* queue = new RetireQueue();  // outlives every cache and entry
    return *queue;
}

thread_local std::function<int64_t()> threadClock;

struct TempFolderSlot {
    std::mutex lock;
    std::string folder;
};

TempFolderSlot& TempFolderValue() {
    static TempFolderSlot* slot = new TempFolderSlot();  // read by caches destroyed at exit
    return *slot;
}

bool IsBitmapFill(const std::shared_ptr<SwfFillStyle>& fill) {
    return fill && fill->type >= SwfFillStyle::RepeatingBitmap && fill->type <= SwfFillStyle::ClippedBitmapHard;
}

// The character's shape data, or null when it has none or it cannot be decoded.
std::shared_ptr<SwfShapeData> ShapeDataOf(SwfShapeCharacter* character) {
    if (!character) return nullptr;
    try {
        return character->GetShapeData();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The id a line of an order file names: a decimal number at its start (leading white
// space and a sign allowed, anything after the digits ignored). Nothing without digits
// or when the value, taken as unsigned 32-bit, is no character id.
std::optional<uint16_t> OrderLineId(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    bool digits = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        digits = true;
        if (value <= 0xFFFFFFFFull) value = value * 10 + uint64_t(line[i] - '0');
    }
    if (!digits) return std::nullopt;
    // A negative value wraps to far above any id.
    if ((negative && value != 0) || value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

// ---------------------------------------------------------------- keys and qualities

int64_t SwfMeshCache::ScaledKey(uint16_t characterId, int32_t xBucket, int32_t yBucket, int32_t shearBucket) noexcept {
    const int64_t x = std::clamp(xBucket, -MaxScaleBucket, MaxScaleBucket) + 64;
    const int64_t y = std::clamp(yBucket, -MaxScaleBucket, MaxScaleBucket) + 64;
    const int64_t shear =
        (shearBucket == UnknownShearBucket ? UnknownShearBucket : std::clamp(shearBucket, -MaxShearBucket, MaxShearBucket)) +
        16;
    return ShapeKey(characterId) | (shear << 17) | ScaledKeyBit | (x << 8) | y;
}

int32_t SwfMeshCache::CacheCodeFor(int32_t qualityCode) noexcept {
    switch (qualityCode) {
        case 0:
        case 1:
        case 3:
            return qualityCode;
        default:
            return 2;
    }
}

float SwfMeshCache::ToleranceFor(int32_t qualityCode) noexcept {
    switch (CacheCodeFor(qualityCode)) {
        case 0:
            return 30.0f;
        case 1:
            return 10.0f;
        case 3:
            return 1.0f;
        default:
            return 2.0f;
    }
}

// ---------------------------------------------------------------- life

SwfMeshCache::SwfMeshCache(std::shared_ptr<SwfMovie> movie_, SwfTextureCache* textureCache_,
                           std::shared_ptr<SwfDiagnostics> diagnostics_, int32_t qualityCode)
    : movie(std::move(movie_)),
      textureCache(textureCache_),
      diagnostics(std::move(diagnostics_)),
      aheadShared(std::make_shared<AheadShared>()) {
    SetQuality(qualityCode);
}

SwfMeshCache::~SwfMeshCache() {
    SaveShapeOrder();
    StopShapeAhead();
}

void SwfMeshCache::SetQuality(int32_t qualityCode) {
    const int32_t cacheCode = CacheCodeFor(qualityCode);
    if (initialised && cacheCode == currentQualityCode) return;

    tolerance = ToleranceFor(cacheCode);
    aheadShared->tolerance.exchange(tolerance);

    // Prepared shapes and script-drawn meshes were made at the old tolerance.
    prefetchedShapes.clear();
    prefetchedScaledShapes.clear();
    asyncJobs.clear();
    asyncJobOrder.clear();
    dynamicEntries.clear();
    DrainRetiredMeshes();

    std::shared_ptr<QualityCache> cache;
    if (!qualityCaches.TryGetValue(cacheCode, cache)) {
        if (qualityCaches.Count() >= 2) {
            int32_t oldestCode = 0;
            std::shared_ptr<QualityCache> oldest;
            for (auto& [code, held] : qualityCaches) {
                if (!oldest || held->lastUse < oldest->lastUse) {
                    oldest = held;
                    oldestCode = code;
                }
            }
            for (auto& [key, mesh] : oldest->meshes) mesh->Clear();
            oldest->meshes.clear();
            oldest->failedKeys.clear();
            qualityCaches.Remove(oldestCode);
            if (currentQualityCache == oldest) currentQualityCache.reset();
        }
        cache = std::make_shared<QualityCache>();
        qualityCaches.Add(cacheCode, cache);
    }

    currentQualityCode = cacheCode;
    initialised = true;
    currentQualityCache = cache;
    useCounter += 1;
    cache->lastUse = useCounter;
}

void SwfMeshCache::ClearQualityCaches() {
    for (auto& [code, cache] : qualityCaches) {
        for (auto& [key, mesh] : cache->meshes) mesh->Clear();
        cache->meshes.clear();
        cache->failedKeys.clear();
    }
    qualityCaches.Clear();
    currentQualityCache.reset();
}

void SwfMeshCache::Dispose() {
    StopShapeAhead();
    prefetchedShapes.clear();
    prefetchedScaledShapes.clear();
    ClearQualityCaches();
    dynamicEntries.clear();
    DrainRetiredMeshes();
    initialised = false;
}

// ---------------------------------------------------------------- lookup or build

std::shared_ptr<ShapeMesh> SwfMeshCache::GetOrBuild(int64_t key, const MeshBuilder& builder) {
    // A quality change inside the builder must not redirect the result.
    const std::shared_ptr<QualityCache> cache = currentQualityCache;
    if (!cache) return nullptr;
    if (auto found = cache->meshes.find(key); found != cache->meshes.end()) return found->second;
    if (cache->failedKeys.count(key) != 0) return nullptr;

    const bool logBuild = PrefetchLogEnabled();
    const int64_t start = logBuild ? MonotonicNanoseconds() : 0;

    std::shared_ptr<ShapeMesh> mesh;
    try {
        mesh = builder ? builder() : nullptr;
    } catch (const std::exception& error) {
        if (diagnostics) {
            diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                                       BuildFailedMessage + std::to_string(key) + ": " + DescribeException(error) +
                                           ": " + error.what());
        }
        cache->failedKeys.insert(key);
        return nullptr;
    }

    if (logBuild) {
        const double ms = MillisecondsSince(start);
        if (ms >= SlowBuildMilliseconds) {
            Log(0, Format("[Vorbelin build] %lld@%llX: %.1f ms", static_cast<long long>(key >> 32),
                          static_cast<unsigned long long>(static_cast<uint32_t>(key)), ms));
        }
    }

    if (!mesh) {
        cache->failedKeys.insert(key);
        return nullptr;
    }
    cache->meshes[key] = mesh;
    return mesh;
}

// ---------------------------------------------------------------- mesh entries

std::shared_ptr<ShapeMesh> SwfMeshCache::GetShapeMesh(const std::shared_ptr<SwfShapeCharacter>& character) {
    // Before the first quality and after Dispose nothing is decoded or built.
    if (!character || !currentQualityCache) return nullptr;
    try {
        if (!character->GetShapeData()) return nullptr;
    } catch (const std::exception&) {
        // A body that cannot be decoded: the build below meets the same failure, reports it
        // and remembers the key, so no build is tried again for it.
    }

    const int64_t key = ShapeKey(character->id);
    if (auto found = currentQualityCache->meshes.find(key); found != currentQualityCache->meshes.end()) {
        ShapeMesh& mesh = *found->second;
        if (mesh.chargedBytes != 0) {
            heldBytes = std::max<int64_t>(0, heldBytes - int64_t(mesh.chargedBytes));
            mesh.chargedBytes = 0;
        }
        return found->second;
    }
    if (currentQualityCache->failedKeys.count(key) != 0) return nullptr;
    return BuildShapeMesh(character, key);
}

std::shared_ptr<ShapeMesh> SwfMeshCache::BuildShapeMesh(const std::shared_ptr<SwfShapeCharacter>& character,
                                                        int64_t key) {
    if (!character) return nullptr;
    const bool loadTiming = SwfLoadTiming::IsLoadTimingEnabled();
    const int64_t start = loadTiming ? MonotonicNanoseconds() : 0;

    bool preparedAhead = false;
    std::shared_ptr<ShapeMesh> result = GetOrBuild(key, [&]() -> std::shared_ptr<ShapeMesh> {
        const std::shared_ptr<SwfShapeData> shape = character->GetShapeData();
        std::shared_ptr<PreparedShape> prepared = TakePreparedShape(character->id);
        if (prepared) preparedAhead = true;
        return Render::SwfMeshBuilder::Build(shape.get(), tolerance, BitmapProvider(), GradientRampProvider(),
                                             std::move(prepared));
    });

    if (!building && result && !orderFilePath.empty() && orderList.size() < MaxLearnedIds &&
        character->GetEdgeCount() >= LearnedOrderMinEdges) {
        if (seenIds.insert(character->id).second) orderList.push_back(character->id);
    }

    if (loadTiming) {
        const double ms = MillisecondsSince(start);
        if (ms >= 1.0) {
            std::string queueNote;
            if (!preparedAhead && !preparationList.empty()) {
                queueNote = Format(" (between-frames queue at %d of %d, %lld of %lld KB held)",
                                   static_cast<int>(preparationCursor), static_cast<int>(preparationList.size()),
                                   static_cast<long long>(preparationBytes / 1024),
                                   static_cast<long long>(preparationByteCap / 1024));
            }
            LogInfo("[Vorbelin load] shape %d (%d edges) built %s: %.1f ms%s%s", static_cast<int>(character->id),
                    static_cast<int>(character->GetEdgeCount()), building ? "between frames" : "on first use", ms,
                    preparedAhead ? " (prepared ahead)" : "", queueNote.c_str());
        }
    }
    return result;
}

std::shared_ptr<ShapeMesh> SwfMeshCache::BuildDefinitionMesh(const std::shared_ptr<SwfShapeData>& shape,
                                                             int64_t key) {
    if (!shape || !currentQualityCache) return nullptr;
    if (auto found = currentQualityCache->meshes.find(key); found != currentQualityCache->meshes.end()) {
        return found->second;
    }
    if (currentQualityCache->failedKeys.count(key) != 0) return nullptr;
    return GetOrBuild(key, [&]() {
        return Render::SwfMeshBuilder::BuildWithOptions(shape.get(), tolerance, BitmapProvider(),
                                                        GradientRampProvider(), nullptr, false, {}, 1.0f, 1.0f,
                                                        0.0f, false);
    });
}

std::shared_ptr<ShapeMesh> SwfMeshCache::BuildMorphMesh(const std::shared_ptr<SwfMorphShapeCharacter>& morph,
                                                        uint16_t ratio) {
    if (!morph || !morph->startShape || !morph->endShape || !currentQualityCache) return nullptr;
    const int64_t key = MorphKey(morph->id, ratio);
    if (auto found = currentQualityCache->meshes.find(key); found != currentQualityCache->meshes.end()) {
        return found->second;
    }
    if (currentQualityCache->failedKeys.count(key) != 0) return nullptr;
    return GetOrBuild(key, [&]() {
        const float t = static_cast<float>(ratio / 65535.0);
        const std::shared_ptr<SwfShapeData> shape = InterpolateMorphShape(*morph, t);
        return Render::SwfMeshBuilder::BuildWithOptions(shape.get(), tolerance, BitmapProvider(),
                                                        GradientRampProvider(), nullptr, false, {}, 1.0f, 1.0f,
                                                        0.0f, false);
    });
}

bool SwfMeshCache::HasMorphMesh(const std::shared_ptr<SwfMorphShapeCharacter>& morph, uint16_t ratio) const {
    if (!morph || !currentQualityCache) return false;
    const int64_t key = MorphKey(morph->id, ratio);
    return currentQualityCache->meshes.count(key) != 0 || currentQualityCache->failedKeys.count(key) != 0;
}

std::shared_ptr<ShapeMesh> SwfMeshCache::GetScaledShapeMesh(const std::shared_ptr<SwfShapeData>& shape,
                                                            uint16_t characterId, int32_t xBucket, int32_t yBucket,
                                                            int32_t shearBucket) {
    if (!shape || !currentQualityCache) return nullptr;
    const int64_t key = ScaledKey(characterId, xBucket, yBucket, shearBucket);
    if (auto found = currentQualityCache->meshes.find(key); found != currentQualityCache->meshes.end()) {
        return found->second;
    }
    if (currentQualityCache->failedKeys.count(key) != 0) return nullptr;
    return BuildScaledShapeMesh(shape, key, xBucket, yBucket, shearBucket);
}

std::shared_ptr<ShapeMesh> SwfMeshCache::BuildScaledShapeMesh(const std::shared_ptr<SwfShapeData>& shape,
                                                              int64_t key, int32_t xBucket, int32_t yBucket,
                                                              int32_t shearBucket) {
    // Same ranges as the key, so the scale built always matches the key it is stored under.
    xBucket = std::clamp(xBucket, -MaxScaleBucket, MaxScaleBucket);
    yBucket = std::clamp(yBucket, -MaxScaleBucket, MaxScaleBucket);
    if (shearBucket != UnknownShearBucket) shearBucket = std::clamp(shearBucket, -MaxShearBucket, MaxShearBucket);

    const float scaleX = std::exp2(static_cast<float>(xBucket) / 2.0f);
    const float scaleY = std::exp2(static_cast<float>(yBucket) / 2.0f);

    std::shared_ptr<PreparedShape> prepared;
    if (auto found = prefetchedScaledShapes.find(key); found != prefetchedScaledShapes.end()) {
        prepared = std::move(found->second);
        prefetchedScaledShapes.erase(found);
    }

    return GetOrBuild(key, [&]() {
        const float buildTolerance = std::max(MinScaledTolerance, tolerance / std::max(1.0f, std::max(scaleX, scaleY)));
        const float shear = shearBucket == UnknownShearBucket ? std::numeric_limits<float>::quiet_NaN()
                                                              : static_cast<float>(shearBucket) * 0.125f;
        return Render::SwfMeshBuilder::BuildScaled(shape.get(), buildTolerance, BitmapProvider(),
                                                   GradientRampProvider(), nullptr, false, {}, scaleX, scaleY, shear,
                                                   std::move(prepared));
    });
}

std::shared_ptr<ShapeMesh> SwfMeshCache::GetDynamicShapeMesh(ShapeObject& shapeObject, int32_t xBucket,
                                                             int32_t yBucket, int32_t shearBucket, bool mask) {
    const std::shared_ptr<SwfShapeData> shape = shapeObject.shapeData;
    if (!shape || !currentQualityCache) return nullptr;
    xBucket = std::clamp(xBucket, -MaxScaleBucket, MaxScaleBucket);
    yBucket = std::clamp(yBucket, -MaxScaleBucket, MaxScaleBucket);
    if (shearBucket != UnknownShearBucket) shearBucket = std::clamp(shearBucket, -MaxShearBucket, MaxShearBucket);

    std::shared_ptr<DynamicEntry>& entry = dynamicEntries[&shapeObject];
    if (entry && entry->drawingVersion == shapeObject.revision && entry->xBucket == xBucket &&
        entry->yBucket == yBucket && entry->shearBucket == shearBucket && entry->forceNonZero == mask &&
        entry->source.lock() == shape) {
        return entry->mesh;
    }

    // The old entry retires its mesh when it is replaced; a command that still draws it
    // holds its own reference.
    auto fresh = std::make_shared<DynamicEntry>();
    fresh->xBucket = xBucket;
    fresh->yBucket = yBucket;
    fresh->shearBucket = shearBucket;
    fresh->forceNonZero = mask;
    fresh->drawingVersion = shapeObject.revision;
    fresh->source = shape;
    const float scaleX = std::exp2(static_cast<float>(xBucket) / 2.0f);
    const float scaleY = std::exp2(static_cast<float>(yBucket) / 2.0f);
    const float shear = shearBucket == UnknownShearBucket ? std::numeric_limits<float>::quiet_NaN()
                                                          : static_cast<float>(shearBucket) * 0.125f;
    const float buildTolerance = std::max(MinScaledTolerance, tolerance / std::max(1.0f, std::max(scaleX, scaleY)));
    try {
        shape->EnsureDecoded();
        fresh->mesh = Render::SwfMeshBuilder::BuildWithOptions(shape.get(), buildTolerance, BitmapProvider(),
                                                               GradientRampProvider(), nullptr, true, {}, scaleX,
                                                               scaleY, shear, mask);
    } catch (const std::exception& error) {
        // Kept as an entry without a mesh, so the same graphics are not rebuilt every frame.
        if (diagnostics) {
            diagnostics->ReportWarning(SwfDiagnostics::Category::Rendering,
                                       std::string(BuildFailedMessage) + "script-drawn shape: " +
                                           DescribeException(error) + ": " + error.what());
        }
        fresh->mesh.reset();
    }
    entry = fresh;
    std::shared_ptr<ShapeMesh> result = fresh->mesh;

    if (dynamicEntries.size() >= dynamicPruneAt) {
        for (auto it = dynamicEntries.begin(); it != dynamicEntries.end();) {
            if (!it->second || it->second->source.expired()) {
                it = dynamicEntries.erase(it);
            } else {
                ++it;
            }
        }
        dynamicPruneAt = std::max<size_t>(64, dynamicEntries.size() * 2);
    }
    return result;
}

// ---------------------------------------------------------------- providers

Render::BitmapProvider SwfMeshCache::BitmapProvider() {
    // Reads the cache's pointer at call time, so a provider never outlives a stale copy.
    return [this](uint16_t bitmapId) -> std::shared_ptr<Gfx::Texture> {
        if (textureCache == nullptr) return nullptr;
        return textureCache->GetFillTexture(bitmapId);
    };
}

Render::GradientRampProvider SwfMeshCache::GradientRampProvider() {
    return [this](const std::shared_ptr<SwfGradient>& gradient) -> std::shared_ptr<Gfx::Texture> {
        if (textureCache == nullptr) return nullptr;
        return textureCache->GetGradientRamp(gradient);
    };
}

// ---------------------------------------------------------------- prepared shapes

std::shared_ptr<SwfMeshCache::PreparedShape> SwfMeshCache::TakePreparedShape(uint16_t characterId) {
    if (auto found = prefetchedShapes.find(characterId); found != prefetchedShapes.end()) {
        std::shared_ptr<PreparedShape> prepared = std::move(found->second);
        prefetchedShapes.erase(found);
        return prepared;
    }
    if (auto found = asyncJobs.find(characterId); found != asyncJobs.end()) {
        // Its id stays in the job order until popped there.
        std::shared_ptr<AsyncShapeJob> job = std::move(found->second);
        asyncJobs.erase(found);
        return job->TakeResult();
    }
    return TakeAheadResult(characterId);
}

std::shared_ptr<SwfMeshCache::PreparedShape> SwfMeshCache::TakeAheadResult(uint16_t characterId) {
    auto found = aheadEntries.find(characterId);
    if (found == aheadEntries.end()) return nullptr;
    std::shared_ptr<AheadEntry> entry = std::move(found->second);
    aheadEntries.erase(found);

    int32_t expected = 0;
    if (entry->state.compare_exchange_strong(expected, 3)) return nullptr;  // never prepared: built from nothing

    // A stepped job of this entry finishes here at once; the worker's entry is waited for.
    if (expected == 1) CompletePreparationJobFor(entry);
    std::unique_lock<std::mutex> hold(entry->lock);
    entry->doneSignal.wait(hold, [&] { return entry->state.load() == 2; });
    std::shared_ptr<PreparedShape> prepared = std::move(entry->prepared);
    PreparedShapeBytes().fetch_sub(entry->preparedBytes);
    entry->preparedBytes = 0;
    if (!preparationList.empty()) {
        preparationBytes =
            std::max<int64_t>(0, preparationBytes - (entry->ownBytes + (prepared ? prepared->memoryBytes : 0)));
    }
    return prepared;
}

void SwfMeshCache::StopShapeAhead() {
    aheadShared->stop.exchange(1);
    aheadEntries.clear();
    preparationList.clear();
    preparationCursor = 0;
    deferredList.clear();
    meshList.clear();
    meshCursor = 0;
}

// ---------------------------------------------------------------- shape-ahead

std::atomic<int64_t>& SwfMeshCache::PreparedShapeBytes() {
    static std::atomic<int64_t> bytes{0};
    return bytes;
}

bool SwfMeshCache::ShapeAheadSwitchedOn() {
    static const bool on = [] {
        const char* value = std::getenv("VORBELIN_SHAPE_AHEAD");
        return !(value != nullptr && std::strcmp(value, "0") == 0);
    }();
    return on;
}

SwfMeshCache::AheadEntry::~AheadEntry() { PreparedShapeBytes().fetch_sub(preparedBytes); }

int64_t SwfMeshCache::AheadEntry::Prepare(float preparationTolerance, int64_t& edgeCounter) {
    int32_t expected = 0;
    if (!state.compare_exchange_strong(expected, 1)) return -1;

    int64_t own = 0;
    std::shared_ptr<PreparedShape> result;
    try {
        std::shared_ptr<SwfShapeData> shape = character ? character->GetShapeData() : nullptr;
        if (shape) {
            const int64_t edges = static_cast<int64_t>(shape->edges.size());
            own = AheadBytesPerEdge * edges;
            edgeCounter += edges;
            auto slots = Render::SwfMeshBuilder::PrepareMany({shape}, {preparationTolerance}, false);
            if (slots && !slots->empty()) result = std::move((*slots)[0]);
        }
    } catch (const std::exception&) {
        // The first build of the shape does all the work.
        result.reset();
    }
    const int64_t resultBytes = result ? result->memoryBytes : 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        ownBytes = own;
        PreparedShapeBytes().fetch_add(resultBytes - preparedBytes);
        preparedBytes = resultBytes;
        prepared = std::move(result);
        state.exchange(2);
    }
    doneSignal.notify_all();
    return own + resultBytes;
}

void SwfMeshCache::ShapeAheadWorker::Run() {
    const int64_t start = log ? MonotonicNanoseconds() : 0;
    int64_t bytes = 0;
    int64_t edges = 0;
    int32_t count = 0;
    for (const std::shared_ptr<AheadEntry>& entry : entries) {
        if (shared->stop.load() != 0 || bytes >= byteCap) break;
        const int64_t held = entry->Prepare(shared->tolerance.load(), edges);
        if (held >= 0) {
            bytes += held;
            ++count;
        }
    }
    shared->done.exchange(1);
    if (log) {
        LogInfo("[Vorbelin load] shape ahead done: %d of %d shapes, %lld edges, %lld KB, %.1f ms", count,
                static_cast<int>(entries.size()), static_cast<long long>(edges), static_cast<long long>(bytes / 1024),
                MillisecondsSince(start));
    }
}

void SwfMeshCache::StartShapeAhead() {
    if (!movie || !aheadEntries.empty() || !ShapeAheadSwitchedOn()) return;
    const bool timing = SwfLoadTiming::IsLoadTimingEnabled();
    const int64_t start = timing ? MonotonicNanoseconds() : 0;
    LoadShapeOrder();

    std::vector<std::shared_ptr<AheadEntry>> plan;
    int32_t shapeCount = 0;
    int64_t edgeTotal = 0;
    for (const auto& [id, character] : movie->characters) {
        auto shape = std::dynamic_pointer_cast<SwfShapeCharacter>(character);
        if (!shape) continue;
        ++shapeCount;
        const int32_t edges = shape->GetEdgeCount();
        if (edges < AheadMinEdges) continue;
        auto entry = std::make_shared<AheadEntry>();
        entry->character = shape;
        aheadEntries[id] = entry;
        plan.push_back(std::move(entry));
        edgeTotal += edges;
    }
    if (!orderList.empty()) {
        // Learned shapes first, in their learned order; the rest keep definition order.
        std::unordered_map<uint16_t, int32_t> position;
        for (size_t i = 0; i < orderList.size(); ++i) position.emplace(orderList[i], static_cast<int32_t>(i));
        const auto rank = [&](const std::shared_ptr<AheadEntry>& entry) {
            auto found = position.find(entry->character->id);
            return found == position.end() ? std::numeric_limits<int32_t>::max() : found->second;
        };
        std::stable_sort(plan.begin(), plan.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    }
    if (timing) {
        const std::string text = "shape ahead: " + std::to_string(plan.size()) + " of " + std::to_string(shapeCount) +
                                 " shapes, " + std::to_string(edgeTotal) + " edges, " +
                                 std::to_string(orderList.size()) + " in learned order";
        LogInfo("[Vorbelin load] %s %.1f ms", text.c_str(), MillisecondsSince(start));
    }
    if (plan.empty()) return;

    meshList = plan;
    meshCursor = 0;
    heldBytes = 0;
    byteCap = AheadByteCap;
    if (Render::SwfMeshBuilder::ParallelPreparationAvailable()) {
        try {
            auto worker = std::make_shared<ShapeAheadWorker>();
            worker->entries = plan;
            worker->shared = aheadShared;
            worker->byteCap = AheadByteCap;
            worker->log = timing;
            std::thread([worker] { worker->Run(); }).detach();
            workerStarted = true;
            return;
        } catch (const std::system_error&) {
            // No thread: the plan waits for the between-frames preparation.
        }
    }
    preparationList = std::move(plan);
    preparationCursor = 0;
    preparationBytes = 0;
    preparationByteCap = AheadByteCap;
}

bool SwfMeshCache::AheadWillDeliver(uint16_t characterId) {
    auto found = aheadEntries.find(characterId);
    if (found == aheadEntries.end()) return false;
    AheadEntry& entry = *found->second;
    int32_t expected = 0;
    if (entry.state.compare_exchange_strong(expected, 3)) {
        aheadEntries.erase(found);
        return false;
    }
    if (expected == 2) {
        bool usable = false;
        {
            std::lock_guard<std::mutex> hold(entry.lock);
            usable = entry.prepared && entry.prepared->tolerance == tolerance;
        }
        if (!usable) aheadEntries.erase(found);
        return usable;
    }
    return true;
}

// ---------------------------------------------------------------- background preparation

bool SwfMeshCache::NeedsShape(uint16_t characterId) const {
    if (!currentQualityCache) return false;
    const int64_t key = ShapeKey(characterId);
    if (currentQualityCache->meshes.count(key) != 0 || currentQualityCache->failedKeys.count(key) != 0) return false;
    return prefetchedShapes.count(characterId) == 0 && asyncJobs.count(characterId) == 0;
}

void SwfMeshCache::RequestAsyncShape(const std::shared_ptr<SwfShapeCharacter>& character) {
    static const bool allowed = [] {
        const char* value = std::getenv("VORBELIN_ASYNC_SHAPES");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    if (!allowed || !character) return;
    std::shared_ptr<SwfShapeData> shape = character->GetShapeData();
    if (!shape || shape->edges.size() < static_cast<size_t>(AsyncMinEdges) || !shape->triangleBatches.empty()) return;
    if (!Render::SwfMeshBuilder::ParallelPreparationAvailable() || !NeedsShape(character->id) ||
        AheadWillDeliver(character->id)) {
        return;
    }
    while (asyncJobs.size() >= MaxAsyncJobs && !asyncJobOrder.empty()) {
        // A dropped job is not stopped: its thread finishes and the result goes with it.
        asyncJobs.erase(asyncJobOrder.front());
        asyncJobOrder.pop_front();
    }
    std::shared_ptr<AsyncShapeJob> job = AsyncShapeJob::Make(std::move(shape), tolerance);
    asyncJobs[character->id] = job;
    asyncJobOrder.push_back(character->id);
    job->Start();
}

// ---------------------------------------------------------------- between frames

int64_t SwfMeshCache::Now() {
    if (threadClock) return threadClock();
    return MonotonicNanoseconds();
}

void SwfMeshCache::SetThreadClock(std::function<int64_t()> clock) { threadClock = std::move(clock); }

int64_t& SwfMeshCache::PrepareNsPerEdge() {
    static int64_t estimate = DefaultPrepareNsPerEdge;
    return estimate;
}

int64_t& SwfMeshCache::BuildNsPerKilobyte() {
    static int64_t estimate = DefaultBuildNsPerKilobyte;
    return estimate;
}

int64_t SwfMeshCache::UpdatedEstimate(int64_t old, int64_t sample, int64_t low, int64_t high) noexcept {
    sample = std::clamp(sample, low, high);
    return sample > old ? (sample + old) / 2 : (sample + 3 * old) / 4;
}

void SwfMeshCache::BetweenFrames(int64_t deadline, bool allowOverrun) {
    const int64_t now = Now();
    if (static_cast<int64_t>(orderList.size()) > savedCount && now - lastSaveTime > ShapeOrderSaveIntervalNs &&
        deadline - now >= ShapeOrderSaveLeastLeftNs) {
        SaveShapeOrder();
    }
    PrepareAheadBetweenFrames(deadline, allowOverrun);
    BuildMeshesBetweenFrames(deadline);
}

std::unique_ptr<SwfMeshCache::PreparationJob> SwfMeshCache::MakePreparationJob(
    const std::shared_ptr<AheadEntry>& entry, int64_t now) {
    auto job = std::make_unique<PreparationJob>();
    job->entry = entry;
    job->stepped = std::make_unique<Render::SwfMeshBuilder::SteppedPreparation>(
        ShapeDataOf(entry ? entry->character.get() : nullptr), tolerance);
    job->lastStepEnd = now;
    return job;
}

void SwfMeshCache::PrepareAheadBetweenFrames(int64_t deadline, bool allowOverrun) {
    if (preparationCursor >= preparationList.size() && !currentJob) return;
    const int64_t start = Now();
    if (aheadStartTime == 0) aheadStartTime = start;
    if (PrepareNsPerEdge() <= 0) PrepareNsPerEdge() = DefaultPrepareNsPerEdge;

    // Only the first piece of work of a call may overrun the deadline.
    bool workDone = false;
    if (currentJob) {
        StepPreparationJob(deadline, allowOverrun, true);
        workDone = true;
    }

    int64_t t = Now();
    int64_t edgeCounter = 0;
    bool inOrder = true;
    for (size_t i = size_t(preparationCursor); i < preparationList.size() && preparationBytes < preparationByteCap;
         ++i) {
        if (deadline - t < LeastTimeLeftNs) return;
        const std::shared_ptr<AheadEntry> entry = preparationList[i];
        const int64_t edges = entry->character ? entry->character->GetEdgeCount() : 0;
        const int64_t estimate = edges * PrepareNsPerEdge();

        if (entry->state.load() != 0) {
            if (inOrder) preparationCursor = i + 1;
            continue;
        }
        if (estimate <= SmallPreparationNs) {
            if (t + estimate > deadline) {
                inOrder = false;
                continue;
            }
            const int64_t before = edgeCounter;
            const int64_t held = entry->Prepare(tolerance, edgeCounter);
            const int64_t t2 = Now();
            workDone = true;
            if (held > 0) {
                preparationBytes += held;
                aheadPreparedCount += 1;
            }
            const int64_t growth = edgeCounter - before;
            if (growth >= 500) {
                PrepareNsPerEdge() = UpdatedEstimate(PrepareNsPerEdge(), (t2 - t) / growth, 312, 10000);
            }
            t = Now();
            if (inOrder) preparationCursor = i + 1;
            continue;
        }
        if (estimate > HugePreparationNs) {
            if (!inOrder) continue;
            entry->leftToItsFrame = true;
            if (secondPass) {
                aheadLeftCount += 1;
                aheadEdgesLeft += edges;
            } else {
                deferredList.push_back(entry);
            }
            preparationCursor = i + 1;
            continue;
        }
        // Medium: one piece per step, one job at a time.
        if (currentJob) {
            inOrder = false;
            continue;
        }
        int32_t expected = 0;
        if (!entry->state.compare_exchange_strong(expected, 1)) continue;
        currentJob = MakePreparationJob(entry, t);
        if (inOrder) preparationCursor = i + 1;
        StepPreparationJob(deadline, allowOverrun, !workDone);
        workDone = true;
        t = Now();
    }

    if (preparationList.empty() || preparationCursor < preparationList.size()) return;

    if (!secondPass && !deferredList.empty()) {
        // The huge shapes are estimated once more, with what the first pass learned.
        secondPass = true;
        for (const auto& entry : deferredList) entry->leftToItsFrame = false;
        preparationList = std::move(deferredList);
        deferredList.clear();
        preparationCursor = 0;
        return;
    }
    if (SwfLoadTiming::IsLoadTimingEnabled()) {
        LogInfo("[Vorbelin load] shape ahead between frames done: %d of %d shapes prepared, %d left to their frames "
                "(%lld edges), %lld KB, %.1f s",
                aheadPreparedCount, static_cast<int>(meshList.size()), aheadLeftCount,
                static_cast<long long>(aheadEdgesLeft), static_cast<long long>(preparationBytes / 1024),
                double(Now() - aheadStartTime) / 1e9);
    }
    std::vector<std::shared_ptr<AheadEntry>>().swap(preparationList);
    preparationCursor = 0;
}

bool SwfMeshCache::StepPreparationJob(int64_t deadline, bool allowOverrun, bool first) {
    if (!currentJob) return true;
    PreparationJob& job = *currentJob;
    const int64_t edges = job.entry && job.entry->character ? job.entry->character->GetEdgeCount() : 0;
    const int64_t estimate = std::max<int64_t>(1, edges * PrepareNsPerEdge());
    const auto finish = [&] {
        std::unique_ptr<PreparationJob> done = std::move(currentJob);
        FinishPreparationJob(*done);
        return true;
    };
    if (job.stepped->done) return finish();

    for (;;) {
        const int64_t t = Now();
        const int64_t cost = static_cast<int64_t>(job.stepped->NextStepCost() * double(estimate));
        bool overrun = false;
        if (t + cost > deadline) {
            overrun = allowOverrun && first && cost <= MostOverrunStepNs && deadline - t >= OverrunLeastLeftNs;
            if (!overrun) {
                if (t - job.lastStepEnd < SuspendJobAfterNs) return false;
                // No step has fitted for long: the shape waits for its first build.
                job.entry->leftToItsFrame = true;
                const uint16_t id = job.entry->character ? job.entry->character->id : 0;
                suspendedJobs[id] = std::move(currentJob);
                return true;
            }
        }
        job.stepped->Step();
        job.lastStepEnd = Now();
        job.total += job.lastStepEnd - t;
        if (job.stepped->done) return finish();
        if (overrun) return false;
        first = false;
    }
}

void SwfMeshCache::FinishPreparationJob(PreparationJob& job) {
    std::shared_ptr<PreparedShape> result = job.stepped->result;
    const int64_t n = job.stepped->shape ? static_cast<int64_t>(job.stepped->shape->edges.size()) : 0;
    const int64_t own = AheadBytesPerEdge * n;
    const int64_t resultBytes = result ? result->memoryBytes : 0;
    AheadEntry& entry = *job.entry;
    {
        std::lock_guard<std::mutex> hold(entry.lock);
        entry.ownBytes = own;
        PreparedShapeBytes().fetch_add(resultBytes - entry.preparedBytes);
        entry.preparedBytes = resultBytes;
        entry.prepared = std::move(result);
        entry.state.exchange(2);
    }
    entry.doneSignal.notify_all();
    if (!preparationList.empty()) preparationBytes += own + resultBytes;
    aheadPreparedCount += 1;
    if (n >= 500) PrepareNsPerEdge() = UpdatedEstimate(PrepareNsPerEdge(), job.total / n, 312, 10000);
}

void SwfMeshCache::CompletePreparationJobFor(const std::shared_ptr<AheadEntry>& entry) {
    std::unique_ptr<PreparationJob> job;
    if (currentJob && currentJob->entry == entry) {
        job = std::move(currentJob);
    } else if (entry && entry->character) {
        auto found = suspendedJobs.find(entry->character->id);
        if (found != suspendedJobs.end() && found->second && found->second->entry == entry) {
            job = std::move(found->second);
            suspendedJobs.erase(found);
        }
    }
    if (!job) return;
    const int64_t t = Now();
    while (!job->stepped->done) job->stepped->Step();
    job->total += Now() - t;
    FinishPreparationJob(*job);
}

void SwfMeshCache::BuildMeshesBetweenFrames(int64_t deadline) {
    if (meshCursor >= meshList.size() || !currentQualityCache || heldBytes + pendingBytes > byteCap) return;
    if (BuildNsPerKilobyte() <= 0) BuildNsPerKilobyte() = DefaultBuildNsPerKilobyte;

    int64_t t = Now();
    bool inOrder = true;
    for (size_t i = size_t(meshCursor); i < meshList.size(); ++i) {
        if (deadline - t < LeastTimeLeftNs) return;
        const std::shared_ptr<AheadEntry> entry = meshList[i];
        SwfShapeCharacter* character = entry->character.get();
        const uint16_t id = character ? character->id : 0;

        // Only an entry still planned and prepared may be read; one still on its way
        // stops the walk, so meshes are built in plan order.
        bool ready = false;
        auto planned = aheadEntries.find(id);
        if (planned != aheadEntries.end() && planned->second == entry) {
            if (entry->state.load() == 2) {
                ready = true;
            } else {
                const bool wait = workerStarted ? aheadShared->done.load() == 0 : !entry->leftToItsFrame;
                if (wait) break;
            }
        }
        std::shared_ptr<PreparedShape> prepared;
        if (ready) {
            std::lock_guard<std::mutex> hold(entry->lock);
            prepared = entry->prepared;
        }
        const std::shared_ptr<SwfShapeData> shape = ready && prepared ? ShapeDataOf(character) : nullptr;
        const int64_t estimate =
            prepared ? std::max<int64_t>(1, prepared->memoryBytes * BuildNsPerKilobyte() / 1024) : 0;
        if (!shape || prepared->tolerance != tolerance || estimate > MostBuildNs) {
            // Built when first drawn.
            if (inOrder) meshCursor = i + 1;
            continue;
        }

        if (textureCache != nullptr) {
            bool resolved = true;
            for (const auto& fill : shape->fillStyles) {
                if (IsBitmapFill(fill) && !textureCache->IsResolved(fill->bitmapId)) resolved = false;
            }
            for (const auto& line : shape->lineStyles) {
                if (line && line->hasFill && IsBitmapFill(line->fill) && !textureCache->IsResolved(line->fill->bitmapId))
                    resolved = false;
            }
            if (!resolved) {
                // Tried again once the bitmap predecoding got to it.
                inOrder = false;
                continue;
            }
        }
        if (t + estimate > deadline) {
            inOrder = false;
            continue;
        }
        const int64_t size = entry->ownBytes + prepared->memoryBytes;
        prepared.reset();
        if (size > byteCap) {
            if (inOrder) meshCursor = i + 1;
            continue;
        }
        if (heldBytes + size > byteCap) {
            // Nothing more is built until fetches have given back enough held bytes.
            pendingBytes = size;
            return;
        }
        pendingBytes = 0;
        heldBytes += size;

        std::shared_ptr<ShapeMesh> mesh;
        const int64_t key = ShapeKey(id);
        const std::shared_ptr<QualityCache> cache = currentQualityCache;
        if (auto found = cache->meshes.find(key); found != cache->meshes.end()) {
            mesh = found->second;
            if (mesh->chargedBytes != 0) {
                heldBytes = std::max<int64_t>(0, heldBytes - int64_t(mesh->chargedBytes));
                mesh->chargedBytes = 0;
            }
        } else if (cache->failedKeys.count(key) == 0) {
            struct BuildingMark {
                bool& flag;
                explicit BuildingMark(bool& building) : flag(building) { flag = true; }
                ~BuildingMark() { flag = false; }
            } mark(building);
            mesh = BuildShapeMesh(entry->character, key);
        }
        if (mesh) {
            // Uploading now keeps the driver's cost out of the frame that draws it.
            if (mesh->mesh) mesh->mesh->EnsureUploaded();
            if (mesh->chargedBytes == 0) {
                mesh->chargedBytes = uint64_t(size);
            } else {
                heldBytes = std::max<int64_t>(0, heldBytes - size);
            }
        } else {
            heldBytes = std::max<int64_t>(0, heldBytes - size);
        }
        builtCount += 1;

        if (size >= 16384) {
            BuildNsPerKilobyte() =
                UpdatedEstimate(BuildNsPerKilobyte(), (Now() - t) * 1024 / size, 500, 128000);
        }
        t = Now();
        if (inOrder) meshCursor = i + 1;
    }

    if (meshCursor < meshList.size()) return;
    if (SwfLoadTiming::IsLoadTimingEnabled()) {
        LogInfo("[Vorbelin load] shape meshes built between frames: %d of %d shapes", builtCount,
                static_cast<int>(meshList.size()));
    }
    std::vector<std::shared_ptr<AheadEntry>>().swap(meshList);
    meshCursor = 0;
}

// ---------------------------------------------------------------- learned shape order

void SwfMeshCache::SetTempFolder(std::string folder) {
    TempFolderSlot& slot = TempFolderValue();
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.folder = std::move(folder);
}

std::string SwfMeshCache::TempFolder() {
    TempFolderSlot& slot = TempFolderValue();
    std::lock_guard<std::mutex> hold(slot.lock);
    return slot.folder;
}

std::string SwfMeshCache::ShapeOrderPath() const {
    if (!movie || !movie->body || movie->body->empty()) return std::string();
    std::string folder;
    if (const char* chosen = std::getenv("VORBELIN_SHAPE_ORDER_DIR"); chosen != nullptr && chosen[0] != '\0') {
        folder = chosen;
    } else {
        folder = TempFolder();
        if (folder.empty()) return std::string();
        folder += "/vorbelin-shapes";
    }
    return folder + Format("/%016llx.txt", static_cast<unsigned long long>(movie->ContentHash()));
}

void SwfMeshCache::LoadShapeOrder() {
    orderFilePath = ShapeOrderPath();
    if (orderFilePath.empty()) return;

    // Anything but a regular file (a folder, a pipe that would block) is no order file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(orderFilePath, error)) return;
    std::vector<uint8_t> bytes;
    if (!File::ReadAllBytes(orderFilePath, bytes, MaxShapeOrderFileBytes)) {
        LogWarning("Learned shape order ignored: %s is unreadable or larger than %zu bytes", orderFilePath.c_str(),
                   MaxShapeOrderFileBytes);
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<std::vector<uint16_t>> ids = ParseShapeOrder(text);
    if (!ids) {
        LogWarning("Learned shape order ignored: %s does not begin with \"%s\"", orderFilePath.c_str(),
                   ShapeOrderHeader);
        return;
    }
    for (uint16_t id : *ids)
        if (seenIds.insert(id).second) orderList.push_back(id);
    savedCount = static_cast<int64_t>(orderList.size());
}

std::optional<std::vector<uint16_t>> SwfMeshCache::ParseShapeOrder(std::string_view text) {
    const size_t headerEnd = std::min(text.find('\n'), text.size());
    const std::string_view header = text.substr(0, headerEnd);
    if (header.size() < ShapeOrderHeaderLength || header.substr(0, ShapeOrderHeaderLength) != ShapeOrderHeader)
        return std::nullopt;
    std::vector<uint16_t> ids;
    std::unordered_set<uint16_t> seen;
    size_t at = headerEnd + 1;
    while (at < text.size() && ids.size() < MaxLearnedIds) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::optional<uint16_t> id = OrderLineId(text.substr(at, end - at));
        if (id && seen.insert(*id).second) ids.push_back(*id);
        at = end + 1;
    }
    return ids;
}

std::string SwfMeshCache::FormatShapeOrder(const std::vector<uint16_t>& ids) {
    std::string text = std::string(ShapeOrderHeader) + "\n";
    for (uint16_t id : ids) {
        text += std::to_string(id);
        text += '\n';
    }
    return text;
}

void SwfMeshCache::SaveShapeOrder() {
    if (orderFilePath.empty() || savedCount >= static_cast<int64_t>(orderList.size())) return;
    // Set before writing: a failed write is not retried until more ids are learned.
    savedCount = static_cast<int64_t>(orderList.size());
    lastSaveTime = Now();
    try {
        std::error_code error;
        const std::filesystem::path parent = std::filesystem::path(orderFilePath).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, error);
        const std::string text = FormatShapeOrder(orderList);
        Core::Files::ReplaceFileAtomically(orderFilePath, text.data(), text.size());
    } catch (const std::exception&) {
        // The order is only a guess for the next run; losing it costs nothing else.
    }
}

// ---------------------------------------------------------------- asynchronous jobs

std::shared_ptr<SwfMeshCache::AsyncShapeJob> SwfMeshCache::AsyncShapeJob::Make(std::shared_ptr<SwfShapeData> shape,
                                                                              float tolerance) {
    auto job = std::make_shared<AsyncShapeJob>();
    job->self = job;
    job->shape = std::move(shape);
    job->tolerance = tolerance;
    return job;
}

void SwfMeshCache::AsyncShapeJob::Start() {
    std::shared_ptr<AsyncShapeJob> strong = self.lock();
    if (!strong) return;
    try {
        std::thread([job = std::move(strong)] { job->Run(); }).detach();
    } catch (const std::exception&) {
        // No thread: the job stays waiting and runs on whoever takes it.
    }
}

void SwfMeshCache::AsyncShapeJob::Run() {
    int32_t expected = 0;
    if (!state.compare_exchange_strong(expected, 1)) return;

    std::shared_ptr<PreparedShape> prepared;
    try {
        auto slots = Render::SwfMeshBuilder::PrepareMany({shape}, {tolerance}, true);
        if (slots && !slots->empty()) prepared = std::move((*slots)[0]);
    } catch (const std::exception&) {
        prepared.reset();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        result = std::move(prepared);
        state.exchange(2);
    }
    doneSignal.notify_all();
}

std::shared_ptr<SwfMeshCache::PreparedShape> SwfMeshCache::AsyncShapeJob::TakeResult() {
    Run();
    std::unique_lock<std::mutex> hold(lock);
    doneSignal.wait(hold, [&] { return state.load() == 2; });
    return result;
}

// ---------------------------------------------------------------- script-drawn meshes

SwfMeshCache::DynamicEntry::~DynamicEntry() {
    if (!mesh) return;
    RetireQueue& queue = RetiredMeshes();
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.meshes.push_back(std::move(mesh));
}

void SwfMeshCache::DrainRetiredMeshes() {
    RetireQueue& queue = RetiredMeshes();
    for (;;) {
        std::shared_ptr<ShapeMesh> mesh;
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            if (queue.meshes.empty()) return;
            mesh = std::move(queue.meshes.front());
            queue.meshes.pop_front();
        }
        // Outside the lock: releasing graphics resources may take a while.
        mesh->Clear();
    }
}

}  // namespace Rendering

// Preparing shapes ahead of their build: many at once (optionally on worker threads) or
// one in small steps between frames. Nothing here takes the builder lock or touches the
// build scratch; tasks read only the shared, read-only shape data and write their own slot.

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

#include "base/core/ProcessorInfo.h"
#include "base/threading/SwfParallel.h"
#include "base/threading/Threading.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/shape/SwfShapeData.h"

namespace Render {

namespace {

constexpr int32_t MaxWeight = std::numeric_limits<int32_t>::max();

// Point count of a fill path, saturating at the 32-bit limit.
int32_t PathWeight(const FillPath& path) {
    int64_t weight = 0;
    for (const auto& contour : path.contours) {
        if (contour) weight += int64_t(contour->points.size());
        if (weight >= MaxWeight) return MaxWeight;
    }
    return int32_t(weight);
}

// Shapes with script triangles are built directly: their batches are not part of the geometry.
bool HasTriangleBatches(const SwfShapeData& shape) {
    return std::any_of(shape.triangleBatches.begin(), shape.triangleBatches.end(),
                       [](const auto& batch) { return batch != nullptr; });
}

bool Preparable(const SwfShapeData* shape) {
    return shape != nullptr && !shape->edges.empty() && !HasTriangleBatches(*shape);
}

bool StyleValid(const FillPath& path, size_t fillStyleCount) {
    return path.fillStyle >= 0 && size_t(path.fillStyle) < fillStyleCount;
}

SwfMeshBuilder::PreparationProbe& ProbeSlot() {
    static SwfMeshBuilder::PreparationProbe probe;
    return probe;
}

void Probe(const SwfShapeData* shape, int32_t fillPath) {
    const auto& probe = ProbeSlot();
    if (probe) probe(shape, fillPath);
}

// Runs task(0 .. count-1): in order on this thread, or spread over worker threads when
// parallel. Returns false, running nothing, when parallel work is not possible.
bool RunTasks(size_t count, bool parallel, const SwfMeshBuilder::PreparationThreads& threads,
              const std::function<void(size_t)>& task) {
    if (parallel && !SwfMeshBuilder::ParallelPreparationAvailable(threads)) return false;
    if (!parallel || count < 2) {
        for (size_t i = 0; i < count; ++i) task(i);
        return true;
    }
    const int hardware = int(std::min<unsigned>(std::max(threads.hardwareThreads, 1u), 1u << 16));
    const int cap = std::max(2, std::min(hardware - 1, 8));
    // SwfParallel counts in int; a count past that range goes in slices.
    constexpr size_t Slice = size_t(std::numeric_limits<int>::max());
    for (size_t base = 0; base < count; base += Slice) {
        const int n = int(std::min(count - base, Slice));
        SwfParallel::Run(
            n, std::min(n, cap), true, [&](int k) { task(base + size_t(k)); }, SwfThreadPool::Shared());
    }
    return true;
}

struct WorkItem {
    size_t shape;
    size_t path;
    int32_t weight;
};

}  // namespace

SwfMeshBuilder::PreparationThreads SwfMeshBuilder::PreparationThreads::Current() {
    return PreparationThreads{Threading::LimitHelperCores(), static_cast<unsigned>(ProcessorCount())};
}

bool SwfMeshBuilder::ParallelPreparationAvailable() {
    return ParallelPreparationAvailable(PreparationThreads::Current());
}

bool SwfMeshBuilder::ParallelPreparationAvailable(const PreparationThreads& threads) {
    return !threads.limitHelperCores && threads.hardwareThreads >= 2;
}

void SwfMeshBuilder::SetPreparationProbe(PreparationProbe probe) { ProbeSlot() = std::move(probe); }

std::shared_ptr<SwfMeshBuilder::PreparedShape> SwfMeshBuilder::PreparedShape::Create(
    std::shared_ptr<ShapeGeometry> geometry, std::vector<std::shared_ptr<FillTessellation>> fillTessellations,
    float tolerance) {
    auto prepared = std::make_shared<PreparedShape>();
    int64_t bytes = 256;
    for (size_t j = 0; j < fillTessellations.size(); ++j) {
        if (geometry && j < geometry->fills.size() && geometry->fills[j]) {
            bytes += 8 * int64_t(PathWeight(*geometry->fills[j]));
        }
        if (const auto& tessellation = fillTessellations[j]) {
            bytes += 8 * int64_t(tessellation->positions.size()) + 4 * int64_t(tessellation->indices.size());
        }
    }
    if (geometry) {
        for (const auto& stroke : geometry->strokes) {
            if (stroke) bytes += 8 * int64_t(stroke->points.size());
        }
    }
    prepared->tolerance = tolerance;
    prepared->geometry = std::move(geometry);
    prepared->fillTessellations = std::move(fillTessellations);
    prepared->memoryBytes = bytes;
    return prepared;
}

std::optional<std::vector<std::shared_ptr<SwfMeshBuilder::PreparedShape>>> SwfMeshBuilder::PrepareMany(
    const std::vector<std::shared_ptr<SwfShapeData>>& shapes, const std::vector<float>& tolerances, bool parallel) {
    return PrepareMany(shapes, tolerances, parallel, PreparationThreads::Current());
}

std::optional<std::vector<std::shared_ptr<SwfMeshBuilder::PreparedShape>>> SwfMeshBuilder::PrepareMany(
    const std::vector<std::shared_ptr<SwfShapeData>>& shapes, const std::vector<float>& tolerances, bool parallel,
    const PreparationThreads& threads) {
    if (parallel && !ParallelPreparationAvailable(threads)) return std::nullopt;
    const size_t count = shapes.size();

    std::vector<std::shared_ptr<ShapeGeometry>> geometries(count);
    const bool geometryRan = RunTasks(count, parallel, threads, [&](size_t i) {
        const SwfShapeData* shape = shapes[i].get();
        if (i >= tolerances.size() || !Preparable(shape)) return;
        try {
            Probe(shape, -1);
            geometries[i] = ShapeGeometry::Build(shape, tolerances[i]);
        } catch (const std::exception&) {
            geometries[i].reset();
        }
    });
    if (!geometryRan) return std::nullopt;

    std::vector<std::vector<std::shared_ptr<FillTessellation>>> tessellations(count);
    std::vector<WorkItem> items;
    for (size_t i = 0; i < count; ++i) {
        if (!geometries[i]) continue;
        const auto& fills = geometries[i]->fills;
        tessellations[i].resize(fills.size());
        const size_t styleCount = shapes[i]->fillStyles.size();
        for (size_t j = 0; j < fills.size(); ++j) {
            if (fills[j] && StyleValid(*fills[j], styleCount)) items.push_back(WorkItem{i, j, PathWeight(*fills[j])});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const WorkItem& a, const WorkItem& b) { return a.weight > b.weight; });

    // Several tasks of one shape may fail at once; each only ever raises the flag.
    const auto failed = std::make_unique<std::atomic<bool>[]>(count);
    const bool fillsRan = RunTasks(items.size(), parallel, threads, [&](size_t k) {
        const WorkItem& item = items[k];
        if (failed[item.shape].load(std::memory_order_relaxed)) return;  // no result for it anyway
        try {
            Probe(shapes[item.shape].get(), int32_t(item.path));
            tessellations[item.shape][item.path] = FillTessellation::Build(*geometries[item.shape]->fills[item.path]);
        } catch (const std::exception&) {
            failed[item.shape].store(true, std::memory_order_relaxed);
        }
    });
    if (!fillsRan) return std::nullopt;

    std::vector<std::shared_ptr<PreparedShape>> result(count);
    for (size_t i = 0; i < count; ++i) {
        if (!geometries[i] || failed[i].load(std::memory_order_relaxed)) continue;
        result[i] = PreparedShape::Create(std::move(geometries[i]), std::move(tessellations[i]), tolerances[i]);
    }
    return result;
}

SwfMeshBuilder::SteppedPreparation::SteppedPreparation(std::shared_ptr<SwfShapeData> shapeData, float toleranceTwips)
    : shape(std::move(shapeData)), tolerance(toleranceTwips) {
    done = !Preparable(shape.get());
}

void SwfMeshBuilder::SteppedPreparation::Step() {
    if (done) return;
    try {
        if (!started) {
            started = true;
            Probe(shape.get(), -1);
            geometry = ShapeGeometry::Build(shape.get(), tolerance);
            if (!geometry) {
                done = true;
                return;
            }
            const auto& fills = geometry->fills;
            fillTessellations.assign(fills.size(), nullptr);
            const size_t styleCount = shape->fillStyles.size();
            for (size_t i = 0; i < fills.size() && i <= size_t(MaxWeight); ++i) {
                if (!fills[i] || !StyleValid(*fills[i], styleCount)) continue;
                const int32_t weight = PathWeight(*fills[i]);
                workItems.emplace_back(int32_t(i), weight);
                total += weight;
            }
            std::stable_sort(workItems.begin(), workItems.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
        } else if (next < int64_t(workItems.size())) {
            const size_t i = size_t(workItems[size_t(next)].first);
            Probe(shape.get(), int32_t(i));
            fillTessellations[i] = FillTessellation::Build(*geometry->fills[i]);
            ++next;
        }
        if (next >= int64_t(workItems.size())) {
            done = true;
            result = PreparedShape::Create(std::move(geometry), std::move(fillTessellations), tolerance);
            geometry.reset();
            fillTessellations.clear();
        }
    } catch (const std::exception&) {
        done = true;
        geometry.reset();
        fillTessellations.clear();
        result.reset();
    }
}

double SwfMeshBuilder::SteppedPreparation::NextStepCost() const {
    if (done) return 0.0;
    if (!started) return 0.2;
    if (total == 0 || next < 0 || next >= int64_t(workItems.size())) return 0.0;
    return 0.8 * double(workItems[size_t(next)].second) / double(total);
}

}  // namespace Render

// Shape leaves: which mesh (morph ratio, script-drawn, scaled, definition) and its sub-meshes.
#include <algorithm>
#include <cmath>

#include "base/core/PerfZone.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/shape/ShapeObject.h"
#include "gfx/Mesh.h"
#include "render/cache/SwfMeshCache.h"
#include "render/renderer/SwfRenderers.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeData.h"

namespace Rendering {
namespace {

// In-between morph ratios a frame may request before the placed ratio stands in.
constexpr int32_t kMorphMissBudget = 8;
constexpr int32_t kMaxSkewBucket = 7;
// Skew bucket of a shape drawn into a surface scaled apart from the target.
constexpr int32_t kSurfaceSkewBucket = 64;

// Shared by drawing and prefetching: the buckets of a matrix once the extra scale
// factors are divided out.
bool ScaleBuckets(const SwfShapeData& shape, const Matrix4x4& matrix, std::array<double, 2> divisor,
                  bool surfaceScaled, int32_t& xBucket, int32_t& yBucket, int32_t& skewBucket)
{
    xBucket = yBucket = skewBucket = 0;
    const double m00 = matrix[0], m10 = matrix[1], m01 = matrix[4], m11 = matrix[5];
    const double sx = std::sqrt(m00 * m00 + m10 * m10);
    const double sy = std::sqrt(m01 * m01 + m11 * m11);
    xBucket = ScaleBucket(sx / divisor[0]);
    yBucket = ScaleBucket(sy / divisor[1]);
    const bool hasLines = !shape.lineStyles.empty();
    if (hasLines) {
        if (surfaceScaled) {
            skewBucket = kSurfaceSkewBucket;
        } else {
            const double j = sx * sy;
            if (j > 0 && !std::isinf(j)) {
                const double cosine = std::nearbyint(8.0 * (m10 * m11 + m00 * m01) / j);
                skewBucket = static_cast<int32_t>(std::clamp(cosine, double(-kMaxSkewBucket), double(kMaxSkewBucket)));
            }
        }
    }
    if (xBucket == 0 && yBucket == 0 && (skewBucket == 0 || skewBucket == kSurfaceSkewBucket)) {
        skewBucket = 0;
        return false;
    }
    if (hasLines || xBucket >= 2 || yBucket >= 2) return true;
    xBucket = yBucket = skewBucket = 0;
    return false;
}

void PrefetchSubtree(DisplayObject* object, const MovieAssetsLookup& lookup, const Matrix4x4* matrix, int32_t depth)
{
    // Deeper than any display list a movie can build; guards against cycles.
    if (object == nullptr || depth > 256) return;
    if (auto* shape = dynamic_cast<ShapeObject*>(object)) {
        if (!shape->shapeData) return;
        IMovieAssets* assets = lookup(shape->movieId);
        SwfMeshCache* cache = assets != nullptr ? assets->GetMeshCache() : nullptr;
        if (cache == nullptr) return;
        if (shape->morphCharacter) {
            // The placed ratio only: in-between ratios are left to the drawing's budget.
            cache->BuildMorphMesh(shape->morphCharacter, shape->GetCurrentRatio());
            return;
        }
        // Script-drawn meshes depend on the mask flag, known only when drawn.
        if (shape->revision > 0) return;
        int32_t xBucket = 0, yBucket = 0, skewBucket = 0;
        if (matrix != nullptr && ScaleBuckets(*shape->shapeData, *matrix, {1.0, 1.0}, false, xBucket, yBucket,
                                              skewBucket)) {
            cache->GetScaledShapeMesh(shape->shapeData, shape->characterId, xBucket, yBucket, skewBucket);
            return;
        }
        std::shared_ptr<Render::ShapeMesh> mesh;
        if (ShapeMeshTable* table = assets->GetShapeMeshTable()) mesh = table->GetShapeMesh(shape->characterId);
        if (!mesh) cache->BuildDefinitionMesh(shape->shapeData, SwfMeshCache::ShapeKey(shape->characterId));
        return;
    }
    DisplayObject* scope = object;
    if (object->AsButton() != nullptr) {
        scope = object->GetButtonStateContainer();
        if (scope == nullptr) return;
        const Matrix4x4 stateMatrix =
            matrix != nullptr ? Matrix4x4::Multiply(*matrix, DisplayMatrixToMatrix4x4(scope->GetMatrix())) : Matrix4x4();
        PrefetchSubtree(scope, lookup, matrix != nullptr ? &stateMatrix : nullptr, depth + 1);
        return;
    }
    DisplayObjectContainer* container = scope->AsContainer();
    if (container == nullptr) return;
    const uint32_t count = container->GetNumChildren();
    for (uint32_t i = 0; i < count; ++i) {
        DisplayObject* child = container->GetChildAt(static_cast<int32_t>(i));
        if (child == nullptr) continue;
        // Beneath a 3D matrix shapes are drawn from their unscaled meshes.
        if (matrix != nullptr && !child->transform3D) {
            const Matrix4x4 childMatrix = Matrix4x4::Multiply(*matrix, DisplayMatrixToMatrix4x4(child->GetMatrix()));
            PrefetchSubtree(child, lookup, &childMatrix, depth + 1);
        } else {
            PrefetchSubtree(child, lookup, nullptr, depth + 1);
        }
    }
}

}  // namespace

int32_t ScaleBucket(double scale)
{
    if (!(scale > 0) || std::isinf(scale)) return 0;
    const float log2 = static_cast<float>(std::log(scale) / std::log(2.0));
    const double twice = 2.0 * static_cast<double>(log2);
    return static_cast<int32_t>(std::clamp(std::nearbyint(twice), -16.0, 16.0));
}

void PrefetchShapeMeshes(DisplayObject* object, const MovieAssetsLookup& lookup, const Matrix4x4* matrix)
{
    PerfZone zone(PerfZoneKind::ShapePrefetch);
    if (object == nullptr || !lookup) return;
    PrefetchSubtree(object, lookup, matrix, 0);
}

void SwfRendererBase::DrawShape(Gfx::CommandBuffer* commands, ShapeObject* shape, const Matrix4x4& matrix,
                                const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                                uint8_t blendMode)
{
    if (commands == nullptr || shape == nullptr || !shape->shapeData) return;
    IMovieAssets* assets = LookUpAssets(shape->movieId);
    if (assets == nullptr) return;
    SwfMeshCache* cache = assets->GetMeshCache();

    std::shared_ptr<Render::ShapeMesh> mesh;
    if (shape->morphCharacter) {
        if (cache == nullptr) return;
        uint16_t ratio = shape->GetRatio();
        const uint16_t placed = shape->GetCurrentRatio();
        if (ratio != placed && !cache->HasMorphMesh(shape->morphCharacter, ratio) &&
            ++morphMisses_ > kMorphMissBudget)
            ratio = placed;
        mesh = cache->BuildMorphMesh(shape->morphCharacter, ratio);
    } else if (shape->revision > 0) {
        if (cache == nullptr) return;
        int32_t xBucket = 0, yBucket = 0, skewBucket = 0;
        ComputeShapeScaleBuckets(*shape->shapeData, matrix, xBucket, yBucket, skewBucket);
        mesh = cache->GetDynamicShapeMesh(*shape, xBucket, yBucket, skewBucket, mode != StencilMode::Content);
    } else {
        int32_t xBucket = 0, yBucket = 0, skewBucket = 0;
        if (ComputeShapeScaleBuckets(*shape->shapeData, matrix, xBucket, yBucket, skewBucket)) {
            if (cache != nullptr)
                mesh = cache->GetScaledShapeMesh(shape->shapeData, shape->characterId, xBucket, yBucket, skewBucket);
        } else {
            if (ShapeMeshTable* table = assets->GetShapeMeshTable()) mesh = table->GetShapeMesh(shape->characterId);
            if (!mesh && cache != nullptr)
                mesh = cache->BuildDefinitionMesh(shape->shapeData, SwfMeshCache::ShapeKey(shape->characterId));
        }
    }
    if (!mesh || !mesh->mesh || mesh->mesh->GetVertexCount() <= 0 || mesh->paints.empty()) return;

    SwfTextureCache* bitmaps = assets->GetTextureCache();
    const size_t submeshes =
        std::min(mesh->paints.size(), static_cast<size_t>(std::max(0, mesh->mesh->GetSubMeshCount())));
    for (size_t i = 0; i < submeshes; ++i) {
        // Masks are made of fills only.
        if (mode != StencilMode::Content && mesh->paints[i].stroke) continue;
        DrawMeshFill(*commands, mesh.get(), static_cast<int32_t>(i), matrix, transform, depth, mode, blendMode,
                     bitmaps);
    }
}

bool SwfRendererBase::ComputeShapeScaleBuckets(const SwfShapeData& shape, const Matrix4x4& matrix, int32_t& xBucket,
                                               int32_t& yBucket, int32_t& skewBucket) const
{
    const std::array<float, 2>& surface = target_.surfaceScale;
    const std::array<double, 2> divisor{
        static_cast<double>(surface[0]) * targetPixelScale_[0] * nineSliceCellScale_[0],
        static_cast<double>(surface[1]) * targetPixelScale_[1] * nineSliceCellScale_[1]};
    return ScaleBuckets(shape, matrix, divisor, surface[0] != 1.0f || surface[1] != 1.0f, xBucket, yBucket,
                        skewBucket);
}

bool Avm2SwfRenderer::ComputeShapeScaleBuckets(const SwfShapeData& shape, const Matrix4x4& matrix, int32_t& xBucket,
                                               int32_t& yBucket, int32_t& skewBucket) const
{
    // Inside a 3D parent the mesh is projected as a whole; it keeps its unscaled form.
    if (nesting3D_ > 0) {
        xBucket = yBucket = skewBucket = 0;
        return false;
    }
    return SwfRendererBase::ComputeShapeScaleBuckets(shape, matrix, xBucket, yBucket, skewBucket);
}

void SwfRendererBase::SetViewportClearingRasterGrid(Gfx::CommandBuffer& commands, const std::array<int32_t, 4>& rect)
{
    commands.SetViewport(Gfx::Rect{static_cast<float>(rect[0]), static_cast<float>(rect[1]),
                                   static_cast<float>(rect[2]), static_cast<float>(rect[3])});
    commands.SetGlobalVector(RasterGridPropertyId(), Gfx::Vector4{0, 0, 0, 0});
}

}  // namespace Rendering

#include "render/shapes/SwfMeshBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "base/core/PerfZone.h"
#include "base/core/ProcessorInfo.h"
#include "base/threading/SwfParallel.h"
#include "base/threading/Threading.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "render/shapes/StrokeStyle.h"
#include "render/shapes/TessellationDispatch.h"
#include "swf/shape/SwfShapeData.h"

namespace Render {

namespace {

bool SameFocal(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

Color32 UnpackColour(uint32_t rgba) {
    return Color32{uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24)};
}

constexpr Color32 White{255, 255, 255, 255};

bool IsBitmapType(uint8_t type) { return type >= 0x40 && type <= 0x43; }
bool IsGradientType(uint8_t type) { return type == 0x10 || type == 0x12 || type == 0x13; }

// Inverse of (a, b, c, d, tx, ty); the identity when the matrix is (nearly) singular.
struct Inverse {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

Inverse Invert(double a, double b, double c, double d, double tx, double ty) {
    const double det = a * d - b * c;
    Inverse r;
    if (std::fabs(det) < 1e-12) return r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.tx = (c * ty - d * tx) / det;
    r.ty = (b * tx - a * ty) / det;
    return r;
}

int64_t PathWeight(const FillPath& path) {
    int64_t weight = 0;
    for (const auto& contour : path.contours) {
        if (contour) weight += int64_t(contour->points.size());
        if (weight >= 2147483647) return 2147483647;
    }
    return weight;
}

std::shared_ptr<Gfx::Texture> Ask(const BitmapProvider* provider, uint16_t id) {
    if (provider == nullptr || !*provider) return nullptr;
    return (*provider)(id);
}

}  // namespace

bool ShapePaint::Matches(const ShapePaint& other) const {
    if (kind != other.kind || stroke != other.stroke) return false;
    switch (kind) {
        case ShapePaintKind::Bitmap:
            return texture == other.texture && bitmapId == other.bitmapId && smooth == other.smooth &&
                   repeat == other.repeat && perspective == other.perspective;
        case ShapePaintKind::Gradient:
            return texture == other.texture && gradientKind == other.gradientKind &&
                   spreadMode == other.spreadMode && SameFocal(focalPoint, other.focalPoint);
        default:
            return true;
    }
}

void ShapeMesh::Clear() {
    mesh.reset();
    paints.clear();
}

std::shared_ptr<SwfMeshBuilder::FillTessellation> SwfMeshBuilder::FillTessellation::Build(const FillPath& path) {
    auto result = std::make_shared<FillTessellation>();
    const int64_t weight = PathWeight(path);
    result->positions.reserve(size_t(weight));
    result->indices.reserve(size_t(weight) * 3);
    result->ok = TessellateFillPath(&path, result->positions, result->indices);
    return result;
}

std::recursive_mutex& SwfMeshBuilder::Lock() {
    static std::recursive_mutex lock;
    return lock;
}

MeshScratch& SwfMeshBuilder::Scratch() {
    static MeshScratch scratch;
    return scratch;
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::Build(const SwfShapeData* shape, float tolerance,
                                                 const BitmapProvider& bitmaps, const GradientRampProvider& gradients,
                                                 std::shared_ptr<PreparedShape> prepared) {
    if (prepared && !(prepared->tolerance == tolerance)) prepared.reset();
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return BuildLocked(shape, tolerance, bitmaps, gradients, nullptr, nullptr, false, MeshDiagnostics(),
                       std::move(prepared));
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::BuildScaled(const SwfShapeData* shape, float tolerance,
                                                       const BitmapProvider& bitmaps,
                                                       const GradientRampProvider& gradients,
                                                       std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                       const MeshDiagnostics& diagnostics, float scaleX, float scaleY,
                                                       float shear, std::shared_ptr<PreparedShape> prepared) {
    return BuildScaledImpl(shape, tolerance, bitmaps, gradients, nullptr, std::move(reuse), dynamic, diagnostics,
                           scaleX, scaleY, shear, std::move(prepared));
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::BuildScaledImpl(
    const SwfShapeData* shape, float tolerance, const BitmapProvider& bitmaps, const GradientRampProvider& gradients,
    const std::vector<std::shared_ptr<const MeshTriangleBatch>>* batches, std::shared_ptr<ShapeMesh> reuse,
    bool dynamic, const MeshDiagnostics& diagnostics, float scaleX, float scaleY, float shear,
    std::shared_ptr<PreparedShape> prepared) {
    if (prepared && !(prepared->tolerance == tolerance)) prepared.reset();
    std::lock_guard<std::recursive_mutex> hold(Lock());
    MeshScratch& s = Scratch();
    struct Restore {
        MeshScratch& s;
        ~Restore() {
            s.scaleX = 1.0f;
            s.scaleY = 1.0f;
            s.shear = 0.0f;
        }
    } restore{s};
    const auto usable = [](float v) { return v > 0.0f && std::isfinite(v); };
    s.scaleX = usable(scaleX) ? scaleX : 1.0f;
    s.scaleY = usable(scaleY) ? scaleY : 1.0f;
    s.shear = std::isnan(shear) ? shear : (shear > -1.0f && shear < 1.0f ? shear : 0.0f);
    return BuildLocked(shape, tolerance, bitmaps, gradients, batches, std::move(reuse), dynamic, diagnostics,
                       std::move(prepared));
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::BuildWithOptions(const SwfShapeData* shape, float tolerance,
                                                            const BitmapProvider& bitmaps,
                                                            const GradientRampProvider& gradients,
                                                            std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                            const MeshDiagnostics& diagnostics, float scaleX,
                                                            float scaleY, float shear, bool forceNonZero) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    MeshScratch& s = Scratch();
    struct Restore {
        MeshScratch& s;
        ~Restore() { s.forceNonZero = false; }
    } restore{s};
    s.forceNonZero = forceNonZero;
    return BuildScaledImpl(shape, tolerance, bitmaps, gradients, nullptr, std::move(reuse), dynamic, diagnostics,
                           scaleX, scaleY, shear, nullptr);
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::BuildWithBatches(
    const SwfShapeData* shape, float tolerance, const BitmapProvider& bitmaps, const GradientRampProvider& gradients,
    const std::vector<std::shared_ptr<const MeshTriangleBatch>>& batches, std::shared_ptr<ShapeMesh> reuse,
    bool dynamic, const MeshDiagnostics& diagnostics) {
    return BuildScaledImpl(shape, tolerance, bitmaps, gradients, &batches, std::move(reuse), dynamic, diagnostics,
                           1.0f, 1.0f, 0.0f, nullptr);
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::BuildLocked(
    const SwfShapeData* shape, float tolerance, const BitmapProvider& bitmaps, const GradientRampProvider& gradients,
    const std::vector<std::shared_ptr<const MeshTriangleBatch>>* batches, std::shared_ptr<ShapeMesh> reuse,
    bool dynamic, const MeshDiagnostics& diagnostics, std::shared_ptr<PreparedShape> prepared) {
    if (shape == nullptr) return nullptr;
    PerfZone zone(PerfZoneKind::MeshBuild);
    MeshScratch& s = Scratch();
    s.tolerancePixels = tolerance / 20.0f;

    bool hasBatches = false;
    if (batches != nullptr) {
        for (const auto& batch : *batches) {
            if (batch && !batch->vertices.empty() && batch->indices.size() >= 3) hasBatches = true;
        }
    }
    const bool hasRecords = !shape->edges.empty();
    if (!hasRecords && !hasBatches) return nullptr;

    s.positions.clear();
    s.colours.clear();
    s.uv2.clear();
    s.uv3.clear();
    s.indexLists.clear();
    s.paints.clear();
    s.poolCursor = 0;
    s.useUv3 = false;
    s.lastFillPaint = -1;
    s.shape = shape;
    s.bitmaps = &bitmaps;
    s.gradients = &gradients;
    struct Detach {
        MeshScratch& s;
        ~Detach() {
            s.shape = nullptr;
            s.bitmaps = nullptr;
            s.gradients = nullptr;
        }
    } detach{s};

    std::shared_ptr<ShapeGeometry> geometry;
    if (prepared) {
        geometry = prepared->geometry;
    } else if (hasRecords) {
        geometry = ShapeGeometry::Build(shape, tolerance);
    }
    if (geometry && s.forceNonZero && !prepared) {
        for (auto& fill : geometry->fills) {
            if (!fill) continue;
            auto copy = std::make_shared<FillPath>(*fill);
            copy->nonZero = true;
            fill = std::move(copy);
        }
    }

    std::vector<std::shared_ptr<FillTessellation>> ownTessellations;
    std::vector<std::shared_ptr<FillTessellation>>* tessellations = nullptr;
    if (prepared) {
        tessellations = &prepared->fillTessellations;
    } else if (geometry) {
        ownTessellations = PrepareParallelFills(geometry.get(), int32_t(shape->fillStyles.size()));
        tessellations = &ownTessellations;
    }
    if (tessellations != nullptr && tessellations->empty()) tessellations = nullptr;

    const size_t fillCount = geometry ? geometry->fills.size() : 0;
    const size_t strokeCount = geometry ? geometry->strokes.size() : 0;
    const size_t lineStyleCount = shape->lineStyles.size();
    const int32_t fillStyleCount = int32_t(std::min<size_t>(shape->fillStyles.size(), 2147483647));

    // Keys: a fill's layer in the high half, its position below; a stroke's layer apart
    // (a layer can exceed the 22 bits a single 64-bit key would leave it).
    s.fillKeyCount = 0;
    if (s.fillKeys.size() < fillCount) s.fillKeys.resize(std::bit_ceil(fillCount));
    for (size_t i = 0; i < fillCount; ++i) {
        const auto& fill = geometry->fills[i];
        if (!fill || fill->layer < 0) continue;
        s.fillKeys[s.fillKeyCount++] = uint64_t(uint32_t(fill->layer)) << 32 | uint64_t(i);
    }
    s.strokeKeyCount = 0;
    if (s.strokeKeys.size() < strokeCount) s.strokeKeys.resize(std::bit_ceil(strokeCount));
    for (size_t i = 0; i < strokeCount && i <= 2097151; ++i) {
        const auto& stroke = geometry->strokes[i];
        if (!stroke || stroke->layer < 0) continue;
        const int32_t style = stroke->lineStyle;
        if (style < 0 || size_t(style) >= lineStyleCount || style > 2097151) continue;
        s.strokeKeys[s.strokeKeyCount++] = StrokeKey{stroke->layer, uint64_t(style) << 21 | uint64_t(i)};
    }
    std::sort(s.fillKeys.begin(), s.fillKeys.begin() + ptrdiff_t(s.fillKeyCount));
    std::sort(s.strokeKeys.begin(), s.strokeKeys.begin() + ptrdiff_t(s.strokeKeyCount),
              [](const StrokeKey& x, const StrokeKey& y) {
                  return x.layer != y.layer ? x.layer < y.layer : x.rest < y.rest;
              });

    // Only the layers that hold something are visited, in ascending order: a huge layer
    // number costs nothing.
    std::vector<int32_t> layers;
    for (size_t k = 0; k < s.fillKeyCount; ++k) layers.push_back(int32_t(s.fillKeys[k] >> 32));
    for (size_t k = 0; k < s.strokeKeyCount; ++k) layers.push_back(s.strokeKeys[k].layer);
    if (hasBatches) {
        for (const auto& batch : *batches) layers.push_back(batch ? std::max(batch->layer, 0) : 0);
    }
    std::sort(layers.begin(), layers.end());
    layers.erase(std::unique(layers.begin(), layers.end()), layers.end());

    size_t fk = 0, sk = 0;
    for (const int32_t layer : layers) {
        for (; fk < s.fillKeyCount && int32_t(s.fillKeys[fk] >> 32) == layer; ++fk) {
            const size_t i = size_t(s.fillKeys[fk] & 0xffffffffu);
            const FillPath& fill = *geometry->fills[i];
            const int32_t style = fill.fillStyle;
            const bool styleOk = style >= 0 && style < fillStyleCount;
            std::shared_ptr<FillTessellation> slot;
            if (tessellations != nullptr && i < tessellations->size()) slot = std::move((*tessellations)[i]);
            if (slot) {
                if (styleOk && slot->ok) AppendFill(style, slot->positions, slot->indices, false);
            } else if (styleOk) {
                s.tessPoints.clear();
                s.tessIndices.clear();
                if (TessellateFillPath(&fill, s.tessPoints, s.tessIndices)) {
                    AppendFill(style, s.tessPoints, s.tessIndices, false);
                }
            }
        }
        for (; sk < s.strokeKeyCount && s.strokeKeys[sk].layer == layer; ++sk) {
            AppendStroke(*geometry->strokes[size_t(s.strokeKeys[sk].rest & 0x1fffff)]);
        }
        if (hasBatches) {
            const int32_t paintStart = int32_t(s.paints.size());
            for (const auto& batch : *batches) {
                if (batch && batch->layer == layer) AppendTriangleBatch(*batch, paintStart);
            }
        }
    }

    if (s.positions.empty() || s.indexLists.empty()) return nullptr;
    return CreateShapeMesh(std::move(reuse), dynamic, diagnostics);
}

std::vector<int32_t>* SwfMeshBuilder::AcquireIndexList(size_t capacity) {
    MeshScratch& s = Scratch();
    std::vector<int32_t>* list;
    if (s.poolCursor < s.pool.size()) {
        list = s.pool[s.poolCursor].get();
        list->clear();
        if (list->capacity() < capacity) list->reserve(capacity);
    } else {
        s.pool.push_back(std::make_unique<std::vector<int32_t>>());
        list = s.pool.back().get();
        list->reserve(capacity);
    }
    ++s.poolCursor;
    return list;
}

void SwfMeshBuilder::AppendFill(int32_t fillStyle, const std::vector<Vector2>& points,
                                const std::vector<int32_t>& indices, bool stroke) {
    const MeshScratch& s = Scratch();
    if (s.shape == nullptr || fillStyle < 0 || size_t(fillStyle) >= s.shape->fillStyles.size()) return;
    const auto& style = s.shape->fillStyles[size_t(fillStyle)];
    if (style) {
        AppendFillWithStyle(*style, points, indices, stroke);
    } else {
        AppendFillWithStyle(SwfFillStyle{}, points, indices, stroke);
    }
}

void SwfMeshBuilder::AppendFillWithStyle(const SwfFillStyle& style, const std::vector<Vector2>& points,
                                         const std::vector<int32_t>& indices, bool stroke) {
    MeshScratch& s = Scratch();
    ShapePaint paint;
    paint.stroke = stroke;
    Color32 colour = White;
    bool mapped = false;
    double su = 0, sv = 0, ou = 0, ov = 0;
    Inverse inv;
    const SwfMatrix& m = style.matrix;
    if (IsGradientType(style.type)) {
        paint.kind = ShapePaintKind::Gradient;
        if (s.gradients != nullptr && *s.gradients) paint.texture = (*s.gradients)(style.gradient);
        paint.gradientKind = style.type == 0x10 ? 0 : style.type == 0x12 ? 1 : 2;
        paint.focalPoint = style.gradient ? style.gradient->focalPoint : 0.0f;
        paint.spreadMode = style.gradient ? style.gradient->spreadMode : 0;
        double tx = m.tx, ty = m.ty;
        if (style.type == 0x12 && paint.spreadMode != 0) {
            tx = double(float(tx * 0.99609375));
            ty = double(float(ty * 0.99609375));
        }
        inv = Invert(m.a, m.b, m.c, m.d, tx, ty);
        su = sv = 1.0 / 32768.0;
        ou = ov = 0.5;
        mapped = true;
    } else if (IsBitmapType(style.type)) {
        paint.kind = ShapePaintKind::Bitmap;
        paint.texture = Ask(s.bitmaps, style.bitmapId);
        if (!paint.texture) return;
        paint.bitmapId = style.bitmapId;
        paint.smooth = style.type == 0x40 || style.type == 0x41;
        paint.repeat = style.type == 0x40 || style.type == 0x42;
        inv = Invert(m.a, m.b, m.c, m.d, m.tx, m.ty);
        // A texture without size maps every point out of range; validation drops them.
        su = 1.0 / double(paint.texture->GetWidth());
        sv = -1.0 / double(paint.texture->GetHeight());
        ou = 0;
        ov = 1;
        mapped = true;
    } else {
        colour = UnpackColour(style.color);
    }

    const size_t base = s.positions.size();
    for (const Vector2& p : points) {
        s.positions.push_back(Vector3{0.05f * p.x, 0.05f * p.y, 0.0f});
        s.colours.push_back(colour);
        Vector2 uv{0.0f, 0.0f};
        if (mapped) {
            uv.x = float((inv.a * p.x + inv.c * p.y + inv.tx) * su + ou);
            uv.y = float((inv.b * p.x + inv.d * p.y + inv.ty) * sv + ov);
        }
        s.uv2.push_back(uv);
        if (s.useUv3) s.uv3.push_back(Vector3{uv.x, uv.y, 1.0f});
    }

    std::vector<int32_t>* list;
    if (!s.paints.empty() && int32_t(s.paints.size()) - 1 == s.lastFillPaint && s.paints.back().Matches(paint)) {
        list = s.indexLists.back();
    } else {
        list = AcquireIndexList(indices.size());
        s.indexLists.push_back(list);
        s.paints.push_back(paint);
        s.lastFillPaint = int32_t(s.paints.size()) - 1;
    }
    // Offsets past the 32-bit range wrap to invalid indices, which validation drops.
    for (const int32_t i : indices) list->push_back(int32_t(int64_t(base) + int64_t(i)));
}

void SwfMeshBuilder::AppendStroke(const StrokePath& path) {
    MeshScratch& s = Scratch();
    const int32_t index = path.lineStyle;
    if (s.shape == nullptr || index < 0 || size_t(index) >= s.shape->lineStyles.size()) return;
    const auto& stylePtr = s.shape->lineStyles[size_t(index)];
    const SwfLineStyle style = stylePtr ? *stylePtr : SwfLineStyle{};

    const StrokeSpace space = ChooseStrokeSpace(style, s.scaleX, s.scaleY, s.shear);
    const double sp = space.sPrime, o = space.o, a = space.a;
    const auto toOutline = [&](Vector2 p) {
        return Vector2{float((sp * p.x + o * p.y) / 20.0), float((a * p.y) / 20.0)};
    };

    s.strokeVertices.clear();
    s.tessIndices.clear();
    s.stroker.Reset(&s.strokeVertices, &s.tessIndices, space.widthTwips / 20.0f, s.tolerancePixels,
                    StrokeJoinFor(style.joinStyle, style.miterLimit), style.miterLimit, StrokeCapFor(style.startCap),
                    StrokeCapFor(style.endCap));
    s.stroker.BeginPath(toOutline(path.start));
    for (const StrokeSegment& segment : path.segments) {
        if (segment.isCurve) {
            s.stroker.QuadraticTo(toOutline(segment.control), toOutline(segment.end));
        } else {
            s.stroker.LineTo(toOutline(segment.end));
        }
    }
    s.stroker.EndPath(path.closed);
    if (s.tessIndices.empty()) return;

    s.tessPoints.clear();
    s.tessPoints.reserve(s.strokeVertices.size());
    for (const Vector2& v : s.strokeVertices) {
        const double p = v.x, q = v.y;
        s.tessPoints.push_back(Vector2{float(20.0 * (p / sp - o * q / (sp * a))), float(20.0 * q / a)});
    }
    if (style.hasFill && style.fill) {
        AppendFillWithStyle(*style.fill, s.tessPoints, s.tessIndices, true);
    } else {
        SwfFillStyle solid;
        solid.color = style.color;
        AppendFillWithStyle(solid, s.tessPoints, s.tessIndices, true);
    }
}

void SwfMeshBuilder::AppendTriangleBatch(const MeshTriangleBatch& batch, int32_t paintStart) {
    MeshScratch& s = Scratch();
    if (batch.indices.size() < 3 || batch.vertices.empty() || s.shape == nullptr) return;

    ShapePaint paint;
    Color32 colour = White;
    if (batch.fillStyle >= 0 && size_t(batch.fillStyle) < s.shape->fillStyles.size() &&
        s.shape->fillStyles[size_t(batch.fillStyle)]) {
        const SwfFillStyle& style = *s.shape->fillStyles[size_t(batch.fillStyle)];
        if (IsBitmapType(style.type)) {
            if (auto texture = Ask(s.bitmaps, style.bitmapId)) {
                paint.kind = ShapePaintKind::Bitmap;
                paint.texture = std::move(texture);
                paint.bitmapId = style.bitmapId;
                paint.smooth = style.type == 0x40 || style.type == 0x41;
                paint.repeat = style.type == 0x40 || style.type == 0x42;
            }
        } else {
            colour = UnpackColour(style.color);
        }
    }
    const size_t vertexCount = batch.vertices.size();
    const bool hasUv = batch.uvs.size() == vertexCount;
    paint.perspective =
        paint.kind == ShapePaintKind::Bitmap && hasUv && batch.hasT && batch.ts.size() == batch.uvs.size();

    size_t usable = batch.indices.size() / 3 * 3;
    for (size_t k = 0; k < usable; ++k) {
        const int32_t i = batch.indices[k];
        if (i < 0 || size_t(i) >= vertexCount) {
            usable = k / 3 * 3;
            break;
        }
    }
    if (usable < 3) return;

    if (paint.perspective && !s.useUv3) {
        s.useUv3 = true;
        s.uv3.clear();
        s.uv3.reserve(s.uv2.size());
        for (const Vector2& uv : s.uv2) s.uv3.push_back(Vector3{uv.x, uv.y, 1.0f});
    }

    const size_t base = s.positions.size();
    for (size_t v = 0; v < vertexCount; ++v) {
        const Vector2 p = batch.vertices[v];
        s.positions.push_back(Vector3{0.05f * p.x, 0.05f * p.y, 0.0f});
        s.colours.push_back(colour);
        const Vector2 uv = hasUv ? Vector2{batch.uvs[v].x, 1.0f - batch.uvs[v].y} : Vector2{0.0f, 0.0f};
        s.uv2.push_back(uv);
        if (s.useUv3) s.uv3.push_back(Vector3{uv.x, uv.y, paint.perspective ? batch.ts[v] : 1.0f});
    }

    std::vector<int32_t>* list = nullptr;
    if (!s.paints.empty() && int32_t(s.paints.size()) - 1 >= paintStart) {
        const ShapePaint& last = s.paints.back();
        bool same = last.kind == paint.kind && !last.stroke;
        if (same && paint.kind == ShapePaintKind::Bitmap) {
            same = last.texture == paint.texture && last.bitmapId == paint.bitmapId && last.smooth == paint.smooth &&
                   last.repeat == paint.repeat && last.perspective == paint.perspective;
        }
        if (same) list = s.indexLists.back();
    }
    if (list == nullptr) {
        list = AcquireIndexList(usable);
        s.indexLists.push_back(list);
        s.paints.push_back(paint);
    }
    for (size_t k = 0; k < usable; ++k) list->push_back(int32_t(int64_t(base) + batch.indices[k]));
}

std::vector<std::shared_ptr<SwfMeshBuilder::FillTessellation>> SwfMeshBuilder::PrepareParallelFills(
    const ShapeGeometry* geometry, int32_t fillStyleCount) {
    std::vector<std::shared_ptr<FillTessellation>> result;
    int budget = 1;
    if (!Threading::LimitHelperCores()) {
        budget = std::min(ProcessorCount(), int32_t{1} << 20);
    }
    if (budget == 1 || geometry == nullptr || geometry->fills.size() <= 1) return result;

    std::vector<size_t> eligible;
    int64_t total = 0;
    for (size_t i = 0; i < geometry->fills.size(); ++i) {
        const auto& fill = geometry->fills[i];
        if (!fill || fill->fillStyle < 0 || fill->fillStyle >= fillStyleCount) continue;
        const int64_t weight = PathWeight(*fill);
        if (weight < 512) continue;
        eligible.push_back(i);
        total += weight;
    }
    if (eligible.size() < 2 || total < 2048) return result;

    result.resize(geometry->fills.size());
    const int count = int(std::min<size_t>(eligible.size(), 2147483647));
    const int threads = std::min({budget, 4, count});
    SwfParallel::For(count, threads, [&](int k) {
        const size_t i = eligible[size_t(k)];
        result[i] = FillTessellation::Build(*geometry->fills[i]);
    });
    return result;
}

}  // namespace Render

#include "render/renderer/SwfRendererBase.h"

#include <algorithm>
#include <cmath>

#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "gfx/Graphics.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "render/renderer/StageQuality.h"

namespace Rendering {
namespace {

constexpr float kTwipsToPixels = 0.05f;
constexpr float kMinimumScale = 0.0001f;
constexpr float kEdgeTolerance = 1.0f / 64.0f;

Matrix4x4 Translation2D(float x, float y) { return Matrix4x4::Translation(x, y, 0); }

// Takes the object off the visiting path on every way out of a bounds walk.
class VisitScope {
public:
    VisitScope(HashSet<DisplayObject*>& set, DisplayObject* object) : set_(set), object_(object) {}
    ~VisitScope() { set_.Remove(object_); }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;

private:
    HashSet<DisplayObject*>& set_;
    DisplayObject* object_;
};

void Unite(RenderRect& total, const RenderRect& next, bool& any)
{
    if (!any) {
        total = next;
        any = true;
        return;
    }
    const float right = std::max(total.x + total.width, next.x + next.width);
    const float bottom = std::max(total.y + total.height, next.y + next.height);
    total.x = std::min(total.x, next.x);
    total.y = std::min(total.y, next.y);
    total.width = right - total.x;
    total.height = bottom - total.y;
}

int32_t MaxTextureSide() { return std::max(1, Gfx::GraphicsDeviceInfo::GetMaxTextureSize()); }

}  // namespace

RenderRect TransformRect(const RenderRect& rect, const Matrix4x4& m)
{
    const float xs[2] = {rect.x, rect.x + rect.width};
    const float ys[2] = {rect.y, rect.y + rect.height};
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (float px : xs) {
        for (float py : ys) {
            const float x = m[0] * px + m[4] * py + m[12];
            const float y = m[1] * px + m[5] * py + m[13];
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Matrix4x4 DisplayMatrixToMatrix4x4(const Matrix2D& matrix)
{
    Matrix4x4 result;
    result[0] = matrix.a;
    result[1] = matrix.b;
    result[4] = matrix.c;
    result[5] = matrix.d;
    result[12] = matrix.tx * kTwipsToPixels;
    result[13] = matrix.ty * kTwipsToPixels;
    return result;
}

ColorTransform TintColorTransform(const ColorTransform& transform, uint32_t color)
{
    ColorTransform tinted = transform;
    tinted.redMultiplier *= static_cast<float>(color & 0xff) / 255.0f;
    tinted.greenMultiplier *= static_cast<float>((color >> 8) & 0xff) / 255.0f;
    tinted.blueMultiplier *= static_cast<float>((color >> 16) & 0xff) / 255.0f;
    tinted.alphaMultiplier *= static_cast<float>(color >> 24) / 255.0f;
    return tinted;
}

Gfx::Vector4 BitmapSamplingVector(bool repeat, bool smoothed, const Gfx::Texture* texture, bool premultiplied,
                                  bool shapeFill)
{
    return {repeat ? 1.0f : 0.0f, smoothed ? (shapeFill ? 2.0f : 1.0f) : 0.0f,
            texture != nullptr && texture->IsSRGB() ? 1.0f : 0.0f, premultiplied ? 1.0f : 0.0f};
}

int32_t BitmapSamplingPropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_BitmapSampling");
    return id;
}

int32_t SourceTexelSizePropertyId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_SourceTexelSize");
    return id;
}

void BindLayerSource(Gfx::CommandBuffer& commands, int32_t temporaryId, const LayerRegion& region)
{
    static const int32_t mainTex = Gfx::Shader::PropertyToID("_MainTex");
    const auto width = static_cast<float>(region.pixelSize[0]);
    const auto height = static_cast<float>(region.pixelSize[1]);
    commands.SetGlobalTexture(mainTex, Gfx::RenderTargetIdentifier::FromTemporary(temporaryId));
    commands.SetGlobalVector(SourceTexelSizePropertyId(), {1.0f / width, 1.0f / height, width, height});
}

void SwfRendererBase::SetTarget(const Gfx::RenderTargetIdentifier& target, std::array<float, 2> logicalSize,
                                int32_t pixelWidth, int32_t pixelHeight)
{
    const float supersample = target_.supersampleScale;
    const float lw = std::max(1.0f, logicalSize[0]);
    const float lh = std::max(1.0f, logicalSize[1]);
    const int32_t pw = std::max(1, pixelWidth);
    const int32_t ph = std::max(1, pixelHeight);
    target_ = RenderTargetState{};
    target_.supersampleScale = supersample;
    target_.effectsAvailable = HasFilterMaterial() && logicalSize[0] > 0 && logicalSize[1] > 0;
    target_.target = target;
    target_.pixelSize = {pw, ph};
    target_.viewport = {0, 0, static_cast<float>(pw), static_cast<float>(ph)};
    target_.visible = {0, 0, lw, lh};
    target_.logicalSize = {lw, lh};
    target_.baseRasterScale = {static_cast<float>(pw) / lw, static_cast<float>(ph) / lh};
    target_.rasterScale = target_.baseRasterScale;
}

void SwfRendererBase::EndTarget()
{
    target_.effectsAvailable = false;
    target_.layerLevel = 0;
    boundsVisiting_.Clear();
}

void SwfRendererBase::Dispose()
{
    ClearBitmapCache();
    ReleaseFilterResources();
    materials_.clear();
    unitQuad_.reset();
    vectorProgram_.reset();
}

int32_t SwfRendererBase::SetMsaaSamples(int32_t requested)
{
    msaaSamples_ = ClampMsaaSamples(requested);
    return msaaSamples_;
}

IMovieAssets* SwfRendererBase::LookUpAssets(int32_t movieId) const
{
    // An empty lookup is a programming error: it throws std::bad_function_call.
    return movieAssets_(movieId);
}

float SwfRendererBase::SetSupersampleScale(float scale)
{
    target_.supersampleScale = std::max(1.0f, scale);
    return target_.supersampleScale;
}

bool SwfRendererBase::QueryBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out)
{
    out = {};
    if (object == nullptr || dynamic_cast<Stage*>(object) != nullptr || object->hasScrollRect != 0 ||
        SubtreeHas3DTransform(object))
        return false;
    return ComputeRenderedBounds(object, matrix, out, true, true);
}

bool SwfRendererBase::ComputeRenderedBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out,
                                            bool includeFilters, bool ignoreVisibility)
{
    out = {};
    if (object == nullptr || (!ignoreVisibility && !object->IsVisible()) || !boundsVisiting_.Add(object)) return false;
    VisitScope scope(boundsVisiting_, object);

    if (object->hasScrollRect != 0) {
        const PixelRect& scroll = object->scrollRect;
        if (!(scroll.width > 0) || !(scroll.height > 0)) return false;
        out = TransformRect({0, 0, scroll.width, scroll.height}, matrix);
    } else if (object->AsButton() != nullptr) {
        DisplayObject* state = object->GetButtonStateContainer();
        if (state == nullptr) return false;
        const Matrix4x4 stateMatrix = Matrix4x4::Multiply(matrix, DisplayMatrixToMatrix4x4(state->GetMatrix()));
        if (!ComputeRenderedBounds(state, stateMatrix, out, true, false)) return false;
    } else if (DisplayObjectContainer* container = object->AsContainer()) {
        const uint32_t count = container->GetNumChildren();
        if (count == 0) return false;
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            DisplayObject* child = container->GetChildAt(static_cast<int32_t>(i));
            if (child == nullptr || !child->IsVisible()) continue;
            RenderRect childBounds;
            const Matrix4x4 childMatrix = Matrix4x4::Multiply(matrix, DisplayMatrixToMatrix4x4(child->GetMatrix()));
            if (ComputeRenderedBounds(child, childMatrix, childBounds, true, false)) Unite(out, childBounds, any);
        }
        if (!any) return false;
    } else {
        const DisplayRect hit = object->GetHitBounds();
        if (hit.xMax < hit.xMin || hit.yMax < hit.yMin) return false;
        const float width = static_cast<float>(static_cast<int64_t>(hit.xMax) - hit.xMin) * kTwipsToPixels;
        const float height = static_cast<float>(static_cast<int64_t>(hit.yMax) - hit.yMin) * kTwipsToPixels;
        if (!(width > 0) || !(height > 0)) return false;
        out = TransformRect({static_cast<float>(hit.xMin) * kTwipsToPixels, static_cast<float>(hit.yMin) * kTwipsToPixels,
                             width, height},
                            matrix);
        if (!(out.width > 0) || !(out.height > 0)) return false;
    }

    if (includeFilters && !object->filters.empty()) {
        const auto [sx, sy] = GetFilterScale(object, matrix, drawingToTarget_);
        AddFilterOutsets(out, object->filters, sx, sy);
    }
    return true;
}

Matrix4x4 SwfRendererBase::SnapToPixelGrid(DisplayObject* object, const Matrix4x4& matrix)
{
    boundsVisiting_.Clear();
    RenderRect bounds;
    if (!ComputeRenderedBounds(object, matrix, bounds, false, false)) return matrix;
    const float sx = std::max(kMinimumScale, target_.rasterScale[0]);
    const float sy = std::max(kMinimumScale, target_.rasterScale[1]);
    const float px = std::nearbyint(bounds.x * sx * 20.0f) / 20.0f;
    const float py = std::nearbyint(bounds.y * sy * 20.0f) / 20.0f;
    const float ox = (std::round(px) - px) / sx;
    const float oy = (std::round(py) - py) / sy;
    if (ox == 0.0f && oy == 0.0f) return matrix;
    return Matrix4x4::Multiply(Translation2D(ox, oy), matrix);
}

bool SwfRendererBase::PlanLayerRegion(const RenderRect& rect, LayerRegion& out, bool clip) const
{
    out = LayerRegion{};
    float left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
    if (clip) {
        const RenderRect& visible = target_.visible;
        left = std::max(left, visible.x);
        top = std::max(top, visible.y);
        right = std::min(right, visible.x + visible.width);
        bottom = std::min(bottom, visible.y + visible.height);
    }
    if (!(left < right) || !(bottom > top)) return false;

    const auto limit = static_cast<float>(MaxTextureSide());
    float sx = std::max(kMinimumScale, target_.rasterScale[0]);
    float sy = std::max(kMinimumScale, target_.rasterScale[1]);
    const float width = right - left;
    const float height = bottom - top;
    if (!clip && (width * sx + 2 > limit || height * sy + 2 > limit)) return false;
    sy = std::min(sy, limit / height);
    sx = std::min(sx, limit / width);

    const double area = static_cast<double>(sx) * width * height * sy;
    if (target_.pixelBudget > 0 && target_.pixelBudget < area) {
        const auto factor = static_cast<float>(std::sqrt(target_.pixelBudget / area));
        sx *= factor;
        sy *= factor;
    }

    const float alignedLeft = std::floor(sx * left + kEdgeTolerance) / sx;
    const float alignedTop = std::floor(sy * top + kEdgeTolerance) / sy;
    const float alignedRight = std::ceil(sx * right - kEdgeTolerance) / sx;
    const float alignedBottom = std::ceil(sy * bottom - kEdgeTolerance) / sy;

    const auto pixels = [limit](float extent) {
        const float rounded = std::rint(extent);
        if (!(rounded > 0)) return 1;
        return static_cast<int32_t>(std::min(rounded, limit));
    };
    const int32_t pixelWidth = pixels((alignedRight - alignedLeft) * sx);
    const int32_t pixelHeight = pixels((alignedBottom - alignedTop) * sy);
    const auto pw = static_cast<float>(pixelWidth);
    const auto ph = static_cast<float>(pixelHeight);

    out.layerRect = {alignedLeft, alignedTop, pw / sx, ph / sy};
    out.viewport = {0, 0, pw, ph};
    out.layerScale = {sx, sy};
    const float logicalWidth = target_.logicalSize[0];
    const float logicalHeight = target_.logicalSize[1];
    out.layerRasterScale = {pw / logicalWidth, ph / logicalHeight};
    out.pixelSize = {pixelWidth, pixelHeight};
    out.layerToTarget = Matrix4x4::Multiply(Translation2D(alignedLeft, alignedTop), Matrix4x4::Scale(pw / sx, ph / sy, 1));
    out.layerFromTarget = Matrix4x4::Multiply(
        Matrix4x4::Scale(logicalWidth / out.layerRect.width, logicalHeight / out.layerRect.height, 1),
        Translation2D(-alignedLeft, -alignedTop));
    out.fullLayer = Matrix4x4::Scale(logicalWidth, logicalHeight, 1);
    return true;
}

Matrix4x4 SwfRendererBase::GridFitTextOrigin(const Matrix4x4& matrix, bool advanced, int32_t fittingType) const
{
    if (!(advanced && advancedText_ && fittingType != 0)) return matrix;
    float sx = 1.0f, sy = 1.0f;
    if (target_.effectsAvailable) {
        sx = std::max(kMinimumScale, target_.rasterScale[0]);
        sy = std::max(kMinimumScale, target_.rasterScale[1]);
    }
    const float k = fittingType == 2 ? 3.0f : 1.0f;
    const float tx = matrix[12];
    const float ty = matrix[13];
    const float dx = std::nearbyint(tx * sx * k) / (sx * k) - tx;
    const float dy = std::nearbyint(ty * sy) / sy - ty;
    return Matrix4x4::Multiply(Translation2D(dx, dy), matrix);
}

}  // namespace Rendering

// The whole stage for one frame: stage area stencil, background, children, focus
// rectangle and letterbox.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/core/PerfZone.h"
#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"
#include "gfx/Material.h"
#include "render/renderer/SwfRendererBase.h"

namespace Rendering {
namespace {

constexpr float kTwipsToPixels = 0.05f;
constexpr float kMinimumScale = 0.0001f;
// How far an edge near the view's border is pushed past it.
constexpr float kBorderOverdraw = 64.0f;
// Opaque yellow, red in the low byte.
constexpr uint32_t kFocusColor = 0xFF00FFFFu;
constexpr float kFocusThickness = 3.0f;

Matrix4x4 RectMatrix(float x, float y, float width, float height)
{
    return Matrix4x4::Multiply(Matrix4x4::Translation(x, y, 0), Matrix4x4::Scale(width, height, 1));
}

bool HasArea(const DisplayRect& rect)
{
    return rect.xMax > rect.xMin && rect.yMax > rect.yMin;
}

// The shape prefetch walks the tree again only when the root or the tree changed since
// its previous call; the serial tells a new stage apart from a dead one at the same address.
struct PrefetchMemo {
    const DisplayObject* root = nullptr;
    uint64_t serial = 0;
    uint64_t treeVersion = 0;
    bool valid = false;
};
PrefetchMemo prefetchMemo;

bool PrefetchWanted(const DisplayObject* root)
{
    const uint64_t version = DisplayObject::TreeVersionCounter();
    if (prefetchMemo.valid && prefetchMemo.root == root && prefetchMemo.serial == root->serial &&
        prefetchMemo.treeVersion == version)
        return false;
    prefetchMemo = {root, root->serial, version, true};
    return true;
}

bool ShownWithAncestors(DisplayObject* object)
{
    for (DisplayObject* node = object; node != nullptr; node = node->GetParent())
        if (!node->IsVisible()) return false;
    return true;
}

}  // namespace

Matrix4x4 ExtendStageRect(const Matrix4x4& visibleArea, std::array<float, 2> stageSize)
{
    const float width = stageSize[0];
    const float height = stageSize[1];
    if (visibleArea[1] != 0.0f || visibleArea[4] != 0.0f || !(width > 0) || !(height > 0)) return visibleArea;

    const float x0 = visibleArea[12];
    const float x1 = visibleArea[12] + visibleArea[0];
    const float y0 = visibleArea[13];
    const float y1 = visibleArea[13] + visibleArea[5];
    float left = std::min(x0, x1), right = std::max(x0, x1);
    float top = std::min(y0, y1), bottom = std::max(y0, y1);
    bool moved = false;
    if (left <= 1.0f) left = -kBorderOverdraw, moved = true;
    if (top <= 1.0f) top = -kBorderOverdraw, moved = true;
    if (right >= width - 1.0f) right = width + kBorderOverdraw, moved = true;
    if (bottom >= height - 1.0f) bottom = height + kBorderOverdraw, moved = true;
    if (!moved) return visibleArea;
    return RectMatrix(left, top, right - left, bottom - top);
}

void SwfRendererBase::RenderStage(Gfx::CommandBuffer* commands, Stage* stage, const Gfx::RenderTargetIdentifier& target,
                                  int32_t width, int32_t height)
{
    PerfZone zone(PerfZoneKind::StageRender);
    if (commands == nullptr || stage == nullptr || !vectorProgram_) return;

    // Background shape jobs hand their results over when the mesh is fetched
    // (SwfMeshCache::TakePreparedShape); there is no finished-job queue to drain here.

    drawCount_ = 0;
    objectCount_ = 0;
    morphMisses_ = 0;

    const StageSize size = stage->GetSize();
    SetTarget(target, {size.width, size.height}, width, height);
    if (target_.supersampleScale > 2.0f) {
        const double scale = target_.supersampleScale;
        target_.pixelBudget = static_cast<double>(width) * static_cast<double>(height) * 4.0 / (scale * scale);
    }

    // Whatever leaves this pass early, the caches stop being per-pass and the target ends.
    struct PassScope {
        SwfRendererBase& renderer;
        DisplayObject* savedRoot;
        ~PassScope()
        {
            renderer.passCachesActive_ = false;
            renderer.targetRoot_ = savedRoot;
            renderer.EndTarget();
        }
    } pass{*this, targetRoot_};
    targetRoot_ = nullptr;

    commands->SetGlobalVector(RasterGridPropertyId(), {0, 0, 0, 0});
    NextPass();
    passCachesActive_ = true;
    ResetScriptMasks(stage);
    if (movieAssets_ && PrefetchWanted(stage)) PrefetchShapeMeshes(stage, movieAssets_, nullptr);

    targetPixelScale_ = {std::max(kMinimumScale, std::fabs(stage->scaleX)),
                         std::max(kMinimumScale, std::fabs(stage->scaleY))};

    const DisplayRect& frame = stage->frameRect;
    Matrix4x4 stageMatrix = Matrix4x4::Translation(stage->offsetX, stage->offsetY, 0);
    stageMatrix = Matrix4x4::Multiply(stageMatrix, Matrix4x4::Scale(stage->scaleX, stage->scaleY, 1));
    stageMatrix = Matrix4x4::Multiply(stageMatrix, Matrix4x4::Translation(-static_cast<float>(frame.xMin) / 20.0f,
                                                                          -static_cast<float>(frame.yMin) / 20.0f, 0));

    const DisplayRect visible = stage->GetVisibleBounds();
    const bool inverted = visible.xMax < visible.xMin || visible.yMax < visible.yMin;
    const float visibleWidth =
        inverted ? 0.0f : static_cast<float>(static_cast<int64_t>(visible.xMax) - visible.xMin) / 20.0f;
    const float visibleHeight =
        inverted ? 0.0f : static_cast<float>(static_cast<int64_t>(visible.yMax) - visible.yMin) / 20.0f;
    const Matrix4x4 visibleArea =
        Matrix4x4::Multiply(stageMatrix, RectMatrix(static_cast<float>(visible.xMin) / 20.0f,
                                                    static_cast<float>(visible.yMin) / 20.0f, visibleWidth,
                                                    visibleHeight));
    const Matrix4x4 area = ExtendStageRect(visibleArea, {size.width, size.height});

    DrawStageStencil(*commands, *stage, area, StencilMode::MaskWrite);
    DrawStageBackground(*commands, *stage, area);
    DrawStageUnderlay(*commands, *stage, stageMatrix);
    const Matrix4x4 contentMatrix = StageContentMatrix(*stage, stageMatrix);
    DrawChildrenWithClipLayers(commands, stage, contentMatrix, DrawColorTransform{}, 1);
    DrawFocusRect(*commands, *stage, stageMatrix);
    DrawStageStencil(*commands, *stage, area, StencilMode::MaskClear);
    DrawLetterbox(*commands, *stage);
    SweepBitmapCache();
}

void SwfRendererBase::DrawStageStencil(Gfx::CommandBuffer& commands, const Stage& stage, const Matrix4x4& area,
                                       StencilMode mode)
{
    if (!HasArea(stage.GetVisibleBounds())) return;
    // At reference 0 a write raises 0 to 1 and a clear lowers 1 back to 0.
    DrawStencilQuad(commands, area, 0, mode);
}

void SwfRendererBase::DrawStageBackground(Gfx::CommandBuffer& commands, const Stage& stage, const Matrix4x4& area)
{
    const StageColor& color = stage.color;
    if (color.a == 0 || !HasArea(stage.GetVisibleBounds())) return;
    auto material = GetMaterial(0, 0, 1, StencilMode::Content);
    if (!material) return;
    properties_.Clear();
    properties_.SetVector(CxMulPropertyId(), {0, 0, 0, 0});
    properties_.SetVector(CxAddPropertyId(),
                          {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f});
    commands.DrawMesh(unitQuad_, area, std::move(material), 0, 0, &properties_);
    ++drawCount_;
}

void SwfRendererBase::DrawFocusRect(Gfx::CommandBuffer& commands, Stage& stage, const Matrix4x4& stageMatrix)
{
    DisplayObject* focus = stage.GetFocus();
    if (focus == nullptr || focus->GetStage() != &stage || stage.focusFromKeyboard == 0 ||
        stage.focusRectShown == 0 || !ShownWithAncestors(focus))
        return;
    const DisplayRect bounds = focus->GetBoundsIn(nullptr);
    if (bounds.xMax < bounds.xMin || bounds.yMax < bounds.yMin) return;

    const auto place = [&stageMatrix](float x, float y) {
        return std::array<float, 2>{stageMatrix[0] * x + stageMatrix[4] * y + stageMatrix[12],
                                    stageMatrix[1] * x + stageMatrix[5] * y + stageMatrix[13]};
    };
    const auto topLeft = place(static_cast<float>(bounds.xMin) * kTwipsToPixels,
                               static_cast<float>(bounds.yMin) * kTwipsToPixels);
    const auto bottomRight = place(static_cast<float>(bounds.xMax) * kTwipsToPixels,
                                   static_cast<float>(bounds.yMax) * kTwipsToPixels);
    // nearbyint rounds halves to even under the default rounding mode.
    const float left = std::nearbyint(topLeft[0]);
    const float top = std::nearbyint(topLeft[1]);
    const float right = std::nearbyint(bottomRight[0]);
    const float bottom = std::nearbyint(bottomRight[1]);
    if (!(right > left) || !(bottom > top)) return;

    const float width = right - left;
    const float height = bottom - top;
    const float t = std::min(kFocusThickness, height);
    const float l = std::min(kFocusThickness, width);
    const Matrix4x4 identity = Matrix4x4::Identity();
    const DrawColorTransform plain{};
    const RenderRect bars[4] = {
        {left, top, width, t},
        {left, bottom - t, width, t},
        {left, top, l, height},
        {right - l, top, l, height},
    };
    for (const RenderRect& bar : bars)
        DrawSolidRect(commands, identity, bar, kFocusColor, plain, 1, StencilMode::Content, 0);
}

}  // namespace Rendering

// Objects whose blend mode needs their content grouped, or the pixels beneath
// them, are drawn into an offscreen layer first and then composited.

#include <algorithm>

#include "display/object/DisplayObject.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/shaders/FilterProgram.h"
#include "render/renderer/SwfRendererBase.h"

namespace Rendering {
namespace {

constexpr uint8_t kBlendLayer = 2;
constexpr uint8_t kBlendMultiply = 3;
constexpr uint8_t kBlendAlpha = 11;
constexpr uint8_t kBlendErase = 12;
constexpr uint8_t kBlendShader = 15;

}  // namespace

bool SwfRendererBase::TryDrawThroughBlendLayer(const DrawContext& context)
{
    DisplayObject* object = context.object;
    if (object == nullptr) return false;
    const uint8_t mode = GetOwnBlendMode(object);
    int32_t kind = DestinationBlendKindFor(mode);
    // Multiply against a transparent layer or bitmap needs the destination's alpha.
    if (kind < 0 && mode == kBlendMultiply && (target_.layerLevel > 0 || drawingToTarget_)) kind = 5;
    if (kind < 0) {
        if (mode <= 1) return false;
        if (mode == kBlendLayer) {
            if (!SubtreeNeedsBlendLayer(object)) return false;
        } else if (mode == kBlendAlpha || mode == kBlendErase) {
            // With nothing beneath to act on, the object shows nothing.
            return target_.layerLevel == 0 && !drawingToTarget_;
        } else if (avm2_ && mode == kBlendShader) {
            // Blend shaders are not drawn; the material draws such objects as Normal.
            return false;
        } else if (CountDrawables(object, 2) < 2) {
            // One drawable blends the same directly.
            return false;
        }
    }
    if (!target_.effectsAvailable || !filterMaterial_ || target_.pixelSize[0] < 1 || target_.pixelSize[1] < 1)
        return false;

    boundsVisiting_.Clear();
    RenderRect bounds;
    LayerRegion region;
    if (!ComputeRenderedBounds(object, context.matrix, bounds, true, false)) return true;
    if (!PlanLayerRegion(bounds, region, true)) return true;

    Gfx::CommandBuffer& commands = *context.commands;
    const int32_t level = target_.layerLevel++;
    const int32_t layerId = GetFilterLayerIds(level).a;
    const RenderTargetState saved = target_;
    struct CloseLayer {
        SwfRendererBase& renderer;
        Gfx::CommandBuffer& commands;
        RenderTargetState saved;
        int32_t id;
        ~CloseLayer()
        {
            renderer.target_ = saved;
            commands.ReleaseTemporaryRT(id);
        }
    } close{*this, commands, saved, layerId};

    Gfx::RenderTextureDescriptor descriptor(std::max(1, region.pixelSize[0]), std::max(1, region.pixelSize[1]),
                                            Gfx::RenderTextureFormat::RGBA8, 24);
    descriptor.msaaSamples = std::max(1, msaaSamples_);
    commands.GetTemporaryRT(layerId, descriptor, Gfx::FilterMode::Bilinear);
    target_.target = Gfx::RenderTargetIdentifier::FromTemporary(layerId);
    target_.pixelSize = region.pixelSize;
    target_.viewport = region.viewport;
    target_.visible = {0, 0, target_.logicalSize[0], target_.logicalSize[1]};
    target_.rasterScale = region.layerRasterScale;
    commands.SetRenderTarget(target_.target);
    SetViewportClearingRasterGrid(commands, {0, 0, region.pixelSize[0], region.pixelSize[1]});
    commands.ClearRenderTarget(7u, Gfx::Color{0, 0, 0, 0}, 1.0f, 0);

    DrawContext inner = context;
    inner.matrix = Matrix4x4::Multiply(region.layerFromTarget, context.matrix);
    inner.depth = 0;
    inner.mode = StencilMode::Content;
    {
        struct RestoreInherited {
            uint8_t& slot;
            uint8_t saved;
            ~RestoreInherited() { slot = saved; }
        } inherited{inheritedBlendMode_, inheritedBlendMode_};
        inheritedBlendMode_ = 0;
        DrawObjectBody(inner, true, true);
    }
    target_ = saved;

    const auto width = static_cast<float>(region.pixelSize[0]);
    const auto height = static_cast<float>(region.pixelSize[1]);
    const Gfx::Vector4 texel{1.0f / width, 1.0f / height, width, height};
    if (kind >= 0) {
        DrawWithDestinationBlend(commands, Gfx::RenderTargetIdentifier::FromTemporary(layerId), texel,
                                 region.layerToTarget, kind, context.depth);
        return true;
    }
    commands.SetRenderTarget(target_.target);
    commands.SetViewport(
        Gfx::Rect{target_.viewport.x, target_.viewport.y, target_.viewport.width, target_.viewport.height});
    commands.SetGlobalTexture(MainTexPropertyId(), Gfx::RenderTargetIdentifier::FromTemporary(layerId));
    commands.SetGlobalVector(SourceTexelSizePropertyId(), texel);
    if (auto material = GetFilterCompositeMaterial(mode == kBlendLayer ? 0 : mode, context.depth)) {
        commands.DrawMesh(unitQuad_, region.layerToTarget, std::move(material), 0, Gfx::kFilterPassComposite,
                          nullptr);
        ++drawCount_;
    }
    return true;
}

}  // namespace Rendering

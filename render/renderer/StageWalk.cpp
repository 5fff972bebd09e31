// The per-object step, its body and the dispatch by kind; drawing one object into a
// bitmap target; whether a subtree shows a surface.
#include <algorithm>
#include <cmath>
#include <vector>

#include "display/bitmap/BitmapObject.h"
#include "display/button/ButtonObject.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/shape/ShapeObject.h"
#include "display/text/StaticTextObject.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "render/renderer/SwfRendererBase.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/shape/SwfShapeData.h"

namespace Rendering {
namespace {

constexpr float kTwipsToPixels = 0.05f;
// Colour-transformed alpha at or below this shows nothing.
constexpr float kInvisibleAlpha = 0.001f;
// Device text is drawn only while its content matrix keeps the axes.
constexpr float kDeviceTextSkewLimit = 0.006f;

// Restores a value on every way out of a scope, exceptions included.
template <class T>
class Restore {
public:
    explicit Restore(T& slot) : slot_(slot), saved_(slot) {}
    ~Restore() { slot_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& slot_;
    T saved_;
};

bool HasChildren(const DisplayObjectContainer* container)
{
    return container != nullptr && !container->Children().empty();
}

bool IsBitmapFill(const SwfFillStyle* fill)
{
    return fill != nullptr && fill->type >= SwfFillStyle::RepeatingBitmap && fill->type <= SwfFillStyle::ClippedBitmapHard;
}

bool ShapeShowsSurface(const SwfShapeData& shape, SwfTextureCache& textures, const SwfBitmapSurface* surface)
{
    for (const auto& fill : shape.fillStyles)
        if (IsBitmapFill(fill.get()) && textures.HasSurface(fill->bitmapId, surface)) return true;
    for (const auto& line : shape.lineStyles)
        if (line && line->hasFill && IsBitmapFill(line->fill.get()) && textures.HasSurface(line->fill->bitmapId, surface))
            return true;
    return false;
}

// Flash shows an alpha mask only when both sides would be bitmaps of their own.
bool WantsBitmapLayer(const DisplayObject* object)
{
    return object->cacheAsBitmap != 0 || FilterListHasEffect(object->filters);
}

}  // namespace

void SwfRendererBase::RenderToTarget(Gfx::CommandBuffer* commands, DisplayObject* object, const Matrix4x4& matrix,
                                     const ColorTransform& transform, const Gfx::RenderTargetIdentifier& target,
                                     int32_t width, int32_t height)
{
    // The target is the caller's identifier (held by const reference); nothing of it is
    // kept here, so there is nothing to release on the early return.
    if (commands == nullptr || object == nullptr || !vectorProgram_) return;
    drawCount_ = 0;
    objectCount_ = 0;
    morphMisses_ = 0;
    width = std::max(1, width);
    height = std::max(1, height);
    SetTarget(target, {static_cast<float>(width), static_cast<float>(height)}, width, height);
    commands->SetGlobalVector(RasterGridPropertyId(), {0, 0, 0, 0});

    Restore<bool> drawing(drawingToTarget_);
    Restore<DisplayObject*> root(targetRoot_);
    Restore<std::array<float, 2>> pixelScale(targetPixelScale_);
    // Outside a render operation no offscreen layer may be opened, also after a throw.
    struct EndOnThrow {
        SwfRendererBase& renderer;
        bool done = false;
        ~EndOnThrow()
        {
            if (!done) renderer.EndTarget();
        }
    } end{*this};

    drawingToTarget_ = true;
    targetPixelScale_ = {1.0f, 1.0f};
    NextPass();
    ResetScriptMasks(object);
    PrefetchShapeMeshes(object, movieAssets_, &matrix);
    targetRoot_ = object;

    DrawContext context;
    context.commands = commands;
    context.object = object;
    context.matrix = matrix;
    context.colorTransform = transform;
    context.depth = 0;
    context.mode = StencilMode::Content;
    context.applyScriptMask = true;
    context.drawInvisible = true;
    context.ownTransform = false;
    DrawObject(context);

    SweepBitmapCache();
    end.done = true;
    EndTarget();
}

bool SwfRendererBase::ReferencesSurface(DisplayObject* object, SwfBitmapSurface* surface)
{
    if (object == nullptr || surface == nullptr) return false;
    surfaceWalk_.Clear();
    struct ClearWalk {
        HashSet<DisplayObject*>& set;
        ~ClearWalk() { set.Clear(); }
    } clear{surfaceWalk_};

    // An explicit stack: display trees and mask chains may be deeper than the call stack
    // allows. Only whether something matches counts, so the visiting order is free.
    std::vector<DisplayObject*> pending{object};
    while (!pending.empty()) {
        DisplayObject* node = pending.back();
        pending.pop_back();
        // A button continues with its hit state as the next object.
        while (node != nullptr && surfaceWalk_.Add(node)) {
            if (auto* bitmap = dynamic_cast<BitmapObject*>(node)) {
                if (bitmap->surface.get() == surface) return true;
            }
            // Filters carry no map bitmap yet (displacement maps come with the filter
            // chain), so no filter can show the surface.
            if (auto* shape = dynamic_cast<ShapeObject*>(node)) {
                if (shape->shapeData && movieAssets_) {
                    IMovieAssets* assets = movieAssets_(shape->movieId);
                    SwfTextureCache* textures = assets != nullptr ? assets->GetTextureCache() : nullptr;
                    if (textures != nullptr && ShapeShowsSurface(*shape->shapeData, *textures, surface)) return true;
                }
            }
            if (node->mask != nullptr && node->mask != node) pending.push_back(node->mask);
            if (ButtonObject* button = node->AsButton()) {
                for (int32_t state = ButtonObject::StateUp; state <= ButtonObject::StateDown; ++state)
                    if (button->states[state] != nullptr) pending.push_back(button->states[state]);
                node = button->states[ButtonObject::StateHit];
                continue;
            }
            if (DisplayObjectContainer* container = node->AsContainer()) {
                const std::vector<DisplayObject*>& children = container->Children();
                pending.insert(pending.end(), children.begin(), children.end());
            }
            break;
        }
    }
    return false;
}

void SwfRendererBase::DrawObject(const DrawContext& context)
{
    DisplayObject* object = context.object;
    if (object == nullptr) return;
    const bool content = context.mode == StencilMode::Content;
    const bool hidden = !object->IsVisible() && !context.drawInvisible;
    if (hidden && content) return;
    if (IsCapturingBlendShader()) return;

    // An invisible mask still masks, but makes no script-mask decisions of its own.
    if (!hidden && content && context.applyScriptMask) {
        if (IsScriptMask(object)) return;
        if (object->mask != nullptr && object->mask != object) {
            if (DrawAlphaMasked(context)) return;
            if (DrawThroughScriptMask(context)) return;
            // At the nesting limit the object is drawn without its mask.
        }
    }

    ++objectCount_;

    DrawContext world = context;
    bool entered3D = false;
    if (context.ownTransform) {
        world.matrix = OwnWorldMatrix(context.matrix, object, entered3D);
        world.colorTransform = ColorTransform::Concatenate(context.colorTransform, object->colorTransform);
    }
    struct Leave3D {
        int32_t& nesting;
        bool entered;
        ~Leave3D()
        {
            if (entered) --nesting;
        }
    } leave3D{nesting3D_, entered3D};

    if (content && world.colorTransform.alphaMultiplier <= kInvisibleAlpha &&
        world.colorTransform.alphaOffset <= kInvisibleAlpha)
        return;

    Restore<DisplayObject*> untransformed(untransformedObject_);
    if (!context.ownTransform) untransformedObject_ = object;

    if (content) {
        // Each path gets its own copy of the context.
        if (context.ownTransform && DrawFromBitmapCache(world)) return;
        if (DrawFilteredObject(world)) return;
        if (context.ownTransform && TryDrawThroughBlendLayer(world)) return;
    }
    DrawObjectBody(world, !context.ownTransform, true);
}

void SwfRendererBase::DrawObjectBody(const DrawContext& context, bool resetBlend, bool nineSlice)
{
    DisplayObject* object = context.object;
    if (object == nullptr) return;
    if (nineSlice && object != untransformedObject_) {
        nineSliceResetBlend_ = resetBlend;
        if (DrawNineSlice(context)) return;
    }

    if (object->hasScrollRect == 0 || context.depth >= kMaxStencilDepth) {
        DrawLeaf(context, resetBlend);
        return;
    }
    const PixelRect& scroll = object->scrollRect;
    DrawContext inner = context;
    inner.matrix = Matrix4x4::Multiply(context.matrix, Matrix4x4::Translation(-scroll.x, -scroll.y, 0));
    if (context.mode != StencilMode::Content) {
        // Mask modes move the content but clip nothing.
        DrawLeaf(inner, resetBlend);
        return;
    }
    if (!(scroll.width > 0) || !(scroll.height > 0)) return;
    const Matrix4x4 area = Matrix4x4::Multiply(context.matrix, Matrix4x4::Scale(scroll.width, scroll.height, 1));
    DrawStencilQuad(*context.commands, area, context.depth, StencilMode::MaskWrite);
    inner.depth = context.depth + 1;
    DrawLeaf(inner, resetBlend);
    DrawStencilQuad(*context.commands, area, context.depth, StencilMode::MaskClear);
}

void SwfRendererBase::DrawLeaf(const DrawContext& context, bool resetBlend)
{
    DisplayObject* object = context.object;
    if (object == nullptr) return;
    Gfx::CommandBuffer* commands = context.commands;
    const uint8_t own = GetOwnBlendMode(object);
    const uint8_t blend = resetBlend ? 0 : (own >= 2 ? own : inheritedBlendMode_);
    Restore<uint8_t> inherited(inheritedBlendMode_);

    if (context.mode == StencilMode::Content && object->hasOpaqueBackground != 0) {
        const DisplayRect hit = object->GetHitBounds();
        if (hit.xMax >= hit.xMin && hit.yMax >= hit.yMin) {
            const float width = static_cast<float>(static_cast<int64_t>(hit.xMax) - hit.xMin) * kTwipsToPixels;
            const float height = static_cast<float>(static_cast<int64_t>(hit.yMax) - hit.yMin) * kTwipsToPixels;
            if (width > 0 && height > 0)
                DrawSolidRect(*commands, context.matrix,
                              {static_cast<float>(hit.xMin) * kTwipsToPixels,
                               static_cast<float>(hit.yMin) * kTwipsToPixels, width, height},
                              object->opaqueBackground, DrawColorTransform{}, context.depth, context.mode, blend);
        }
    }

    const Matrix4x4& m = context.matrix;
    const DrawColorTransform& c = context.colorTransform;
    if (auto* shape = dynamic_cast<ShapeObject*>(object)) {
        DrawShape(commands, shape, m, c, context.depth, context.mode, blend);
        return;
    }
    if (auto* bitmap = dynamic_cast<BitmapObject*>(object)) {
        DrawBitmap(commands, bitmap, m, c, context.depth, context.mode, blend);
        return;
    }
    if (auto* video = dynamic_cast<VideoObject*>(object)) {
        DrawVideo(commands, video, m, c, context.depth, context.mode, blend);
        return;
    }
    if (auto* text = dynamic_cast<Display::StaticTextObject*>(object)) {
        DrawStaticText(commands, text, m, c, context.depth, context.mode, blend);
        return;
    }
    if (auto* field = dynamic_cast<TextFieldObject*>(object)) {
        if (field->useEmbeddedFonts == 0) {
            // Device text is never rotated, skewed or mirrored.
            const Matrix2D& content = field->GetContentMatrix();
            if (!(std::fabs(content.b) < kDeviceTextSkewLimit && std::fabs(content.c) < kDeviceTextSkewLimit &&
                  content.a > 0 && content.d > 0))
                return;
        }
        DrawTextField(commands, field, m, c, context.depth, context.mode, blend);
        return;
    }

    DrawContext child;
    child.commands = commands;
    child.matrix = m;
    child.colorTransform = c;
    child.depth = context.depth;
    child.mode = context.mode;
    child.applyScriptMask = true;
    child.drawInvisible = false;
    child.ownTransform = true;

    if (ButtonObject* button = object->AsButton()) {
        DisplayObjectContainer* state = button->states[button->currentState];
        if (context.mode != StencilMode::Content) {
            DisplayObjectContainer* hit = button->states[ButtonObject::StateHit];
            DisplayObjectContainer* up = button->states[ButtonObject::StateUp];
            if (HasChildren(hit))
                state = hit;
            else if (up != nullptr && (HasChildren(up) || !UpStateNeedsChildren()))
                state = up;
        }
        if (state == nullptr) return;
        inheritedBlendMode_ = blend == 2 ? 0 : blend;
        child.object = state;
        DrawObject(child);
        return;
    }

    DisplayObjectContainer* container = object->AsContainer();
    if (container == nullptr) return;
    // A text line draws its field in front of its children.
    if (context.mode == StencilMode::Content) DrawTextLineField(context, blend);
    if (context.mode != StencilMode::Content) {
        const std::vector<DisplayObject*>& children = container->Children();
        for (size_t i = 0; i < children.size(); ++i) {
            child.object = children[i];
            DrawObject(child);
        }
        return;
    }
    inheritedBlendMode_ = blend == 2 ? 0 : blend;
    DrawChildrenWithClipLayers(commands, container, m, c, context.depth);
}

bool SwfRendererBase::DrawAlphaMasked(const DrawContext& context)
{
    DisplayObject* object = context.object;
    DisplayObject* mask = object != nullptr ? object->mask : nullptr;
    if (object == nullptr || mask == nullptr || mask == object) return false;
    if (object->transform3D || mask->transform3D) return false;
    if (!WantsBitmapLayer(object) || !WantsBitmapLayer(mask)) return false;
    if (!target_.effectsAvailable || !HasFilterMaterial()) return false;
    // The two layers and their composite need the filter chain's pass drawing and
    // composite material, which do not exist yet; the stencil mask stands in.
    return false;
}

Matrix4x4 SwfRendererBase::OwnWorldMatrix(const Matrix4x4& parent, DisplayObject* object, bool& entered3D)
{
    entered3D = false;
    return Matrix4x4::Multiply(parent, DisplayMatrixToMatrix4x4(object->matrix));
}

}  // namespace Rendering

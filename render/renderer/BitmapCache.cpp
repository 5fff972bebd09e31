// cacheAsBitmap: an object's rendered pixels kept in a render texture and drawn
// from it until its content key says the pixels have changed.

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/bitmap/BitmapObject.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/shape/ShapeObject.h"
#include "display/text/StaticTextObject.h"
#include "display/text/TextFieldObject.h"
#include "display/video/VideoObject.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/RenderTexture.h"
#include "render/renderer/SwfRendererBase.h"

namespace Rendering {
namespace {

constexpr uint64_t kKeySeed = 0x14650FB0739D0383ull;
constexpr uint64_t kKeyPrime = 0x100000001B3ull;
constexpr uint32_t kMissing = 0x9E3779B9u;
constexpr float kMinimumScale = 0.0001f;

void Mix(uint64_t& hash, uint32_t word) { hash = (hash ^ word) * kKeyPrime; }
void MixFloat(uint64_t& hash, float value) { Mix(hash, std::bit_cast<uint32_t>(value)); }
void MixPointer(uint64_t& hash, const void* pointer)
{
    const auto bits = reinterpret_cast<uintptr_t>(pointer);
    Mix(hash, static_cast<uint32_t>(static_cast<uint64_t>(bits) >> 32 ^ (bits & 0xFFFFFFFFu)));
}
void MixColorTransform(uint64_t& hash, const ColorTransform& t)
{
    for (float value : {t.redMultiplier, t.greenMultiplier, t.blueMultiplier, t.alphaMultiplier, t.redOffset,
                        t.greenOffset, t.blueOffset, t.alphaOffset})
        MixFloat(hash, value);
}
void MixRect(uint64_t& hash, const PixelRect& rect)
{
    for (float value : {rect.x, rect.y, rect.width, rect.height}) MixFloat(hash, value);
}

void MixFilters(uint64_t& hash, const DisplayFilterList& filters)
{
    Mix(hash, static_cast<uint32_t>(filters.size()));
    for (const auto& entry : filters) {
        const SwfFilter* f = entry != nullptr ? entry->filter.get() : nullptr;
        if (f == nullptr) {
            Mix(hash, kMissing);
            continue;
        }
        Mix(hash, f->filterId);
        for (float value : {f->blurX, f->blurY, f->angle, f->distance, f->strength}) MixFloat(hash, value);
        Mix(hash, static_cast<uint32_t>(f->passes));
        for (bool flag : {f->inner, f->knockout, f->compositeSource, f->onTop}) Mix(hash, flag ? 1u : 0u);
        Mix(hash, std::bit_cast<uint32_t>(f->color));
        Mix(hash, std::bit_cast<uint32_t>(f->highlightColor));
        Mix(hash, static_cast<uint32_t>(f->matrixX));
        Mix(hash, static_cast<uint32_t>(f->matrixY));
        Mix(hash, static_cast<uint32_t>(f->matrix.size()));
        for (float value : f->matrix) MixFloat(hash, value);
        for (const SwfGradientRecord& stop : f->gradientStops) {
            Mix(hash, stop.ratio);
            Mix(hash, stop.color);
        }
    }
}

// n grown by an eighth, at least 16 pixels, to a multiple of 16.
int32_t Grow(int32_t n)
{
    const int64_t grown = static_cast<int64_t>(n) + std::max(n / 8, 16) + 15;
    return static_cast<int32_t>(std::min<int64_t>(grown / 16 * 16, INT32_MAX));
}

bool NeedsDestinationRead(uint8_t mode) { return SwfRendererBase::DestinationBlendKindFor(mode) >= 0; }

}  // namespace

SwfRendererBase::BitmapCacheEntry::~BitmapCacheEntry()
{
    if (texture) texture->Destroy();
    if (object != nullptr) GcHeap::Instance().RemoveRoot(object);
}

void SwfRendererBase::NextPass() { passCounter_ = passCounter_ == -1 ? 1 : passCounter_ + 1; }

void SwfRendererBase::SweepBitmapCache()
{
    if (!passCachesActive_) return;
    EvictUnusedFilterCacheEntries();
    std::vector<DisplayObject*> unused;
    for (const auto& [object, entry] : bitmapCache_)
        if (entry->lastPass != passCounter_) unused.push_back(object);
    for (DisplayObject* object : unused) RemoveBitmapCacheEntry(object);
}

void SwfRendererBase::RemoveBitmapCacheEntry(DisplayObject* object)
{
    const auto it = bitmapCache_.find(object);
    if (it == bitmapCache_.end()) return;
    object->bitmapCacheActive = 0;
    bitmapCache_.erase(it);
}

void SwfRendererBase::ClearBitmapCache()
{
    for (const auto& [object, entry] : bitmapCache_) object->bitmapCacheActive = 0;
    bitmapCache_.clear();
    signatureVisited_.Clear();
    ReleaseFilterCache();
}

std::shared_ptr<Gfx::RenderTexture> SwfRendererBase::CreateCacheTexture(int32_t width, int32_t height)
{
    Gfx::RenderTextureDescriptor descriptor(std::max(1, width), std::max(1, height), Gfx::RenderTextureFormat::RGBA8,
                                            24, -1);
    descriptor.msaaSamples = std::max(1, msaaSamples_);
    auto texture = std::make_shared<Gfx::RenderTexture>(descriptor);
    texture->SetName("Vorbelin cacheAsBitmap " + std::to_string(descriptor.width) + "x" +
                     std::to_string(descriptor.height));
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    if (!texture->Create()) {
        texture->Destroy();
        return {};
    }
    return texture;
}

uint64_t SwfRendererBase::ComputeContentKey(DisplayObject* object, const Matrix4x4& matrix,
                                            const ColorTransform& transform, bool includeOwnTransform)
{
    signatureVisited_.Clear();
    subtreeHasVideo_ = false;
    uint64_t hash = kKeySeed;
    Matrix4x4 m = matrix;
    if (!includeOwnTransform) {
        m[12] = 0;
        m[13] = 0;
    }
    for (int32_t i = 0; i < 16; ++i) MixFloat(hash, m[i]);
    MixColorTransform(hash, transform);
    MixFloat(hash, target_.rasterScale[0]);
    MixFloat(hash, target_.rasterScale[1]);
    MixSignature(hash, object, includeOwnTransform);
    return hash;
}

void SwfRendererBase::MixSignature(uint64_t& hash, DisplayObject* object, bool includeOwnTransform)
{
    if (object == nullptr) {
        Mix(hash, kMissing);
        return;
    }
    MixPointer(hash, object);
    if (!signatureVisited_.Add(object)) return;
    struct Leave {
        HashSet<DisplayObject*>& set;
        DisplayObject* object;
        ~Leave() { set.Remove(object); }
    } leave{signatureVisited_, object};

    Mix(hash, static_cast<uint32_t>(typeid(*object).hash_code()));
    Mix(hash, object->visible);
    Mix(hash, static_cast<uint32_t>(object->depth));
    Mix(hash, static_cast<uint32_t>(object->clipDepth));
    Mix(hash, object->blendMode);
    Mix(hash, object->characterId);
    Mix(hash, static_cast<uint32_t>(object->movieId));
    if (includeOwnTransform) {
        const Matrix2D& own = object->matrix;
        for (float value : {own.a, own.b, own.c, own.d, own.tx, own.ty}) MixFloat(hash, value);
    }
    if (object->hasScale9Grid != 0)
        MixRect(hash, object->scale9Grid);
    else
        Mix(hash, 0xFFFFFFF7u);
    MixColorTransform(hash, object->colorTransform);
    if (object->hasScrollRect != 0)
        MixRect(hash, object->scrollRect);
    else
        Mix(hash, 0xFFFFFFFFu);
    if (object->hasOpaqueBackground != 0) Mix(hash, object->opaqueBackground);
    MixFilters(hash, object->filters);
    if (object->mask != nullptr)
        MixSignature(hash, object->mask, true);
    else
        Mix(hash, kMissing);

    if (auto* shape = dynamic_cast<ShapeObject*>(object)) {
        MixPointer(hash, shape->shapeData.get());
        MixPointer(hash, shape->characterRef.get());
        return;
    }
    if (dynamic_cast<VideoObject*>(object) != nullptr) {
        subtreeHasVideo_ = true;
        return;
    }
    if (auto* bitmap = dynamic_cast<BitmapObject*>(object)) {
        const auto& surface = bitmap->GetShownSurface();
        MixPointer(hash, surface.get());
        Mix(hash, surface ? surface->Version() : 0u);
        return;
    }
    if (auto* field = dynamic_cast<TextFieldObject*>(object)) {
        // The field's drawing is not summed up here; it is drawn again each time.
        MixPointer(hash, field);
        subtreeHasVideo_ = true;
        return;
    }
    if (ButtonObject* button = object->AsButton()) {
        Mix(hash, static_cast<uint32_t>(button->currentState));
        MixSignature(hash, object->GetButtonStateContainer(), true);
        return;
    }
    if (MovieClip* clip = object->AsMovieClip()) Mix(hash, static_cast<uint32_t>(clip->currentFrame + 1));
    if (DisplayObjectContainer* container = object->AsContainer()) {
        const std::vector<DisplayObject*>& children = container->Children();
        Mix(hash, static_cast<uint32_t>(children.size()));
        for (DisplayObject* child : children) MixSignature(hash, child, true);
    }
}

bool SwfRendererBase::DrawFromBitmapCache(const DrawContext& context)
{
    DisplayObject* object = context.object;
    if (object == nullptr) return false;
    const bool filtered = FilterListHasEffect(object->filters);
    if (filtered || drawingIntoCache_ || object->cacheAsBitmap == 0 || !target_.effectsAvailable) {
        if (filtered)
            RemoveBitmapCacheEntry(object);
        else if (object->cacheAsBitmap == 0)
            object->bitmapCacheActive = 0;
        return false;
    }
    const int32_t maxSide = std::max(1, Gfx::GraphicsDeviceInfo::GetMaxTextureSize());
    const Matrix4x4 matrix = SnapToPixelGrid(object, context.matrix);
    boundsVisiting_.Clear();
    RenderRect bounds;
    LayerRegion region;
    if (!ComputeObjectBounds(object, matrix, bounds) || !PlanLayerRegion(bounds, region, true) ||
        region.pixelSize[0] < 1 || region.pixelSize[1] < 1 || region.pixelSize[0] > maxSide ||
        region.pixelSize[1] > maxSide) {
        object->bitmapCacheActive = 0;
        return false;
    }
    const uint64_t key = ComputeContentKey(object, matrix, context.colorTransform, true);

    auto& slot = bitmapCache_[object];
    if (!slot) {
        slot = std::make_shared<BitmapCacheEntry>();
        slot->object = object;
        GcHeap::Instance().AddRoot(object);
    }
    BitmapCacheEntry& entry = *slot;
    const int32_t pw = region.pixelSize[0];
    const int32_t ph = region.pixelSize[1];
    bool sizeChanged = !entry.texture || entry.pixelWidth != pw || entry.pixelHeight != ph;

    const uint8_t blend = ResolveBlendMode(GetOwnBlendMode(object));
    const bool exact = NeedsDestinationRead(blend);
    const int32_t grownWidth = std::max(std::min(Grow(pw), maxSide), pw);
    const int32_t grownHeight = std::max(std::min(Grow(ph), maxSide), ph);
    bool reuse = entry.texture && entry.texture->IsCreated();
    if (reuse) {
        const int32_t tw = entry.texture->GetWidth();
        const int32_t th = entry.texture->GetHeight();
        if (exact)
            reuse = tw == pw && th == ph;
        else
            reuse = tw >= pw && th >= ph &&
                    static_cast<int64_t>(tw) * th <= 2 * static_cast<int64_t>(grownWidth) * grownHeight;
    }
    if (!reuse) {
        if (entry.texture) entry.texture->Destroy();
        entry.texture = exact ? CreateCacheTexture(pw, ph) : CreateCacheTexture(grownWidth, grownHeight);
        sizeChanged = true;
    }
    entry.pixelWidth = pw;
    entry.pixelHeight = ph;
    const RenderRect& rect = region.layerRect;
    const bool rectChanged = std::fabs(entry.layerRect.x - rect.x) >= 0.0001f ||
                             std::fabs(entry.layerRect.y - rect.y) >= 0.0001f ||
                             std::fabs(entry.layerRect.width - rect.width) >= 0.0001f ||
                             std::fabs(entry.layerRect.height - rect.height) >= 0.0001f;
    const bool redraw = sizeChanged || rectChanged || key != entry.contentKey || subtreeHasVideo_;
    if (!entry.texture) {
        RemoveBitmapCacheEntry(object);
        return false;
    }
    entry.lastPass = passCounter_;
    entry.layerRect = rect;
    entry.contentKey = key;
    object->bitmapCacheActive = 1;
    // The entry may go while drawing (a nested sweep never runs, but hold it anyway).
    const std::shared_ptr<BitmapCacheEntry> held = slot;
    if (redraw) RenderIntoCache(*held, context, matrix, region);
    DrawCachedBitmap(*context.commands, *held, region, blend, context.depth);
    return true;
}

void SwfRendererBase::RenderIntoCache(BitmapCacheEntry& entry, const DrawContext& context, const Matrix4x4& matrix,
                                      const LayerRegion& region)
{
    Gfx::CommandBuffer& commands = *context.commands;
    struct RestoreTarget {
        SwfRendererBase& renderer;
        Gfx::CommandBuffer& commands;
        RenderTargetState saved;
        bool drawing;
        ~RestoreTarget()
        {
            renderer.target_ = saved;
            renderer.drawingIntoCache_ = drawing;
            commands.SetRenderTarget(saved.target);
            commands.SetViewport(
                Gfx::Rect{saved.viewport.x, saved.viewport.y, saved.viewport.width, saved.viewport.height});
        }
    } restore{*this, commands, target_, drawingIntoCache_};

    drawingIntoCache_ = true;
    target_.target = Gfx::RenderTargetIdentifier(entry.texture, 0, -1, 0);
    target_.pixelSize = region.pixelSize;
    target_.viewport = region.viewport;
    target_.visible = {0, 0, target_.logicalSize[0], target_.logicalSize[1]};
    target_.rasterScale = region.layerRasterScale;
    target_.surfaceScale[0] *= std::max(kMinimumScale, std::fabs(region.layerFromTarget[0]));
    target_.surfaceScale[1] *= std::max(kMinimumScale, std::fabs(region.layerFromTarget[5]));

    commands.SetRenderTarget(target_.target);
    commands.SetViewport(Gfx::Rect{0, 0, static_cast<float>(entry.texture->GetWidth()),
                                   static_cast<float>(entry.texture->GetHeight())});
    commands.ClearRenderTarget(7u, Gfx::Color{0, 0, 0, 0}, 1.0f, 0);
    SetViewportClearingRasterGrid(commands, {0, 0, region.pixelSize[0], region.pixelSize[1]});

    DrawContext inner = context;
    inner.matrix = Matrix4x4::Multiply(region.layerFromTarget, matrix);
    inner.depth = 0;
    inner.mode = StencilMode::Content;
    DrawObjectBody(inner, true, true);
}

void SwfRendererBase::DrawCachedBitmap(Gfx::CommandBuffer& commands, const BitmapCacheEntry& entry,
                                       const LayerRegion& region, uint8_t blend, int32_t stencil)
{
    const auto pw = static_cast<float>(entry.pixelWidth);
    const auto ph = static_cast<float>(entry.pixelHeight);
    if (NeedsDestinationRead(blend) && target_.effectsAvailable && filterMaterial_) {
        DrawWithDestinationBlend(commands, Gfx::RenderTargetIdentifier(entry.texture), {1.0f / pw, 1.0f / ph, pw, ph},
                                 region.layerToTarget, DestinationBlendKindFor(blend), stencil);
        return;
    }
    auto material = GetMaterial(2, blend, stencil, StencilMode::Content);
    if (!material) return;
    properties_.Clear();
    properties_.SetTexture(MainTexPropertyId(), entry.texture);
    properties_.SetVector(MainTexStPropertyId(), {pw / static_cast<float>(entry.texture->GetWidth()),
                                                  ph / static_cast<float>(entry.texture->GetHeight()), 0, 0});
    properties_.SetVector(BitmapSamplingPropertyId(), {0, 1, 0, 1});
    properties_.SetVector(CxMulPropertyId(), {1, 1, 1, 1});
    properties_.SetVector(CxAddPropertyId(), {0, 0, 0, 0});
    commands.DrawMesh(unitQuad_, region.layerToTarget, std::move(material), 0, 0, &properties_);
    ++drawCount_;
}

}  // namespace Rendering

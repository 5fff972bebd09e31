// The filter chain of one object: its content drawn off screen, the filter list run
// over it, its colour transform applied, and the result composited back with the
// object's blend mode. Also the composite and destination-blend materials that blend
// layers share, the layer temporaries and the release of the filter resources.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/object/DisplayObject.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/shaders/FilterProgram.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "render/renderer/BlendModes.h"
#include "render/renderer/SwfRendererBase.h"

namespace Rendering {
namespace {

constexpr float kMinimumScale = 0.0001f;
// The graphics layer's object flags for everything the renderer makes.
constexpr int32_t kRendererObjectFlags = 61;

int32_t ColorMatrixRowId(int32_t row)
{
    static const int32_t ids[4] = {
        Gfx::Shader::PropertyToID("_ColorMatrix0"), Gfx::Shader::PropertyToID("_ColorMatrix1"),
        Gfx::Shader::PropertyToID("_ColorMatrix2"), Gfx::Shader::PropertyToID("_ColorMatrix3")};
    return ids[row];
}

int32_t ColorMatrixOffsetId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_ColorMatrixOffset");
    return id;
}

int32_t ColorMatrixKeepClearId()
{
    static const int32_t id = Gfx::Shader::PropertyToID("_ColorMatrixKeepClear");
    return id;
}

// Content drawn at the stencil value: only where the enclosing masks have raised it.
void ApplyContentStencil(Gfx::Material& material, int32_t stencil)
{
    static const int32_t refId = Gfx::Shader::PropertyToID("_StencilRef");
    static const int32_t compId = Gfx::Shader::PropertyToID("_StencilComp");
    static const int32_t opId = Gfx::Shader::PropertyToID("_StencilOp");
    static const int32_t maskId = Gfx::Shader::PropertyToID("_ColorMask");
    material.SetFloat(refId, static_cast<float>(stencil));
    material.SetFloat(compId, stencil == 0 ? 8.0f : 3.0f);
    material.SetFloat(opId, 0.0f);
    material.SetFloat(maskId, 15.0f);
}

Gfx::RenderTextureDescriptor LayerDescriptor(const LayerRegion& region, int32_t depthBits, int32_t samples)
{
    Gfx::RenderTextureDescriptor descriptor(std::max(1, region.pixelSize[0]), std::max(1, region.pixelSize[1]),
                                            Gfx::RenderTextureFormat::RGBA8, depthBits);
    descriptor.msaaSamples = depthBits > 0 ? std::max(1, samples) : 1;
    return descriptor;
}

Gfx::Rect ViewportOf(const LayerRegion& region)
{
    return Gfx::Rect{region.viewport.x, region.viewport.y, region.viewport.width, region.viewport.height};
}

}  // namespace

void SwfRendererBase::InitFilterMaterial()
{
    filterProgram_ = Gfx::Shader::FindByAlias("VorbelinFilter");
    if (!filterProgram_) filterProgram_ = Gfx::Shader::Find(Gfx::kFilterShaderName);
    if (!filterProgram_) {
        if (diagnostics_ != nullptr)
            diagnostics_->ReportError(SwfDiagnostics::Category::Rendering,
                                      "Shader 'Vorbelin/Filter' was not found. FILTERLIST effects cannot render.");
        filterMaterial_.reset();
        return;
    }
    filterMaterial_ = Gfx::MakeMaterial(filterProgram_);
    filterMaterial_->SetName("Vorbelin_FilterChain");
    filterMaterial_->SetFlags(kRendererObjectFlags);
}

SwfRendererBase::FilterLayerIds SwfRendererBase::GetFilterLayerIds(int32_t level)
{
    if (level < 0) level = 0;
    while (filterLayerIds_.size() <= static_cast<size_t>(level)) {
        const std::string n = std::to_string(filterLayerIds_.size());
        filterLayerIds_.push_back({Gfx::Shader::PropertyToID("_VorbelinFilterA" + n),
                                   Gfx::Shader::PropertyToID("_VorbelinFilterB" + n),
                                   Gfx::Shader::PropertyToID("_VorbelinFilterC" + n)});
    }
    return filterLayerIds_[static_cast<size_t>(level)];
}

void SwfRendererBase::DrawFilterPass(Gfx::CommandBuffer& commands, int32_t targetId, const LayerRegion& region,
                                     int32_t pass)
{
    if (!filterMaterial_) return;
    commands.SetRenderTarget(Gfx::RenderTargetIdentifier::FromTemporary(targetId));
    commands.SetViewport(ViewportOf(region));
    commands.DrawMesh(unitQuad_, region.fullLayer, filterMaterial_, 0, pass, nullptr);
    ++drawCount_;
}

std::shared_ptr<Gfx::Material> SwfRendererBase::GetFilterCompositeMaterial(uint8_t blendMode, int32_t stencil)
{
    if (!filterProgram_) return {};
    const uint64_t key = static_cast<uint64_t>(blendMode) << 32 | static_cast<uint32_t>(stencil);
    if (const auto it = compositeMaterials_.find(key); it != compositeMaterials_.end()) return it->second;
    auto material = Gfx::MakeMaterial(filterProgram_);
    material->SetName("Vorbelin_FilterComposite_" + BlendModeName(blendMode) + "_" + std::to_string(stencil));
    material->SetFlags(kRendererObjectFlags);
    ApplyBlendProperties(*material, blendMode);
    ApplyContentStencil(*material, stencil);
    compositeMaterials_.emplace(key, material);
    return material;
}

std::shared_ptr<Gfx::Material> SwfRendererBase::GetDestinationBlendMaterial(int32_t kind, int32_t stencil)
{
    if (!filterProgram_) return {};
    const auto key = static_cast<uint32_t>(kind) | static_cast<uint32_t>(stencil) * 8u;
    if (const auto it = destinationBlendMaterials_.find(key); it != destinationBlendMaterials_.end())
        return it->second;
    static const int32_t kindId = Gfx::Shader::PropertyToID("_DstBlendKind");
    auto material = Gfx::MakeMaterial(filterProgram_);
    material->SetName("Vorbelin_DestinationBlend_" + std::to_string(kind) + "_" + std::to_string(stencil));
    material->SetFlags(kRendererObjectFlags);
    material->SetFloat(kindId, static_cast<float>(kind));
    ApplyContentStencil(*material, stencil);
    destinationBlendMaterials_.emplace(key, material);
    return material;
}

int32_t SwfRendererBase::DestinationBlendKindFor(uint8_t blendMode)
{
    switch (blendMode) {
    case 13: return 0;
    case 14: return 1;
    case 7: return 2;
    case 6: return 3;
    case 5: return 4;
    default: return -1;
    }
}

void SwfRendererBase::DrawWithDestinationBlend(Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier& source,
                                               const Gfx::Vector4& texelSize, const Matrix4x4& matrix, int32_t kind,
                                               int32_t stencil)
{
    static const int32_t copyId = Gfx::Shader::PropertyToID("_VorbelinDstCopy");
    static const int32_t copyTexId = Gfx::Shader::PropertyToID("_DstCopyTex");
    static const int32_t copySizeId = Gfx::Shader::PropertyToID("_DstCopySize");
    auto material = GetDestinationBlendMaterial(kind, stencil);
    if (!material) return;
    const int32_t width = std::max(1, target_.pixelSize[0]);
    const int32_t height = std::max(1, target_.pixelSize[1]);
    const auto copy = Gfx::RenderTargetIdentifier::FromTemporary(copyId);
    commands.GetTemporaryRT(copyId, Gfx::RenderTextureDescriptor(width, height), Gfx::FilterMode::Point);
    commands.Blit(target_.target, copy);
    commands.SetRenderTarget(target_.target);
    commands.SetViewport(Gfx::Rect{target_.viewport.x, target_.viewport.y, target_.viewport.width,
                                   target_.viewport.height});
    commands.SetGlobalTexture(MainTexPropertyId(), source);
    commands.SetGlobalVector(SourceTexelSizePropertyId(), texelSize);
    commands.SetGlobalTexture(copyTexId, copy);
    commands.SetGlobalVector(copySizeId, {static_cast<float>(width), static_cast<float>(height), 0, 0});
    commands.DrawMesh(unitQuad_, matrix, std::move(material), 0, Gfx::kFilterPassBlendDestination, nullptr);
    ++drawCount_;
    commands.ReleaseTemporaryRT(copyId);
}

int32_t SwfRendererBase::ApplyColorTransformOverFilter(Gfx::CommandBuffer& commands, int32_t source,
                                                       const FilterLayerIds& ids, const LayerRegion& region,
                                                       const DrawColorTransform& t)
{
    int32_t destination = ids.c;
    for (int32_t id : {ids.a, ids.b})
        if (id != source && id != -1) {
            destination = id;
            break;
        }
    commands.SetGlobalVector(ColorMatrixRowId(0), {t.redMultiplier, 0, 0, 0});
    commands.SetGlobalVector(ColorMatrixRowId(1), {0, t.greenMultiplier, 0, 0});
    commands.SetGlobalVector(ColorMatrixRowId(2), {0, 0, t.blueMultiplier, 0});
    commands.SetGlobalVector(ColorMatrixRowId(3), {0, 0, 0, t.alphaMultiplier});
    commands.SetGlobalVector(ColorMatrixOffsetId(), {t.redOffset, t.greenOffset, t.blueOffset, t.alphaOffset});
    commands.SetGlobalFloat(ColorMatrixKeepClearId(), 1.0f);
    BindLayerSource(commands, source, region);
    DrawFilterPass(commands, destination, region, Gfx::kFilterPassColorMatrix);
    commands.SetGlobalFloat(ColorMatrixKeepClearId(), 0.0f);
    return destination;
}

bool SwfRendererBase::DrawFilteredObject(const DrawContext& context)
{
    DisplayObject* object = context.object;
    if (object == nullptr || !FilterListHasEffect(object->filters)) return false;
    if (!target_.effectsAvailable || !filterMaterial_) {
        ReportOnce("missing-target-context",
                   "A filtered object was rendered without an explicit parent target; the object is drawn unfiltered "
                   "so the target cannot be corrupted.");
        return false;
    }
    Gfx::CommandBuffer& commands = *context.commands;

    // The filtered image starts on a whole device pixel, so that a whole-pixel move
    // shows the same pixels.
    Matrix4x4 matrix = context.matrix;
    boundsVisiting_.Clear();
    RenderRect bounds;
    if (!ComputeRenderedBounds(object, matrix, bounds, true, true)) return true;
    {
        const float sx = std::max(kMinimumScale, target_.rasterScale[0]);
        const float sy = std::max(kMinimumScale, target_.rasterScale[1]);
        const float px = std::nearbyint(bounds.x * sx * 20.0f) / 20.0f;
        const float py = std::nearbyint(bounds.y * sy * 20.0f) / 20.0f;
        const float ox = (std::round(px) - px) / sx;
        const float oy = (std::round(py) - py) / sy;
        if (ox != 0.0f || oy != 0.0f) {
            matrix = Matrix4x4::Multiply(Matrix4x4::Translation(ox, oy, 0), matrix);
            boundsVisiting_.Clear();
            if (!ComputeRenderedBounds(object, matrix, bounds, true, true)) return true;
        }
    }
    const RenderRect& visible = target_.visible;
    if (!(bounds.x < visible.x + visible.width && bounds.x + bounds.width > visible.x &&
          bounds.y < visible.y + visible.height && bounds.y + bounds.height > visible.y))
        return true;

    const uint8_t blend = ResolveBlendMode(GetOwnBlendMode(object));
    std::shared_ptr<FilterCacheEntry> entry;
    uint64_t key = 0;
    LayerRegion region;
    if (passCachesActive_) {
        key = ComputeContentKey(object, matrix, context.colorTransform, false);
        if (!subtreeHasVideo_) {
            if (const auto it = filterCache_.find(object);
                it != filterCache_.end() && it->second->valid && it->second->contentKey == key) {
                it->second->lastPass = passCounter_;
                CompositeCachedFilterResult(commands, *it->second, matrix, object, context.depth);
                return true;
            }
            if (PlanLayerRegion(bounds, region, false))
                entry = GetOrCreateFilterCacheEntry(object, region.pixelSize[0], region.pixelSize[1]);
        }
    }
    if (!entry && !PlanLayerRegion(bounds, region, true)) return true;

    // Open the layer at the next level; every exit restores the target state,
    // lowers the level and releases the temporaries after the composite.
    const int32_t level = target_.layerLevel++;
    const FilterLayerIds ids = GetFilterLayerIds(level);
    const RenderTargetState saved = target_;
    struct CloseLayer {
        SwfRendererBase& renderer;
        Gfx::CommandBuffer& commands;
        RenderTargetState saved;
        FilterLayerIds ids;
        ~CloseLayer()
        {
            renderer.target_ = saved;
            commands.ReleaseTemporaryRT(ids.c);
            commands.ReleaseTemporaryRT(ids.b);
            commands.ReleaseTemporaryRT(ids.a);
        }
    } close{*this, commands, saved, ids};

    commands.GetTemporaryRT(ids.a, LayerDescriptor(region, 24, msaaSamples_), Gfx::FilterMode::Bilinear);
    commands.GetTemporaryRT(ids.b, LayerDescriptor(region, 0, 1), Gfx::FilterMode::Bilinear);
    commands.GetTemporaryRT(ids.c, LayerDescriptor(region, 0, 1), Gfx::FilterMode::Bilinear);

    target_.target = Gfx::RenderTargetIdentifier::FromTemporary(ids.a);
    target_.pixelSize = region.pixelSize;
    target_.viewport = region.viewport;
    target_.visible = {0, 0, target_.logicalSize[0], target_.logicalSize[1]};
    target_.rasterScale = region.layerRasterScale;
    const Matrix4x4& content = region.layerFromTarget;
    target_.surfaceScale[0] *= std::max(kMinimumScale, std::fabs(content[0]));
    target_.surfaceScale[1] *= std::max(kMinimumScale, std::fabs(content[5]));
    commands.SetRenderTarget(target_.target);
    SetViewportClearingRasterGrid(commands, {0, 0, region.pixelSize[0], region.pixelSize[1]});
    // Colour, depth and stencil: masks inside the layer start from a stencil of 0.
    commands.ClearRenderTarget(7u, Gfx::Color{0, 0, 0, 0}, 1.0f, 0);

    DrawContext inner = context;
    inner.matrix = Matrix4x4::Multiply(content, matrix);
    inner.colorTransform = DrawColorTransform{};
    inner.depth = 0;
    inner.mode = StencilMode::Content;
    {
        // The object's own mode acts at the composite; nothing inside blends with it.
        struct RestoreInherited {
            uint8_t& slot;
            uint8_t saved;
            ~RestoreInherited() { slot = saved; }
        } inherited{inheritedBlendMode_, inheritedBlendMode_};
        inheritedBlendMode_ = 0;
        DrawObjectBody(inner, true, true);
    }

    const auto scale = GetFilterScale(object, matrix, drawingToTarget_);
    int32_t result = RunFilterList(commands, ids.a, ids, region, object->filters, scale);
    if (!context.colorTransform.IsIdentity())
        result = ApplyColorTransformOverFilter(commands, result, ids, region, context.colorTransform);

    if (entry) {
        commands.Blit(Gfx::RenderTargetIdentifier::FromTemporary(result), Gfx::RenderTargetIdentifier(entry->texture));
        entry->contentKey = key;
        entry->valid = true;
        entry->lastPass = passCounter_;
        entry->layerToTarget = region.layerToTarget;
        entry->translationX = matrix[12];
        entry->translationY = matrix[13];
    }

    target_ = saved;
    const int32_t kind = DestinationBlendKindFor(blend);
    const auto width = static_cast<float>(region.pixelSize[0]);
    const auto height = static_cast<float>(region.pixelSize[1]);
    const Gfx::Vector4 texel{1.0f / width, 1.0f / height, width, height};
    if (kind < 0) {
        commands.SetRenderTarget(target_.target);
        commands.SetViewport(Gfx::Rect{target_.viewport.x, target_.viewport.y, target_.viewport.width,
                                       target_.viewport.height});
        BindLayerSource(commands, result, region);
        if (auto material = GetFilterCompositeMaterial(blend == 2 ? 0 : blend, context.depth)) {
            commands.DrawMesh(unitQuad_, region.layerToTarget, std::move(material), 0, Gfx::kFilterPassComposite,
                              nullptr);
            ++drawCount_;
        }
    } else {
        DrawWithDestinationBlend(commands, Gfx::RenderTargetIdentifier::FromTemporary(result), texel,
                                 region.layerToTarget, kind, context.depth);
    }
    return true;
}

SwfRendererBase::FilterCacheEntry::~FilterCacheEntry()
{
    if (object != nullptr) GcHeap::Instance().RemoveRoot(object);
}

std::shared_ptr<SwfRendererBase::FilterCacheEntry> SwfRendererBase::GetOrCreateFilterCacheEntry(
    DisplayObject* object, int32_t width, int32_t height)
{
    if (const auto it = filterCache_.find(object); it != filterCache_.end()) {
        const FilterCacheEntry& old = *it->second;
        if (old.pixelWidth == width && old.pixelHeight == height && old.texture && old.texture->IsCreated())
            return it->second;
    }
    ReleaseFilterCacheEntry(object);
    const int64_t area = static_cast<int64_t>(width) * height;
    const int64_t targetArea = static_cast<int64_t>(target_.pixelSize[0]) * target_.pixelSize[1];
    if (filterCachedPixels_ + area > kFilterCachePixelBudget || area > 2 * targetArea) return {};
    Gfx::RenderTextureDescriptor descriptor(std::max(1, width), std::max(1, height));
    auto texture = Gfx::RenderTexture::GetTemporary(descriptor, true);
    if (!texture) return {};
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    if (!texture->Create()) {
        Gfx::RenderTexture::ReleaseTemporary(texture);
        return {};
    }
    auto entry = std::make_shared<FilterCacheEntry>();
    entry->object = object;
    GcHeap::Instance().AddRoot(object);
    entry->texture = std::move(texture);
    entry->pixelWidth = width;
    entry->pixelHeight = height;
    filterCache_.emplace(object, entry);
    filterCachedPixels_ += area;
    return entry;
}

void SwfRendererBase::ReleaseFilterCacheEntry(DisplayObject* object)
{
    const auto it = filterCache_.find(object);
    if (it == filterCache_.end()) return;
    const std::shared_ptr<FilterCacheEntry> entry = it->second;
    filterCache_.erase(it);
    filterCachedPixels_ -= static_cast<int64_t>(entry->pixelWidth) * entry->pixelHeight;
    if (entry->texture) Gfx::RenderTexture::ReleaseTemporary(entry->texture);
}

void SwfRendererBase::EvictUnusedFilterCacheEntries()
{
    std::vector<DisplayObject*> unused;
    for (const auto& [object, entry] : filterCache_)
        if (entry->lastPass != passCounter_) unused.push_back(object);
    for (DisplayObject* object : unused) ReleaseFilterCacheEntry(object);
}

void SwfRendererBase::ReleaseFilterCache()
{
    for (const auto& [object, entry] : filterCache_)
        if (entry->texture) Gfx::RenderTexture::ReleaseTemporary(entry->texture);
    filterCache_.clear();
    filterCachedPixels_ = 0;
}

void SwfRendererBase::CompositeCachedFilterResult(Gfx::CommandBuffer& commands, const FilterCacheEntry& entry,
                                                  const Matrix4x4& matrix, DisplayObject* object, int32_t stencil)
{
    // A whole-pixel move shows the stored image moved by the same pixels.
    const float sx = std::max(kMinimumScale, target_.rasterScale[0]);
    const float sy = std::max(kMinimumScale, target_.rasterScale[1]);
    const float dx = std::nearbyint((matrix[12] - entry.translationX) * sx) / sx;
    const float dy = std::nearbyint((matrix[13] - entry.translationY) * sy) / sy;
    const Matrix4x4 placed = Matrix4x4::Multiply(Matrix4x4::Translation(dx, dy, 0), entry.layerToTarget);
    const auto width = static_cast<float>(entry.pixelWidth);
    const auto height = static_cast<float>(entry.pixelHeight);
    const Gfx::Vector4 texel{1.0f / width, 1.0f / height, width, height};
    const uint8_t blend = ResolveBlendMode(GetOwnBlendMode(object));
    const int32_t kind = DestinationBlendKindFor(blend);
    if (kind >= 0) {
        DrawWithDestinationBlend(commands, Gfx::RenderTargetIdentifier(entry.texture), texel, placed, kind, stencil);
        return;
    }
    auto material = GetFilterCompositeMaterial(blend == 2 ? 0 : blend, stencil);
    if (!material) return;
    commands.SetRenderTarget(target_.target);
    commands.SetViewport(
        Gfx::Rect{target_.viewport.x, target_.viewport.y, target_.viewport.width, target_.viewport.height});
    commands.SetGlobalTexture(MainTexPropertyId(), Gfx::RenderTargetIdentifier(entry.texture));
    commands.SetGlobalVector(SourceTexelSizePropertyId(), texel);
    commands.DrawMesh(unitQuad_, placed, std::move(material), 0, Gfx::kFilterPassComposite, nullptr);
    ++drawCount_;
}

void SwfRendererBase::ReportOnce(std::string_view key, const std::string& message)
{
    if (diagnostics_ == nullptr) return;
    if (!reportedKeys_.emplace(key).second) return;
    diagnostics_->ReportWarning(SwfDiagnostics::Category::Rendering, message);
}

void SwfRendererBase::ReleaseFilterResources()
{
    compositeMaterials_.clear();
    filterMaterial_.reset();
    filterProgram_.reset();
    filterResources_.Release();
    filterLayerIds_.clear();
    reportedKeys_.clear();
}

}  // namespace Rendering

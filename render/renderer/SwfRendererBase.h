#pragma once
// State and operations both display renderers share: the target state every
// render pass sets up, rendered bounds, pixel snapping and the planning of
// pixel-aligned offscreen layers. The AVM1 and AVM2 renderers derive from it so
// the algorithms exist once.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/core/HashSet.h"
#include "display/object/DisplayTypes.h"
#include "gfx/CommandBuffer.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Matrix4x4.h"
#include "render/renderer/FilterResources.h"
#include "render/renderer/IMovieAssets.h"
#include "render/renderer/ISwfVmRenderer.h"

class BitmapObject;
class DisplayObject;
class DisplayObjectContainer;
class ShapeObject;
class Stage;
class SwfDiagnostics;
struct SwfShapeData;
class TextFieldObject;
class VideoObject;

namespace Gfx {
class Material;
class Mesh;
class RenderTexture;
class Shader;
class Texture;
}

namespace Render {
struct ShapeMesh;
}
namespace Display {
class StaticTextObject;
}

namespace Rendering {

class SwfTextureCache;

// x, y, width, height in the current target's logical units.
using RenderRect = FilterRect;

struct RenderTargetState {
    bool effectsAvailable = false;
    Gfx::RenderTargetIdentifier target;
    std::array<int32_t, 2> pixelSize{1, 1};
    RenderRect viewport;
    RenderRect visible;
    std::array<float, 2> logicalSize{1, 1};
    std::array<float, 2> baseRasterScale{1, 1};
    // Device pixels per logical unit of the current target.
    std::array<float, 2> rasterScale{1, 1};
    int32_t layerLevel = 0;
    float supersampleScale = 1.0f;
    // No offscreen layer gets more pixels than this; 0 means no limit.
    double pixelBudget = 0.0;
    std::array<float, 2> surfaceScale{1, 1};
};

// A pixel-aligned offscreen layer planned over a rectangle of the target.
struct LayerRegion {
    RenderRect layerRect;
    RenderRect viewport;
    std::array<float, 2> layerScale{1, 1};
    std::array<float, 2> layerRasterScale{1, 1};
    std::array<int32_t, 2> pixelSize{1, 1};
    Matrix4x4 layerToTarget;
    Matrix4x4 layerFromTarget;
    Matrix4x4 fullLayer;
};

// Corners transformed without perspective division; the bounding box of them.
RenderRect TransformRect(const RenderRect& rect, const Matrix4x4& m);
// An object's display matrix as a 4 x 4 matrix, translation turned from twips into pixels.
Matrix4x4 DisplayMatrixToMatrix4x4(const Matrix2D& matrix);
// Multipliers scaled channel by channel by the colour's bytes / 255 (red in the
// low byte, alpha in the high byte); offsets kept.
ColorTransform TintColorTransform(const ColorTransform& transform, uint32_t color);
// The "_BitmapSampling" vector: repeat, smoothing (2 for shape fills), sRGB decode, premultiplied.
Gfx::Vector4 BitmapSamplingVector(bool repeat, bool smoothed, const Gfx::Texture* texture, bool premultiplied,
                                  bool shapeFill);
int32_t BitmapSamplingPropertyId();
int32_t SourceTexelSizePropertyId();
// Binds a layer (a temporary) as "_MainTex" of the next filter pass, with its texel size.
void BindLayerSource(Gfx::CommandBuffer& commands, int32_t temporaryId, const LayerRegion& region);

// Stencil use of a material: ordinary content limited to the reference, or a
// mask write / clear that raises or lowers the stencil where it matches.
enum class StencilMode : int32_t { Content = 0, MaskWrite = 1, MaskClear = 2 };

// Fill kinds of the vector program's materials.
enum class FillKind : int32_t { Solid = 0, Gradient = 1, Bitmap = 2 };

// Eight floats: multipliers (r, g, b, a), then offsets on the 0-to-1 scale.
using DrawColorTransform = ColorTransform;

// Property ids the draws write, each looked up once.
int32_t CxMulPropertyId();
int32_t CxAddPropertyId();
int32_t MainTexPropertyId();
int32_t MainTexStPropertyId();
int32_t RasterGridPropertyId();

// Material name: "Vorbelin_" fill "_" blend "_" stencil "_" reference.
std::string MaterialName(int32_t fillKind, int32_t blendMode, int32_t stencilMode, int32_t stencilReference);
uint64_t MaterialKey(int32_t fillKind, uint8_t blendMode, int32_t stencilMode, int32_t stencilReference,
                     bool perspective);

// The unit square (0,0)-(1,1) with v running opposite to y, white, one triangle list.
std::shared_ptr<Gfx::Mesh> CreateUnitQuad();

// No mask may lift the stencil to this depth (the 8-bit stencil holds the nesting).
constexpr int32_t kMaxStencilDepth = 200;

// What every step of the walk receives; passed by value, nothing allocated per object.
struct DrawContext {
    Gfx::CommandBuffer* commands = nullptr;
    DisplayObject* object = nullptr;
    // From the parent's space (or, with ownTransform off, the object's) to the target's
    // logical pixels.
    Matrix4x4 matrix;
    DrawColorTransform colorTransform;
    // Stencil reference of the enclosing masks; 0 at the root of a target or layer.
    int32_t depth = 0;
    StencilMode mode = StencilMode::Content;
    bool applyScriptMask = true;
    bool drawInvisible = false;
    bool ownTransform = true;
};

// One open timeline mask of a children walk.
struct TimelineMaskEntry {
    int32_t clipDepth = 0;
    DisplayObject* mask = nullptr;
};
using TimelineMaskList = std::vector<TimelineMaskEntry>;

// The stage area rectangle widened past the view's border where it comes within one
// unit of it, so that rounding never leaves an unstenciled seam at the window edge.
Matrix4x4 ExtendStageRect(const Matrix4x4& visibleArea, std::array<float, 2> stageSize);
// Half-octave scale bucket: round-to-even(2 log2 scale) in -16..16; 0 for scales not
// above 0 or infinite.
int32_t ScaleBucket(double scale);
// Asks the mesh caches for every shape mesh of the subtree so they can be built together.
void PrefetchShapeMeshes(DisplayObject* object, const MovieAssetsLookup& lookup, const Matrix4x4* matrix);

// Both display renderers: the algorithms exist once here; the AVM2 renderer overrides
// the few hooks where it differs.
class SwfRendererBase : public ISwfVmRenderer {
public:
    // avm2: the renderer draws with "Vorbelin/Vector AVM2" and knows perspective bitmaps.
    SwfRendererBase(SwfDiagnostics* diagnostics, bool avm2 = false, MovieAssetsLookup lookup = {});
    ~SwfRendererBase() override = default;
    SwfRendererBase(const SwfRendererBase&) = delete;
    SwfRendererBase& operator=(const SwfRendererBase&) = delete;

    // Starts a render pass into a target of the given logical and pixel size.
    void SetTarget(const Gfx::RenderTargetIdentifier& target, std::array<float, 2> logicalSize, int32_t pixelWidth,
                   int32_t pixelHeight);
    void EndTarget();
    const RenderTargetState& GetTargetState() const noexcept { return target_; }
    RenderTargetState& TargetState() noexcept { return target_; }

    // ---- interface ----
    void Dispose() override;
    int32_t GetDrawCount() const override { return drawCount_; }
    int32_t GetObjectCount() const override { return objectCount_; }
    int32_t GetMsaaSamples() const override { return msaaSamples_; }
    int32_t SetMsaaSamples(int32_t requested) override;
    bool GetAdvancedText() const override { return advancedText_; }
    void SetAdvancedText(bool value) override { advancedText_ = value; }
    float SetSupersampleScale(float scale) override;
    void RenderStage(Gfx::CommandBuffer* commands, Stage* stage, const Gfx::RenderTargetIdentifier& target,
                     int32_t width, int32_t height) override;
    void RenderToTarget(Gfx::CommandBuffer* commands, DisplayObject* object, const Matrix4x4& matrix,
                        const ColorTransform& transform, const Gfx::RenderTargetIdentifier& target, int32_t width,
                        int32_t height) override;
    bool ReferencesSurface(DisplayObject* object, SwfBitmapSurface* surface) override;
    // Rendered bounds in target pixels, filter outsets included; false for the
    // stage, objects with a scroll rectangle and subtrees with 3D transforms.
    bool QueryBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out) override;

    bool IsDrawingToTarget() const noexcept { return drawingToTarget_; }
    const MovieAssetsLookup& GetMovieAssetsLookup() const noexcept { return movieAssets_; }
    void SetMovieAssetsLookup(MovieAssetsLookup lookup) { movieAssets_ = std::move(lookup); }

    // ---- the walk ----
    // The per-object step: visibility, script masks, own transform, culling, then the
    // cache, filter and blend-layer paths, else the body.
    void DrawObject(const DrawContext& context);
    // The object without mask, cache, filter and blend-layer decisions.
    void DrawObjectBody(const DrawContext& context, bool resetBlend, bool nineSlice);
    // Dispatch by kind.
    void DrawLeaf(const DrawContext& context, bool resetBlend);
    // The object multiplied by its script mask's alpha through two layers; true when the
    // object was handled (drawn, or found to show nothing).
    bool DrawAlphaMasked(const DrawContext& context);
    // Paths of later effects; each answers whether it drew the object.
    bool DrawFromBitmapCache(const DrawContext& context);
    bool DrawFilteredObject(const DrawContext& context);
    bool TryDrawThroughBlendLayer(const DrawContext& context);
    bool DrawNineSlice(const DrawContext& context);
    // Pass bookkeeping of the bitmap cache.
    void NextPass();
    void SweepBitmapCache();

    // ---- masks ----
    void ResetScriptMasks(DisplayObject* root);
    void CollectScriptMasks(DisplayObject* object);
    bool IsScriptMask(DisplayObject* object) const { return scriptMasks_.Contains(object); }
    // The mask keeps its own place on the stage: parent matrix x inverse(object's parent
    // stage matrix) x (mask's parent stage matrix).
    Matrix4x4 ScriptMaskMatrix(DisplayObject* object, DisplayObject* mask, const Matrix4x4& parentMatrix);
    // Mask write, the object one level deeper, mask clear; false at the nesting limit
    // (reported; the caller draws the object unmasked).
    bool DrawThroughScriptMask(const DrawContext& context);
    void DrawChildrenWithClipLayers(Gfx::CommandBuffer* commands, DisplayObjectContainer* container,
                                    const Matrix4x4& matrix, const DrawColorTransform& transform, int32_t depth);
    std::shared_ptr<TimelineMaskList> AcquireTimelineMaskList();
    void ReleaseTimelineMaskList(std::shared_ptr<TimelineMaskList> list);

    // ---- stage frame ----
    void DrawStageStencil(Gfx::CommandBuffer& commands, const Stage& stage, const Matrix4x4& area,
                          StencilMode mode);
    void DrawStageBackground(Gfx::CommandBuffer& commands, const Stage& stage, const Matrix4x4& area);
    void DrawFocusRect(Gfx::CommandBuffer& commands, Stage& stage, const Matrix4x4& stageMatrix);

    // ---- leaves ----
    void DrawShape(Gfx::CommandBuffer* commands, ShapeObject* shape, const Matrix4x4& matrix,
                   const DrawColorTransform& transform, int32_t depth, StencilMode mode, uint8_t blendMode);
    // Whether the shape needs a mesh built for its scale; the buckets are 0 when not.
    virtual bool ComputeShapeScaleBuckets(const SwfShapeData& shape, const Matrix4x4& matrix, int32_t& xBucket,
                                          int32_t& yBucket, int32_t& skewBucket) const;
    // Viewport change with the raster-grid rule switched off.
    void SetViewportClearingRasterGrid(Gfx::CommandBuffer& commands, const std::array<int32_t, 4>& rect);
    void DrawBitmap(Gfx::CommandBuffer* commands, BitmapObject* bitmap, const Matrix4x4& matrix,
                    const DrawColorTransform& transform, int32_t depth, StencilMode mode, uint8_t blendMode);
    void DrawVideo(Gfx::CommandBuffer* commands, VideoObject* video, const Matrix4x4& matrix,
                   const DrawColorTransform& transform, int32_t depth, StencilMode mode, uint8_t blendMode);
    void DrawStaticText(Gfx::CommandBuffer* commands, Display::StaticTextObject* text, const Matrix4x4& matrix,
                        const DrawColorTransform& transform, int32_t depth, StencilMode mode, uint8_t blendMode);
    void DrawTextField(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                       const DrawColorTransform& transform, int32_t depth, StencilMode mode, uint8_t blendMode);
    // Pixel-aligned rectangle (x, y, width, height in device pixels) and the matrix from
    // device pixels to the target, when the matrix neither rotates nor skews.
    bool SnapTextFieldRect(const Matrix4x4& matrix, const RenderRect& rect, RenderRect& snapped,
                           Matrix4x4& pixelMatrix) const;
    void DrawTextFieldUnderlines(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                                 const DrawColorTransform& transform, int32_t depth, uint8_t blendMode,
                                 float pixelHeight);
    // The lines of a field; selectedFirst/selectedEnd -1 for none.
    void DrawTextFieldContent(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                              const DrawColorTransform& transform, int32_t depth, StencilMode mode,
                              uint8_t blendMode, int32_t selectedFirst, int32_t selectedEnd);
    // Content of fields with a usable embedded font, and of device-text fields (TextFieldDrawing.cpp).
    void DrawEmbeddedText(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                          const DrawColorTransform& transform, int32_t depth, StencilMode mode, uint8_t blendMode,
                          int32_t selectedFirst, int32_t selectedEnd);
    void DrawDeviceText(Gfx::CommandBuffer* commands, TextFieldObject* field, const Matrix4x4& matrix,
                        const DrawColorTransform& transform, int32_t depth, StencilMode mode, uint8_t blendMode);
    bool ComputeRenderedBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out, bool includeFilters,
                               bool ignoreVisibility);
    bool ComputeObjectBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out)
    {
        return ComputeRenderedBounds(object, matrix, out, true, false);
    }
    // Moves the matrix so the object's bounds start on a whole device pixel.
    Matrix4x4 SnapToPixelGrid(DisplayObject* object, const Matrix4x4& matrix);
    bool PlanLayerRegion(const RenderRect& rect, LayerRegion& out, bool clip) const;
    // fittingType: 0 none, 1 pixel, 2 sub-pixel (thirds of a pixel horizontally).
    Matrix4x4 GridFitTextOrigin(const Matrix4x4& matrix, bool advanced, int32_t fittingType) const;

    // ---- materials and draw submission ----
    // Empty without a vector program.
    std::shared_ptr<Gfx::Material> GetMaterial(int32_t fillKind, uint8_t blendMode, int32_t stencilReference,
                                               StencilMode stencilMode, bool perspective = false);
    // One sub-mesh of a shape mesh with its paint. A bitmap fill with a character id
    // takes its texture from the movie's texture cache when one is given. The AVM1
    // renderer throws for a missing mesh or a sub-mesh past the paints; the AVM2
    // renderer draws nothing then, nor for a mesh without vertices.
    void DrawMeshFill(Gfx::CommandBuffer& commands, const Render::ShapeMesh* mesh, int32_t submesh,
                      const Matrix4x4& matrix, const DrawColorTransform& transform, int32_t stencilReference,
                      StencilMode stencilMode, uint8_t blendMode, SwfTextureCache* bitmaps);
    void DrawSolidRect(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect, uint32_t color,
                       const DrawColorTransform& transform, int32_t stencilReference, StencilMode stencilMode,
                       uint8_t blendMode);
    // Snapped to device pixels (halves down) unless the matrix rotates or skews.
    void DrawSnappedSolidRect(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect,
                              uint32_t color, const DrawColorTransform& transform, int32_t stencilReference,
                              StencilMode stencilMode, uint8_t blendMode);
    // A one-pixel line between device-pixel points.
    void DrawLine(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, Gfx::Vector2 from, Gfx::Vector2 to,
                  uint32_t color, const DrawColorTransform& transform, int32_t stencilReference,
                  StencilMode stencilMode, uint8_t blendMode);
    void DrawRectOutline(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect, uint32_t color,
                         const DrawColorTransform& transform, int32_t stencilReference, StencilMode stencilMode,
                         uint8_t blendMode);
    void DrawStencilQuad(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, int32_t stencilReference,
                         StencilMode stencilMode);
    // The unit quad as the rectangle, with the material and the current property block.
    void DrawQuadRect(Gfx::CommandBuffer& commands, const std::shared_ptr<Gfx::Material>& material, float x, float y,
                      float width, float height);
    // The bars around the movie frame while the stage's scale-mode override
    // shows it whole (showAll) or unscaled (noScale), in the stage's border colour.
    void DrawLetterbox(Gfx::CommandBuffer& commands, const Stage& stage);
    // Length in local units of one device pixel along x (axis 0) or y (axis 1).
    float PixelSizeAlong(const Matrix4x4& matrix, int32_t axis) const;

    // ---- blend modes ----
    // Normal (0, 1) becomes the inherited mode; 2 and above stand.
    uint8_t ResolveBlendMode(uint8_t mode) const noexcept { return mode >= 2 ? mode : inheritedBlendMode_; }
    uint8_t GetOwnBlendMode(const DisplayObject* object) const noexcept;
    void ReportUnsupportedBlend(int32_t mode, std::string_view reason);

    const std::shared_ptr<Gfx::Shader>& GetVectorProgram() const noexcept { return vectorProgram_; }
    const std::shared_ptr<Gfx::Mesh>& GetUnitQuad() const noexcept { return unitQuad_; }
    Gfx::MaterialPropertyBlock& GetPropertyBlock() noexcept { return properties_; }
    void ClearMaterialCache() { materials_.clear(); }

    // ---- filter chain and filter passes (FilterChain.cpp, FilterPasses.cpp) ----
    // The property ids of the three temporaries of one offscreen-layer level.
    struct FilterLayerIds {
        int32_t a = -1;
        int32_t b = -1;
        int32_t c = -1;
    };
    // Finds the filter program and makes the base filter material.
    void InitFilterMaterial();
    FilterLayerIds GetFilterLayerIds(int32_t level);
    // Render target and viewport of the layer, then the unit quad through the pass.
    void DrawFilterPass(Gfx::CommandBuffer& commands, int32_t targetId, const LayerRegion& region, int32_t pass);
    std::shared_ptr<Gfx::Material> GetFilterCompositeMaterial(uint8_t blendMode, int32_t stencil);
    std::shared_ptr<Gfx::Material> GetDestinationBlendMaterial(int32_t kind, int32_t stencil);
    // Overlay 0, HardLight 1, Difference 2, Darken 3, Lighten 4; -1 for modes the blend state serves.
    static int32_t DestinationBlendKindFor(uint8_t blendMode);
    // The source combined with a copy of the current target in the filter program.
    void DrawWithDestinationBlend(Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier& source,
                                  const Gfx::Vector4& texelSize, const Matrix4x4& matrix, int32_t kind,
                                  int32_t stencil);
    // Runs the filters in order from the current image; answers the temporary holding the result.
    int32_t RunFilterList(Gfx::CommandBuffer& commands, int32_t current, const FilterLayerIds& ids,
                          const LayerRegion& region, const DisplayFilterList& filters,
                          std::pair<float, float> filterScale);
    int32_t RunBlurPasses(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                          const LayerRegion& region, float blurX, float blurY, int32_t passes);
    int32_t DrawGlowFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                           const LayerRegion& region, const SwfFilter& filter, float blurX, float blurY,
                           int32_t passes, std::pair<float, float> filterScale);
    int32_t DrawBevelFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                            const LayerRegion& region, const SwfFilter& filter, float blurX, float blurY,
                            int32_t passes, std::pair<float, float> filterScale, bool gradient);
    int32_t DrawGradientGlowFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                                   const LayerRegion& region, const SwfFilter& filter, float blurX, float blurY,
                                   int32_t passes, std::pair<float, float> filterScale);
    int32_t DrawConvolutionFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                                  const LayerRegion& region, const SwfFilter& filter);
    int32_t DrawColorMatrixFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                                  const LayerRegion& region, const SwfFilter& filter);
    // The object's colour transform over a filtered image; transparent pixels stay clear.
    int32_t ApplyColorTransformOverFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                                          const LayerRegion& region, const DrawColorTransform& transform);
    // A Rendering warning once per key until the filter resources are released.
    void ReportOnce(std::string_view key, const std::string& message);
    // Drops composite materials, the filter program and material, ramps, kernels,
    // layer ids and reported keys.
    void ReleaseFilterResources();
    FilterResources& GetFilterResources() noexcept { return filterResources_; }

    // ---- cached bitmaps (BitmapCache.cpp) ----
    // One cached object's pixels; the object stays a collection root while held.
    struct BitmapCacheEntry {
        DisplayObject* object = nullptr;
        std::shared_ptr<Gfx::RenderTexture> texture;
        uint64_t contentKey = 0;
        RenderRect layerRect;
        int32_t pixelWidth = 0;
        int32_t pixelHeight = 0;
        int32_t lastPass = 0;
        BitmapCacheEntry() = default;
        BitmapCacheEntry(const BitmapCacheEntry&) = delete;
        BitmapCacheEntry& operator=(const BitmapCacheEntry&) = delete;
        ~BitmapCacheEntry();
    };
    // Hash of everything that changes the object's pixels in the target; without its
    // own transform the matrix translation and the object's matrix are left out.
    uint64_t ComputeContentKey(DisplayObject* object, const Matrix4x4& matrix, const ColorTransform& transform,
                               bool includeOwnTransform);
    void RemoveBitmapCacheEntry(DisplayObject* object);
    void ClearBitmapCache();
    size_t GetBitmapCacheSize() const noexcept { return bitmapCache_.size(); }

    // ---- filter-result cache (FilterChain.cpp) ----
    // One object's filtered image, kept while the object only moves.
    struct FilterCacheEntry {
        DisplayObject* object = nullptr;
        std::shared_ptr<Gfx::RenderTexture> texture;
        uint64_t contentKey = 0;
        int32_t pixelWidth = 0;
        int32_t pixelHeight = 0;
        int32_t lastPass = 0;
        bool valid = false;
        Matrix4x4 layerToTarget;
        float translationX = 0;
        float translationY = 0;
        FilterCacheEntry() = default;
        FilterCacheEntry(const FilterCacheEntry&) = delete;
        FilterCacheEntry& operator=(const FilterCacheEntry&) = delete;
        ~FilterCacheEntry();
    };
    static constexpr int64_t kFilterCachePixelBudget = 4194304;
    std::shared_ptr<FilterCacheEntry> GetOrCreateFilterCacheEntry(DisplayObject* object, int32_t width,
                                                                  int32_t height);
    void ReleaseFilterCacheEntry(DisplayObject* object);
    void EvictUnusedFilterCacheEntries();
    void ReleaseFilterCache();
    void CompositeCachedFilterResult(Gfx::CommandBuffer& commands, const FilterCacheEntry& entry,
                                     const Matrix4x4& matrix, DisplayObject* object, int32_t stencil);
    size_t GetFilterCacheSize() const noexcept { return filterCache_.size(); }
    int64_t GetFilterCachedPixels() const noexcept { return filterCachedPixels_; }
    int32_t GetPassCounter() const noexcept { return passCounter_; }

private:
    void MixSignature(uint64_t& hash, DisplayObject* object, bool includeOwnTransform);
    std::shared_ptr<Gfx::RenderTexture> CreateCacheTexture(int32_t width, int32_t height);
    void RenderIntoCache(BitmapCacheEntry& entry, const DrawContext& context, const Matrix4x4& matrix,
                         const LayerRegion& region);
    void DrawCachedBitmap(Gfx::CommandBuffer& commands, const BitmapCacheEntry& entry, const LayerRegion& region,
                          uint8_t blend, int32_t stencil);

protected:
    // Offscreen effects need the filter material; made with the filter chain.
    bool HasFilterMaterial() const noexcept { return filterMaterial_ != nullptr; }

    // ---- where the AVM2 renderer differs ----
    // World matrix of an object drawn with its own transform. The AVM2 renderer applies
    // 3D matrices and raises nesting3D while it does (entered3D tells the caller to lower it).
    virtual Matrix4x4 OwnWorldMatrix(const Matrix4x4& parent, DisplayObject* object, bool& entered3D);
    // AVM2: nothing is drawn while the blend-shader preparation captures.
    virtual bool IsCapturingBlendShader() const { return false; }
    // AVM2: the text field a TextLineObject shows is drawn ahead of its children.
    virtual bool DrawTextLineField(const DrawContext& context, uint8_t blendMode) { (void)context, (void)blendMode; return false; }
    // Button mask state falls back to the up state only when it has children (AVM1) or
    // whenever it exists (AVM2).
    virtual bool UpStateNeedsChildren() const { return true; }
    // AVM2: the stage's extra top-level objects, its own matrix and the shader pre-pass.
    virtual void DrawStageUnderlay(Gfx::CommandBuffer& commands, Stage& stage, const Matrix4x4& stageMatrix)
    {
        (void)commands, (void)stage, (void)stageMatrix;
    }
    virtual Matrix4x4 StageContentMatrix(Stage& stage, const Matrix4x4& stageMatrix) { (void)stage; return stageMatrix; }

    IMovieAssets* LookUpAssets(int32_t movieId) const;

    // (x, y) of the raster scale, both 1 while effects are unavailable, each at least 0.0001.
    std::array<float, 2> DeviceScale() const noexcept;
    void SetColorTransform(const DrawColorTransform& transform);

    SwfDiagnostics* diagnostics_;
    bool avm2_;
    std::unordered_map<uint64_t, std::shared_ptr<Gfx::Material>> materials_;
    Gfx::MaterialPropertyBlock properties_;
    std::shared_ptr<Gfx::Shader> vectorProgram_;
    std::shared_ptr<Gfx::Mesh> unitQuad_;
    MovieAssetsLookup movieAssets_;
    HashSet<DisplayObject*> scriptMasks_;
    HashSet<DisplayObject*> scriptMaskVisited_;
    std::deque<std::shared_ptr<TimelineMaskList>> timelineMaskPool_;
    DisplayObject* untransformedObject_ = nullptr;
    int32_t drawCount_ = 0;
    int32_t objectCount_ = 0;
    int32_t morphMisses_ = 0;
    // AVM2: objects with a 3D matrix enclosing the one being drawn.
    int32_t nesting3D_ = 0;
    uint8_t inheritedBlendMode_ = 0;
    DisplayObject* targetRoot_ = nullptr;
    std::array<float, 2> targetPixelScale_{1, 1};
    std::array<float, 2> nineSliceCellScale_{1, 1};
    std::unordered_map<DisplayObject*, std::shared_ptr<BitmapCacheEntry>> bitmapCache_;
    std::unordered_map<DisplayObject*, std::shared_ptr<FilterCacheEntry>> filterCache_;
    int64_t filterCachedPixels_ = 0;
    int32_t passCounter_ = 0;
    bool drawingIntoCache_ = false;
    bool subtreeHasVideo_ = false;
    HashSet<DisplayObject*> signatureVisited_;
    // The blend variant of the body step that offered the object to DrawNineSlice.
    bool nineSliceResetBlend_ = false;
    bool passCachesActive_ = false;
    HashSet<DisplayObject*> surfaceWalk_;
    std::shared_ptr<Gfx::Material> filterMaterial_;
    std::shared_ptr<Gfx::Shader> filterProgram_;
    std::unordered_map<uint64_t, std::shared_ptr<Gfx::Material>> compositeMaterials_;
    std::unordered_map<uint32_t, std::shared_ptr<Gfx::Material>> destinationBlendMaterials_;
    std::unordered_set<std::string> reportedKeys_;
    std::vector<FilterLayerIds> filterLayerIds_;
    FilterResources filterResources_{[this](std::string_view key, const std::string& message) { ReportOnce(key, message); }};
    bool drawingToTarget_ = false;
    bool advancedText_ = true;
    RenderTargetState target_;
    HashSet<DisplayObject*> boundsVisiting_;
    int32_t msaaSamples_ = 1;
};

}  // namespace Rendering

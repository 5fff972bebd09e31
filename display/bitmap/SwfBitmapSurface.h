#pragma once
// The pixel surface behind BitmapData of both script machines and behind bitmap
// display objects.
//
// Content lives in one of four states: a pending uniform fill (no pixel vector yet,
// or one equal to the fill), a decoded image texture that stands for the pixels
// until someone needs them (source-backed), materialised processor pixels, or a GPU
// render target newer than the processor pixels (GPU-resident). Every read of the
// pixel vector goes through EnsurePixels; every write follows the write protocol
// (SyncFromGpu, EnsurePixels, write, MarkPixelsChanged, version + 1).
//
// Storage: rows bottom-up (script pixel (x, y) is word x + (height - 1 - y) * width),
// words of bytes R, G, B, A, straight alpha (see PixelFormat.h).
//
// Threads: a surface has no lock; one thread at a time uses it (the thread that runs
// its movie). The GPU side (SwfBitmapSurfaceGpu.cpp, BitmapSurfaces.cpp) runs on the
// thread that owns the graphics context.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/core/ColorTransform.h"
#include "display/bitmap/IDisposable.h"
#include "display/bitmap/PixelFormat.h"
#include "swf/SwfGeometry.h"

enum class SwfBlendMode : uint8_t;
class DisplayObject;
struct DisplayFilter;

namespace Gfx {
class Texture;
class Texture2D;
class RenderTexture;
}  // namespace Gfx

// Pixel rectangles and points of the pixel operations: script coordinates (y from the
// top), as scripts hand them over, so any value may arrive, negative or huge; every
// operation bounds them against the surfaces itself.
struct SurfaceRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct SurfacePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The optional clip of a surface draw, in destination pixels.
struct SurfaceClip {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The comparison operations of threshold: "==" 0, "!=" 1, "<" 2, "<=" 3, ">" 4, ">=" 5.
struct ThresholdOperation {
    // -1 for any other string.
    static int Parse(std::string_view operation);
};

struct IntMath {
    // OverflowException for INT32_MIN, whose negation does not fit.
    static int32_t Abs(int32_t value);
};

// Building blocks of the processor filters.
struct FilterKernels {
    // Box mean of every byte (straight values, alpha included) over round(blur / 2)
    // pixels each side, limited to 32; horizontal pass first.
    static std::vector<uint32_t> BoxBlur(const std::vector<uint32_t>& words, int32_t width, int32_t height,
                                         float blurX, float blurY);
};

class SwfBitmapSurface : public IDisposable, public std::enable_shared_from_this<SwfBitmapSurface> {
public:
    // The surface's textures and render targets (upload, current, draw, straight);
    // defined in display/bitmap/SurfaceGpuResources.h. Shared with the tracked-surfaces
    // list so the upkeep can release them after the surface has died.
    struct GpuResources;

    static constexpr uint32_t NoVersion = 0xFFFFFFFFu;

    // Always made through std::make_shared. Edges below 1 become 1; see Construct.
    SwfBitmapSurface(int32_t width, int32_t height, bool transparent, uint32_t fillArgb);
    ~SwfBitmapSurface() override;
    SwfBitmapSurface(const SwfBitmapSurface&) = delete;
    SwfBitmapSurface& operator=(const SwfBitmapSurface&) = delete;

    // Releases the GPU side and the source texture and marks the surface
    // disposed. Processor pixels stay until destruction; content only the GPU
    // held is gone.
    void Dispose() override;
    bool IsDisposed() const noexcept { return disposed_; }

    // ---- factories ----
    // Empty result for a null or empty texture.
    static std::shared_ptr<SwfBitmapSurface> FromTexture(const std::shared_ptr<Gfx::Texture2D>& texture, bool transparent);
    static std::shared_ptr<SwfBitmapSurface> FromPixels(int32_t width, int32_t height,
                                                        const std::vector<uint32_t>& stored, bool transparent);
    // 1 x 1, transparent, filled with 0: stands in for a bitmap character of zero size.
    static std::shared_ptr<SwfBitmapSurface> CreateEmptyStandIn();
    std::shared_ptr<SwfBitmapSurface> Clone();

    // ---- script-visible pixels ----
    // 0 outside the surface.
    uint32_t GetPixel32(int x, int y);
    // Nothing happens outside the surface.
    void SetPixel32(int x, int y, uint32_t argb);
    void SetPixel(int x, int y, uint32_t rgb);
    // What GetPixel32 would answer after SetPixel32 of the value on a transparent surface.
    static uint32_t ConvertPixel(uint32_t argb);
    // Replaces the whole content; ignored unless it holds exactly width * height words.
    void SetAllPixels(const std::vector<uint32_t>& stored);

    // ---- copies, merge, threshold and pixel transfers (SurfaceCopies.cpp) ----
    // The rectangle must lie inside both surfaces; it is not clipped here.
    void CopyPixels(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point);
    // copyPixels with mergeAlpha; false when refused (the caller then uses its generic path).
    bool MergeCopyAvm2(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point);
    // Alpha 255 in a rectangle that lies inside the surface.
    void ForceOpaqueAlpha(int32_t x, int32_t y, int32_t w, int32_t h);
    void Merge(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
               int32_t redMultiplier, int32_t greenMultiplier, int32_t blueMultiplier, int32_t alphaMultiplier);
    // The number of pixels that passed; 0 for an unknown operation.
    int32_t Threshold(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                      std::string_view operation, uint32_t threshold, uint32_t color, uint32_t mask, bool copySource);
    // ARGB words, row by row; OverflowException when the count does not fit 32 bits.
    std::vector<uint32_t> GetPixels(SurfaceRect rect);
    // Left unchanged unless the rectangle lies inside and the vector is long enough.
    void ReadPixels(SurfaceRect rect, std::vector<uint32_t>& argb);
    void SetPixels(SurfaceRect rect, const std::vector<uint32_t>& argb);
    // width * height words, top row first, bytes R, G, B, A premultiplied.
    std::vector<uint32_t> GetPremultipliedPixels();
    // Premultiplied ARGB words of a vw x vh image; the rectangle lies within the image.
    void SetPremultipliedPixels(const std::vector<uint32_t>& argb, int32_t vectorWidth, int32_t vectorHeight,
                                SurfaceRect rect, SurfacePoint point);

    // ---- pixel operations (SurfacePixelOps.cpp) ----
    void FillRect(SurfaceRect rect, uint32_t argb);
    void FloodFill(int32_t x, int32_t y, uint32_t argb);
    // OverflowException for a distance of INT32_MIN.
    void Scroll(int32_t dx, int32_t dy);
    void ColorTransformRect(SurfaceRect rect, float redMultiplier, float greenMultiplier, float blueMultiplier,
                            float alphaMultiplier, float redOffset, float greenOffset, float blueOffset,
                            float alphaOffset);
    void ApplyBlur(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point, float blurX,
                   float blurY, int32_t quality);
    // premultipliedForm: compare premultiplied values, else the script-visible rounded ones.
    bool GetColorBoundsRect(bool premultipliedForm, uint32_t mask, uint32_t color, bool findColor,
                            SurfaceRect& bounds);
    // alpha may be null.
    void CopyPixelsMasked(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                          const std::shared_ptr<SwfBitmapSurface>& alpha, SurfacePoint alphaPoint, bool mergeAlpha);
    // The callback gets (row, left, right, pointer to the stored pixel at (left, row))
    // and may write pixels left..right - 1 of that row.
    void ForEachRow(SurfaceRect rect, const std::function<void(int32_t, int32_t, int32_t, uint32_t*)>& callback);

    // ---- noise (SurfaceNoise.cpp) ----
    // DivideByZeroException when low = high + 1 and a value is drawn.
    void Noise(int32_t seed, uint8_t low, uint8_t high, int32_t channelOptions, bool grayscale);
    void PerlinNoise(double baseX, double baseY, int32_t octaves, int64_t seed, bool stitch, bool fractal,
                     int32_t channelOptions, bool grayscale, const std::vector<std::pair<float, float>>& offsets);
    // Empties the cache of the last perlin noise result.
    static void ClearPerlinNoiseCache();

    // ---- processor filters (SurfaceFilters.cpp) ----
    void ApplyColorMatrix(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                          const std::vector<float>& matrix);
    // IndexOutOfRangeException when the matrix is shorter than matrixX * matrixY and a tap reaches past it.
    void ApplyConvolution(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                          const std::vector<float>& matrix, int32_t matrixX, int32_t matrixY, float divisor, float bias,
                          bool preserveAlpha, bool clamp);
    // Colours are stored-order words (bytes R, G, B, A).
    void ApplyDropShadow(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                         uint32_t color, float blurX, float blurY, float distance, float angle, float strength,
                         bool inner, bool knockout, bool hideObject);
    void ApplyGlow(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                   uint32_t color, float blurX, float blurY, float strength, bool inner, bool knockout);
    void ApplyBevel(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect, SurfacePoint point,
                    uint32_t highlightColor, uint32_t shadowColor, float blurX, float blurY, float distance,
                    float angle, float strength, bool knockout);
    // The script machine's draw hook: renders a display object with its filters into a
    // surface through the display renderer.
    using DrawHook = std::function<void(DisplayObject*, const std::shared_ptr<SwfBitmapSurface>&, const SwfMatrix&,
                                        const ColorTransform&)>;
    // Any other display filter: a scratch bitmap object carrying the filter is rendered
    // by the hook, and the result copied in.
    void ApplyFilterThroughRenderer(const std::shared_ptr<SwfBitmapSurface>& source, SurfaceRect rect,
                                    SurfacePoint point, const std::shared_ptr<DisplayFilter>& filter,
                                    const DrawHook& drawHook);
    // Stored words of the rectangle, top row first; 0 outside the surface.
    std::vector<uint32_t> ReadRegion(int32_t x, int32_t y, int32_t w, int32_t h);
    void CompositeOver(SurfacePoint point, int32_t w, int32_t h, const std::vector<uint32_t>& words);

    // ---- drawing (SurfaceDraw.cpp) ----
    void DrawSurfaceAvm2(const std::shared_ptr<SwfBitmapSurface>& source, const SwfMatrix& matrix,
                         const ColorTransform& colorTransform, SwfBlendMode blendMode,
                         const std::optional<SurfaceClip>& clip, bool smoothing);
    void ApplyAlphaMask(const std::shared_ptr<SwfBitmapSurface>& mask, bool erase);
    // Premultiplied value of a channel: (a * c + 127) / 255, c itself at a = 255.
    static uint8_t Premultiplied(uint32_t c, uint32_t a) { return PremultiplyTable[(a & 0xFF) * 256 + (c & 0xFF)]; }
    static uint8_t StoredStraight(int32_t p, int32_t a);
    static uint8_t BlendChannel(uint8_t s, uint8_t d, uint8_t as, uint8_t ad, uint8_t ao, uint8_t mode);
    // Stored word sampled bilinearly at source position (u, v); pixels bottom-up.
    static uint32_t SampleBilinear(const uint32_t* pixels, int32_t w, int32_t h, double u, double v);
    // Draws since start; the benchmark report prints it as "draws".
    static uint64_t DrawCount();
    static void ResetDrawCount();

    // ---- building blocks of the writing operations ----
    // The pixel vector, materialised (exactly width * height words). Sets touched.
    std::vector<uint32_t>& EnsurePixels();
    // The stored word at a word index, read from the source texture's bytes when it
    // still stands for the content. 0 for an index outside the surface.
    uint32_t ReadStoredPixel(int64_t index);
    // Write protocol step 4: the processor pixels are now the content.
    void MarkPixelsChanged();
    // The processor copy was written: it supersedes the GPU copy, and users see a new version.
    void NoteProcessorWrite() {
        gpuResident = false;
        MarkPixelsChanged();
        ++version;
    }
    void IncrementVersion() { ++version; }
    // The texture stands for the content from now on (pixels held so far are freed).
    void AttachSourceTexture(std::shared_ptr<Gfx::Texture2D> texture);

    // ---- state ----
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    int64_t PixelCount() const { return int64_t(width) * height; }
    bool IsTransparent() const { return transparent; }
    uint32_t Version() const { return version; }
    bool IsOversized() const { return oversized; }
    bool HasPixels() const { return !pixels.empty(); }
    bool IsTouched() const { return touched; }
    bool IsDemoted() const { return demoted; }
    bool IsReadAfterDemotion() const { return readAfterDemotion; }
    const std::shared_ptr<Gfx::Texture2D>& SourceTexture() const { return sourceTexture; }
    bool IsTracked() const { return tracked; }
    bool IsUploadStale() const { return uploadStale; }
    bool IsGpuResident() const { return gpuResident; }
    bool IsGpuContentPremultiplied() const { return gpuContentPremultiplied; }
    bool IsAlphaKnownOpaque() const { return alphaKnownOpaque; }
    void SetAlphaKnownOpaque(bool value) { alphaKnownOpaque = value; }
    bool HasPendingFill() const { return pendingFill; }
    // Stored word (bytes R, G, B, A).
    uint32_t FillColor() const { return fillColor; }
    int64_t ProcessorBytesAccounted() const { return processorBytesAccounted; }
    const std::shared_ptr<GpuResources>& Gpu() const { return gpu; }

    // ---- GPU side ----
    // Defined in display/bitmap/SwfBitmapSurfaceGpu.cpp and BitmapSurfaces.cpp. All of it
    // runs on the thread that owns the graphics context.

    // Read-back before processor access: ends GPU residency, leaving the content in the
    // processor pixels. Nothing unless GPU-resident with a current target.
    void SyncFromGpu();
    // Releases the upload texture and returns the render targets to the pool; clears
    // GPU-resident and GPU-content-premultiplied. Called by Dispose.
    void ReleaseGpuSide();
    // The live surface a snapshot texture was made from, or empty.
    static std::shared_ptr<SwfBitmapSurface> FindSnapshotSurface(const Gfx::Texture2D* texture);

    // The texture to sample the surface from, straight alpha.
    std::shared_ptr<Gfx::Texture> GetSourceTexture();
    // As GetSourceTexture, but premultiplied GPU content is handed out unconverted and
    // premultiplied says so.
    std::shared_ptr<Gfx::Texture> GetDrawSourceTexture(bool& premultiplied);
    // The texture holding the processor pixels, uploaded when stale; the source texture
    // while the surface is still backed by it.
    std::shared_ptr<Gfx::Texture2D> GetUploadTexture();
    // The target to draw into; the draw then may call NoteGpuDrawRect and must call
    // EndGpuDraw. Into scratch: the draw target, holding a copy of the content, so the
    // draw may sample the current target; EndGpuDraw swaps them. Null when the content
    // cannot live on the GPU (oversized surface, target not created): the caller then
    // draws on the processor.
    std::shared_ptr<Gfx::RenderTexture> BeginGpuDraw(bool intoScratch, bool premultipliedWanted);
    std::shared_ptr<Gfx::RenderTexture> BeginGpuDrawPremultiplied(bool intoScratch);
    // Records the pixel rectangle (script coordinates) the draw in progress changes;
    // several calls are united.
    void NoteGpuDrawRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void EndGpuDraw();
    // Stored fill colour when the content is a pending fill and not GPU-resident.
    bool TryGetUniformColor(uint32_t& storedFill) const;
    // While GPU draws started from a uniform fill: the background fill (stored word)
    // and the rectangle they changed (w or h below 1: nothing yet). False otherwise.
    bool TryGetChangedRegion(uint32_t& background, int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
    // Single pixel of GPU content (stored word, straight); false when the caller must
    // read back the whole surface instead (at most 4 per content version).
    bool ReadPixelFromGpu(int x, int y, uint32_t& stored);
    // Pointer to the rectangle's bottom stored row in a per-thread buffer, or null. The
    // pointer stays valid until this thread's next region read.
    const uint32_t* ReadRegionFromGpu(int x, int y, int w, int h, int& stride);
    // A new texture holding the current pixels (reduced when oversized).
    std::shared_ptr<Gfx::Texture2D> MakeTextureSnapshot();
    // The rectangle (script coordinates) must lie inside the surface, and target hold
    // w x h pixels; otherwise nothing happens.
    void UploadRegionToTexture(int x, int y, int w, int h, Gfx::Texture2D& target, bool premultiply);
    void WriteRegionFromTexture(int x, int y, int w, int h, const Gfx::Texture2D& source, bool unpremultiply);
    // Every f-th pixel of every f-th row from the top-left, f = BitmapLimits::DownscaleFactor.
    const std::vector<uint32_t>& DownsampledPixels();
    void EnsureUploadTexture();
    std::shared_ptr<Gfx::RenderTexture> AcquireRenderTexture(std::string_view suffix, int depthBits);
    void EnsureCurrentTarget();
    void EnsureDrawTarget();
    bool TryGpuClear(Gfx::RenderTexture& target, bool premultipliedWanted);
    // Enters the surface in the tracked-surfaces list once.
    void Track();
    void UpkeepOne(int64_t now);

    bool IsStraightCopyValid() const { return straightCopyValid; }
    int64_t LastGpuUse() const { return lastGpuUse; }
    int64_t LastProcessorAccess() const { return lastProcessorAccess; }

    // ---- end GPU side ----

private:
    bool disposed_ = false;
    friend class SourceTextureList;
    friend class BitmapSurfaces;
    friend class BitmapTextures;
    friend class RenderTexturePool;
    friend class TextureRegistry;
    friend class TextureSurfaceRegistry;

    // Drops the source texture and its cached bytes.
    void DetachSourceTexture();
    // Accounts the pixel vector's capacity in the processor bytes statistic.
    void AccountProcessorBytes();
    // Reads from the source texture's processor bytes; false when they cannot answer.
    bool ReadSourceTexel(int64_t index, uint32_t& stored);
    // Copies words into the materialised pixels (the shorter count), forcing alpha on
    // an opaque surface, then write protocol steps 4 and 5.
    void CopyInAndMark(const uint32_t* words, size_t count);

    // Fields in the documented order (the weak self-reference lives in the base).
    int32_t width = 1;
    int32_t height = 1;
    bool transparent = true;
    uint32_t version = 1;
    bool oversized = false;
    std::vector<uint32_t> pixels;
    bool touched = true;
    bool demoted = false;
    bool readAfterDemotion = false;
    int64_t lastProcessorAccess = 0;
    std::shared_ptr<Gfx::Texture2D> sourceTexture;
    const uint8_t* sourceBytes = nullptr;
    size_t sourceByteLength = 0;
    // GPU fields (owned by the GPU side).
    bool uploadTextureReleasedOnce = false;
    int64_t lastGpuUse = 0;
    int64_t lastStraightConversion = 0;
    bool gpuContentPremultiplied = false;
    bool straightCopyValid = false;
    std::shared_ptr<GpuResources> gpu;
    bool tracked = false;
    bool uploadStale = true;
    bool gpuResident = false;
    bool alphaKnownOpaque = false;
    bool pendingFill = true;
    uint32_t fillColor = 0;
    bool drawIntoScratch = false;
    int64_t processorBytesAccounted = 0;
    // Changed-region tracking of GPU draws that started with a clear.
    bool changedRegionActive = false;
    uint32_t changedRegionBackground = 0;
    int32_t changedX = 0;
    int32_t changedY = 0;
    int32_t changedW = 0;
    int32_t changedH = 0;
    bool pendingRectRecorded = false;
    int32_t pendingX = 0;
    int32_t pendingY = 0;
    int32_t pendingW = 0;
    int32_t pendingH = 0;
    // Read-back limits per content version.
    uint32_t pixelReadVersion = NoVersion;
    int32_t pixelReadsAtVersion = 0;
    uint32_t regionReadVersion = NoVersion;
    int32_t regionReadsAtVersion = 0;
    uint64_t regionCacheReadId = 0;
    uint32_t regionCacheVersion = NoVersion;
    int32_t regionCacheX = 0;
    int32_t regionCacheY = 0;
    int32_t regionCacheW = 0;
    int32_t regionCacheH = 0;
    std::vector<uint32_t> reducedPixels;
};

// Surfaces whose content is still a source texture. The texture cache calls
// MaterialiseSurfacesOf before it releases a texture, so no surface loses content
// with it. Process-wide; guarded by its own mutex.
class SourceTextureList {
public:
    static void Add(std::weak_ptr<SwfBitmapSurface> surface);
    // Every live surface backed by the texture materialises its pixels and leaves the
    // list; dead entries and entries without a source texture leave too.
    static void MaterialiseSurfacesOf(const Gfx::Texture2D* texture);
    static size_t Count();
};

#pragma once
// The texture cache of one movie: its bitmap characters (the DefineBits family) become
// textures once per character id; bitmap surfaces that scripts fill get character ids
// of their own (65534 downwards) so a bitmap fill can name them; gradient fills get
// shared 256-texel ramp textures.
//
// Main thread only (it owns the graphics context); the process-wide counters are
// atomic. Nothing throws out of the public operations: a missing character, a failed
// decode, a disposed or absent surface or an exhausted id range give null or 0, and
// decoding problems go to the diagnostics as Rendering warnings.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/core/Dictionary.h"
#include "display/bitmap/IDisposable.h"
#include "gfx/GfxTypes.h"
#include "render/bitmaps/BitmapDecoding.h"
#include "swf/SwfByteBlock.h"
#include "swf/media/SwfBitmapCharacter.h"

namespace Gfx {
class Texture;
class Texture2D;
}  // namespace Gfx
class SwfBitmapSurface;
class SwfDiagnostics;
class SwfMovie;
struct SwfGradient;

namespace Rendering {

// The kinds the cache dispatches on are the reader's format codes:
// 0 JpegWithTables, 1 Jpeg, 2 JpegWithAlpha, 3 Png, 4 Gif, 5 Lossless.
using SwfBitmapKind = SwfBitmapFormat;

// Process-wide counters read by the performance report and the memory log.
struct TextureCacheStats {
    // Every MakeBitmapTexture call, also those that made nothing.
    inline static std::atomic<int64_t> texturesMade{0};
    // Each time pixels decoded ahead were taken for a texture.
    inline static std::atomic<int64_t> decodedAheadUsed{0};
    // width x height of every texture MakeBitmapTexture produced.
    inline static std::atomic<int64_t> pixelsMade{0};
    // Bytes of decoded-ahead pixel buffers currently held.
    inline static std::atomic<int64_t> predecodedBytes{0};
};

class SwfTextureCache : public IDisposable {
public:
    // Resolves ids the movie lacks (imports from another loaded movie): readable asks
    // for a texture whose processor copy is present.
    using FallbackProvider = std::function<std::shared_ptr<Gfx::Texture2D>(uint16_t id, bool readable)>;

    // Surfaces get ids from here downwards.
    static constexpr uint16_t FirstSurfaceId = 65534;
    // Ramp trimming starts when a new ramp is needed and this many are held...
    static constexpr size_t RampTrimThreshold = 1024;
    // ...and drops those not used within this many ramp requests.
    static constexpr uint64_t RampTrimAge = 512;
    static constexpr int32_t RampWidth = 256;

    // Any of the three may be empty: no movie finds no character, no diagnostics
    // reports nothing, no fallback leaves unknown ids failed.
    SwfTextureCache(std::shared_ptr<SwfMovie> movie, std::shared_ptr<SwfDiagnostics> diagnostics,
                    FallbackProvider fallback = {});
    ~SwfTextureCache() override;
    SwfTextureCache(const SwfTextureCache&) = delete;
    SwfTextureCache& operator=(const SwfTextureCache&) = delete;

    // Frees what the cache holds; every id becomes unseen again. Surfaces of
    // oversized bitmaps, the ramp clock and the next surface id stay.
    void Dispose() override;

    // The texture of a character id, made and cached on first use. A registered
    // surface answers its own texture; a fallback texture is handed out uncached.
    std::shared_ptr<Gfx::Texture2D> GetTexture(uint16_t id);
    // A texture whose processor copy is present. When the cached one dropped its copy,
    // a fresh uncached texture of the same name is decoded on every call.
    std::shared_ptr<Gfx::Texture2D> GetReadableTexture(uint16_t id);
    // The texture to sample for a bitmap fill: a registered surface answers its
    // straight-alpha texture (which may be a render target), anything else GetTexture.
    std::shared_ptr<Gfx::Texture> GetFillTexture(uint16_t id);
    // The 256 x 1 ramp of a gradient, shared by gradients with the same interpolation
    // mode and records; a null gradient gives the built-in white texture.
    std::shared_ptr<Gfx::Texture2D> GetGradientRamp(const std::shared_ptr<SwfGradient>& gradient);

    // True when the id has a made texture, a registered surface or has failed.
    bool IsResolved(uint16_t id) const;

    // The surface's id (the same one when registered again); 0 for a null surface or
    // when no free id is left.
    uint16_t RegisterSurface(const std::shared_ptr<SwfBitmapSurface>& surface);
    // Whether the surface's id was registered and is now removed.
    bool UnregisterSurface(const std::shared_ptr<SwfBitmapSurface>& surface);
    bool IsSurfaceDisposed(uint16_t id) const;
    // The surface's change counter; -1 when the id has no surface.
    int32_t GetSurfaceVersion(uint16_t id) const;
    // True only when the id is registered to that very surface.
    bool HasSurface(uint16_t id, const SwfBitmapSurface* surface) const;

    // Decoding ahead: plans the queue (once per cache) and runs the idle step with a
    // deadline in nanoseconds of the monotonic clock (SwfLoadTiming::NowNanoseconds).
    void StartPredecode();
    void RunBetweenFrames(int64_t deadlineNanoseconds);

    // ---- shared with the decoding steps and decoding ahead ----

    // One decode of a character, counted in TextureCacheStats and timed in the load
    // line; exceptions of the decoders pass through.
    std::shared_ptr<Gfx::Texture2D> MakeBitmapTexture(SwfBitmapCharacter& character);
    // Dispatch on the character's kind; null for a kind outside the table.
    std::shared_ptr<Gfx::Texture2D> DecodeBitmapTexture(SwfBitmapCharacter& character);
    // Straight-alpha bottom-up pixels (width x height of them) to a texture: without a
    // processor copy (LA8 when every pixel is grey) while a texture is made for the
    // cache, else an RGBA8 texture that keeps its copy.
    std::shared_ptr<Gfx::Texture2D> TextureFromPixels(int32_t width, int32_t height,
                                                      const std::vector<Color32>& pixels);

    // Pixels decoded ahead for the character, taken out of the queue; nothing when
    // none were queued or the decode failed (the caller then decodes itself).
    std::optional<std::vector<Color32>> TakePredecoded(SwfBitmapCharacter& character, int32_t* width = nullptr,
                                                       int32_t* height = nullptr);
    std::shared_ptr<Gfx::Texture2D> TakePredecodedTexture(SwfBitmapCharacter& character);

    // One queued bitmap of decoding ahead.
    struct PredecodeEntry {
        enum : int32_t { Queued = 0, Claimed = 1, Done = 2 };

        std::shared_ptr<SwfBitmapCharacter> character;
        SwfByteBlock tables;  // the movie's JPEGTables for JpegWithTables, else null
        std::atomic<int32_t> state{Queued};
        std::optional<std::vector<Color32>> pixels;
        int32_t width = 0;
        int32_t height = 0;
        int64_t plannedPixels = 0;
        std::mutex lock;
        std::condition_variable condition;
        int64_t heldBytes = 0;  // counted in TextureCacheStats::predecodedBytes

        ~PredecodeEntry();
        // Decodes without reporting; a failure leaves no pixels. Ends in state Done.
        void Decode();
    };

    // ---- read by the renderers' statistics and by tests ----
    size_t TextureCount() const { return static_cast<size_t>(textures_.Count()); }
    size_t SurfaceCount() const { return static_cast<size_t>(surfaces_.Count()); }
    size_t RampCount() const { return ramps_.size(); }
    uint64_t RampClock() const { return rampClock_; }
    uint16_t NextSurfaceId() const { return nextSurfaceId_; }
    bool HasFailed(uint16_t id) const { return failed_.count(id) != 0; }
    size_t PendingPredecodeCount() const { return static_cast<size_t>(pending_.Count()); }
    // Surfaces that hold bitmaps larger than a texture may be, by character id.
    const std::unordered_map<uint16_t, std::shared_ptr<SwfBitmapSurface>>& Oversized() const {
        return decoder_.Oversized();
    }

private:
    struct RampEntry {
        std::shared_ptr<Gfx::Texture2D> texture;
        uint64_t lastUse = 0;
    };
    // 64-bit FNV-1a over the key bytes.
    struct RampKeyHash {
        size_t operator()(const std::string& key) const noexcept;
    };
    struct SurfaceHash {
        size_t operator()(const std::shared_ptr<SwfBitmapSurface>& surface) const noexcept {
            return std::hash<const void*>()(surface.get());
        }
    };

    std::shared_ptr<SwfBitmapCharacter> FindBitmapCharacter(uint16_t id) const;
    std::shared_ptr<SwfBitmapSurface> FindSurface(uint16_t id) const;
    void Warn(const std::string& message) const;
    void DecodeBetweenFrames(int64_t deadlineNanoseconds);
    void MakeTexturesBetweenFrames(int64_t deadlineNanoseconds);

    std::shared_ptr<SwfMovie> movie_;
    std::shared_ptr<SwfDiagnostics> diagnostics_;
    FallbackProvider fallback_;
    Dictionary<uint16_t, std::shared_ptr<Gfx::Texture2D>> textures_;
    Dictionary<uint16_t, std::shared_ptr<SwfBitmapSurface>> surfaces_;
    std::unordered_map<std::shared_ptr<SwfBitmapSurface>, uint16_t, SurfaceHash> surfaceIds_;
    std::unordered_map<std::string, RampEntry, RampKeyHash> ramps_;
    uint64_t rampClock_ = 0;
    std::unordered_set<uint16_t> failed_;

    Dictionary<uint16_t, std::shared_ptr<PredecodeEntry>> pending_;
    std::vector<std::shared_ptr<PredecodeEntry>> decodeList_;
    size_t decodeCursor_ = 0;
    std::vector<std::shared_ptr<PredecodeEntry>> textureList_;
    size_t textureCursor_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;

    bool betweenFrames_ = false;
    bool makingForCache_ = false;
    uint16_t nextSurfaceId_ = FirstSurfaceId;
    // Decoding steps with their report sink and the oversized-bitmap surfaces.
    SwfBitmapTextureDecoder decoder_;
};

}  // namespace Rendering

#include "render/textures/SwfTextureCache.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>

#include "base/core/DescribeException.h"
#include "base/core/PerfZone.h"
#include "base/threading/Threading.h"
#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/codecs/GifDecoder.h"
#include "gfx/Texture.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "swf/SwfMovie.h"
#include "swf/shape/SwfGradient.h"

namespace Rendering {

namespace {

// Decoding ahead: what is queued and what the idle step may start.
constexpr int64_t kSmallestQueuedPixels = 16384;
constexpr int64_t kSmallestQueuedLosslessOnWorker = 262144;
constexpr int64_t kQueueBudgetMainThread = 8388608;
constexpr int64_t kQueueBudgetWorker = 16777216;
// A decode or upload expected to take longer than about one frame is left to first use.
constexpr int64_t kLongestDecodeBetweenFrames = 16666666;
constexpr int64_t kLongestTextureBetweenFrames = 13333333;
// Less time than this before the deadline starts no further step.
constexpr int64_t kLeastTimeForStep = 100000;

// Learned costs, main thread only: nanoseconds per 1024 decode cost units, and per
// 1000 uploaded pixels (0 until the first texture step).
int64_t gDecodeEstimate = 1024;
int64_t gTextureEstimate = 0;

int64_t DecodeCostUnits(const SwfBitmapCharacter& character, int64_t pixels) {
    const double factor = character.format == SwfBitmapKind::Lossless ? 10.0 : 30.0;
    const int64_t units = static_cast<int64_t>(static_cast<double>(pixels) * factor);
    return std::max<int64_t>(units, 1);
}

int64_t EstimatedDecodeNanoseconds(int64_t units) {
    return std::max<int64_t>(units * gDecodeEstimate / 1024, 1);
}

int64_t EstimatedTextureNanoseconds(int64_t pixels) {
    return std::max<int64_t>(pixels * gTextureEstimate / 1000, 1);
}

// Rises halfway toward a slower sample, falls a quarter of the way toward a faster one.
void Learn(int64_t& estimate, int64_t sample) {
    if (sample > estimate) {
        estimate = (estimate + sample) / 2;
    } else {
        estimate = (sample + 3 * estimate) / 4;
    }
}

double Milliseconds(int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

std::optional<std::vector<Color32>> DecodeEntryPixels(const SwfBitmapCharacter& character, const SwfByteBlock& tables,
                                                      int32_t& width, int32_t& height) {
    if (character.format == SwfBitmapKind::Lossless) {
        width = character.width;
        height = character.height;
        return DecodeLosslessPixels(character);
    }
    std::optional<DecodedBitmap> decoded = DecodeImagePixels(character, tables);
    if (!decoded) return std::nullopt;
    width = decoded->width;
    height = decoded->height;
    return std::move(decoded->pixels);
}

}  // namespace

// ---- construction and disposal ----

SwfTextureCache::SwfTextureCache(std::shared_ptr<SwfMovie> movie, std::shared_ptr<SwfDiagnostics> diagnostics,
                                 FallbackProvider fallback)
    : movie_(std::move(movie)),
      diagnostics_(std::move(diagnostics)),
      fallback_(std::move(fallback)),
      cancel_(std::make_shared<std::atomic<bool>>(false)),
      decoder_([this](const std::string& message) { Warn(message); }) {}

// A running worker holds its own entries and flag; the destructor does not stop it.
SwfTextureCache::~SwfTextureCache() = default;

void SwfTextureCache::Dispose() {
    cancel_->store(true);
    pending_.Clear();
    decodeList_.clear();
    decodeList_.shrink_to_fit();
    decodeCursor_ = 0;
    textureList_.clear();
    textureList_.shrink_to_fit();
    textureCursor_ = 0;
    // Surfaces still backed by a cached texture copy their pixels before it goes.
    for (auto& [id, texture] : textures_) SourceTextureList::MaterialiseSurfacesOf(texture.get());
    textures_.Clear();
    surfaces_.Clear();
    surfaceIds_.clear();
    ramps_.clear();
    failed_.clear();
}

void SwfTextureCache::Warn(const std::string& message) const {
    if (diagnostics_) diagnostics_->ReportWarning(SwfDiagnostics::Category::Rendering, message);
}

std::shared_ptr<SwfBitmapCharacter> SwfTextureCache::FindBitmapCharacter(uint16_t id) const {
    if (!movie_) return nullptr;
    return std::dynamic_pointer_cast<SwfBitmapCharacter>(movie_->GetCharacter(id));
}

std::shared_ptr<SwfBitmapSurface> SwfTextureCache::FindSurface(uint16_t id) const {
    std::shared_ptr<SwfBitmapSurface> surface;
    surfaces_.TryGetValue(id, surface);
    return surface;
}

// ---- lookups ----

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::GetTexture(uint16_t id) {
    if (std::shared_ptr<SwfBitmapSurface> surface = FindSurface(id)) return surface->GetUploadTexture();
    if (const auto* cached = textures_.FindValue(id)) return *cached;
    if (failed_.count(id) != 0) return nullptr;

    if (std::shared_ptr<SwfBitmapCharacter> character = FindBitmapCharacter(id)) {
        std::shared_ptr<Gfx::Texture2D> texture;
        makingForCache_ = true;
        try {
            texture = MakeBitmapTexture(*character);
        } catch (const std::exception& error) {
            Warn("Bitmap " + std::to_string(id) + " failed to decode: " + DescribeException(error) + ": " +
                 error.what());
            texture = nullptr;
        }
        makingForCache_ = false;
        if (!texture) {
            failed_.insert(id);
            return nullptr;
        }
        texture->SetName("SwfBitmap" + std::to_string(id));
        if (texture->IsReadable() && decoder_.Oversized().count(id) == 0) texture->Apply(false, true);
        textures_.Set(id, texture);
        return texture;
    }

    if (fallback_) {
        if (std::shared_ptr<Gfx::Texture2D> texture = fallback_(id, false)) return texture;
    }
    failed_.insert(id);
    return nullptr;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::GetReadableTexture(uint16_t id) {
    std::shared_ptr<Gfx::Texture2D> texture = GetTexture(id);
    if (!texture || texture->IsReadable() || surfaces_.ContainsKey(id)) return texture;

    if (std::shared_ptr<SwfBitmapCharacter> character = FindBitmapCharacter(id)) {
        try {
            if (std::shared_ptr<Gfx::Texture2D> fresh = MakeBitmapTexture(*character)) {
                fresh->SetName(texture->GetName());
                return fresh;
            }
        } catch (const std::exception&) {
            // The cached texture still draws; a script reading pixels gets what it has.
        }
        return texture;
    }
    if (fallback_) {
        if (std::shared_ptr<Gfx::Texture2D> fromFallback = fallback_(id, true)) return fromFallback;
    }
    return texture;
}

std::shared_ptr<Gfx::Texture> SwfTextureCache::GetFillTexture(uint16_t id) {
    if (std::shared_ptr<SwfBitmapSurface> surface = FindSurface(id)) return surface->GetSourceTexture();
    return GetTexture(id);
}

bool SwfTextureCache::IsResolved(uint16_t id) const {
    return textures_.ContainsKey(id) || surfaces_.ContainsKey(id) || failed_.count(id) != 0;
}

// ---- making textures ----

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::MakeBitmapTexture(SwfBitmapCharacter& character) {
    PerfZone zone(PerfZoneKind::BitmapDecode);
    const bool timing = SwfLoadTiming::IsLoadTimingEnabled();
    const int64_t start = timing ? SwfLoadTiming::NowNanoseconds() : 0;
    const int64_t aheadBefore = TextureCacheStats::decodedAheadUsed.load();

    std::shared_ptr<Gfx::Texture2D> texture = DecodeBitmapTexture(character);

    TextureCacheStats::texturesMade.fetch_add(1);
    if (texture) {
        TextureCacheStats::pixelsMade.fetch_add(int64_t(texture->GetWidth()) * texture->GetHeight());
    }
    if (timing) {
        const bool ahead = TextureCacheStats::decodedAheadUsed.load() != aheadBefore;
        LogInfo("[Vorbelin load] bitmap %d (%dx%d, format %d) made %s: %.1f ms%s", int(character.id),
                texture ? int(texture->GetWidth()) : 0, texture ? int(texture->GetHeight()) : 0, int(character.format),
                betweenFrames_ ? "between frames" : "on first use",
                Milliseconds(SwfLoadTiming::NowNanoseconds() - start), ahead ? " (decoded ahead)" : "");
    }
    return texture;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::DecodeBitmapTexture(SwfBitmapCharacter& character) {
    const std::vector<uint8_t> noData;
    const std::vector<uint8_t>& image = character.data ? *character.data : noData;
    switch (character.format) {
        case SwfBitmapKind::JpegWithTables: {
            if (std::shared_ptr<Gfx::Texture2D> ahead = TakePredecodedTexture(character)) return ahead;
            const std::vector<uint8_t>* tables = movie_ && movie_->jpegTables ? movie_->jpegTables.get() : nullptr;
            return decoder_.DecodeJpegOrPng(character, MergeJpegTables(tables, image));
        }
        case SwfBitmapKind::Jpeg:
        case SwfBitmapKind::Png: {
            if (std::shared_ptr<Gfx::Texture2D> ahead = TakePredecodedTexture(character)) return ahead;
            return decoder_.DecodeJpegOrPng(character, image);
        }
        case SwfBitmapKind::JpegWithAlpha: {
            if (std::shared_ptr<Gfx::Texture2D> ahead = TakePredecodedTexture(character)) return ahead;
            return decoder_.DecodeJpegWithAlpha(character);
        }
        case SwfBitmapKind::Gif: {
            std::shared_ptr<Gfx::Texture2D> texture = GifDecoder::DecodeFirstImage(image);
            if (!texture) {
                Warn("Bitmap " + std::to_string(character.id) + " is not decodable as GIF.");
                return nullptr;
            }
            character.width = texture->GetWidth();
            character.height = texture->GetHeight();
            return texture;
        }
        case SwfBitmapKind::Lossless: {
            const int32_t width = character.width;
            const int32_t height = character.height;
            if (width < 1 || height < 1 || int64_t(width) * height > MaxLosslessPixels) return nullptr;
            std::optional<std::vector<Color32>> pixels = TakePredecoded(character);
            if (!pixels) pixels = DecodeLosslessPixels(character, [this](const std::string& m) { Warn(m); });
            if (!pixels) return nullptr;
            const int limit = BitmapLimits::MaxTextureSize();
            if (width > limit || height > limit) return decoder_.HoldOversized(character, width, height, *pixels);
            return TextureFromPixels(width, height, *pixels);
        }
        default:
            return nullptr;
    }
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::TextureFromPixels(int32_t width, int32_t height,
                                                                   const std::vector<Color32>& pixels) {
    if (width < 1 || height < 1) return nullptr;
    const size_t count = size_t(width) * size_t(height);
    // Short buffers would leave the GPU side unfilled (the uploads ignore them).
    if (pixels.size() < count) return nullptr;
    if (makingForCache_) {
        const bool grey = Gfx::IsGreyscaleRgba32(pixels.data(), count);
        std::shared_ptr<Gfx::Texture2D> texture = Gfx::Texture2D::CreateWithoutCpuCopy(
            width, height, grey ? Gfx::TextureFormat::LA8 : Gfx::TextureFormat::RGBA8, false, true);
        texture->SetWrapMode(Gfx::WrapMode::Clamp);
        texture->SetFilterMode(Gfx::FilterMode::Bilinear);
        if (grey) {
            texture->UploadLuminanceAlpha(pixels.data(), count);
        } else {
            texture->UploadRgba32(pixels.data(), count);
        }
        return texture;
    }
    std::shared_ptr<Gfx::Texture2D> texture = NewBitmapTexture(width, height);
    texture->SetPixels32(pixels);
    texture->Apply(false, false);
    return texture;
}

// ---- gradient ramps ----

size_t SwfTextureCache::RampKeyHash::operator()(const std::string& key) const noexcept {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : key) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::GetGradientRamp(const std::shared_ptr<SwfGradient>& gradient) {
    if (!gradient) return Gfx::Texture2D::WhiteTexture();

    // Spread mode and focal point apply where the ramp is sampled, so they stay out.
    std::string key;
    key.reserve(1 + gradient->records.size() * 5);
    key.push_back(static_cast<char>(gradient->interpolationMode));
    for (const SwfGradientRecord& record : gradient->records) {
        key.push_back(static_cast<char>(record.ratio));
        for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<char>((record.color >> shift) & 0xFF));
    }

    if (auto found = ramps_.find(key); found != ramps_.end()) {
        found->second.lastUse = ++rampClock_;
        return found->second.texture;
    }

    if (ramps_.size() >= RampTrimThreshold) {
        // The clock is never below the number of ramps held, so no wrap here.
        const uint64_t oldest = rampClock_ >= RampTrimAge ? rampClock_ - RampTrimAge : 0;
        std::erase_if(ramps_, [oldest](const auto& entry) { return entry.second.lastUse <= oldest; });
    }

    auto texture = std::make_shared<Gfx::Texture2D>(RampWidth, 1, Gfx::TextureFormat::RGBA8, false, true);
    texture->SetName("SwfGradientRamp");
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    std::vector<Color32> texels(RampWidth);
    gradient->BuildRamp(reinterpret_cast<uint8_t*>(texels.data()), RampWidth);
    texture->SetPixels32(texels);
    texture->Apply(false, true);
    ramps_[std::move(key)] = RampEntry{texture, ++rampClock_};
    return texture;
}

// ---- surfaces ----

uint16_t SwfTextureCache::RegisterSurface(const std::shared_ptr<SwfBitmapSurface>& surface) {
    if (!surface) return 0;
    if (auto found = surfaceIds_.find(surface); found != surfaceIds_.end()) return found->second;
    uint16_t id = nextSurfaceId_;
    for (; id >= 1; --id) {
        if (!textures_.ContainsKey(id) && !surfaces_.ContainsKey(id)) break;
    }
    if (id == 0) return 0;
    // High ids are handed out once each; from 32768 down a freed id is taken again.
    nextSurfaceId_ = id > 32768 ? uint16_t(id - 1) : id;
    surfaces_.Set(id, surface);
    surfaceIds_[surface] = id;
    return id;
}

bool SwfTextureCache::UnregisterSurface(const std::shared_ptr<SwfBitmapSurface>& surface) {
    if (!surface) return false;
    auto found = surfaceIds_.find(surface);
    if (found == surfaceIds_.end()) return false;
    const uint16_t id = found->second;
    surfaceIds_.erase(found);
    return surfaces_.Remove(id);
}

bool SwfTextureCache::IsSurfaceDisposed(uint16_t id) const {
    std::shared_ptr<SwfBitmapSurface> surface;
    return surfaces_.TryGetValue(id, surface) && surface != nullptr && surface->IsDisposed();
}

int32_t SwfTextureCache::GetSurfaceVersion(uint16_t id) const {
    std::shared_ptr<SwfBitmapSurface> surface = FindSurface(id);
    return surface ? static_cast<int32_t>(surface->Version()) : -1;
}

bool SwfTextureCache::HasSurface(uint16_t id, const SwfBitmapSurface* surface) const {
    if (!surface) return false;
    const auto* registered = surfaces_.FindValue(id);
    return registered && registered->get() == surface;
}

// ---- decoding ahead ----

SwfTextureCache::PredecodeEntry::~PredecodeEntry() {
    if (heldBytes != 0) TextureCacheStats::predecodedBytes.fetch_sub(heldBytes);
}

void SwfTextureCache::PredecodeEntry::Decode() {
    std::optional<std::vector<Color32>> decoded;
    int32_t decodedWidth = 0;
    int32_t decodedHeight = 0;
    try {
        if (character) decoded = DecodeEntryPixels(*character, tables, decodedWidth, decodedHeight);
    } catch (const std::exception&) {
        decoded.reset();
    }
    if (!decoded) decodedWidth = decodedHeight = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        const int64_t bytes = decoded ? int64_t(decoded->capacity() * sizeof(Color32)) : 0;
        TextureCacheStats::predecodedBytes.fetch_add(bytes - heldBytes);
        heldBytes = bytes;
        pixels = std::move(decoded);
        width = decodedWidth;
        height = decodedHeight;
        state.store(Done);
    }
    condition.notify_all();
}

std::optional<std::vector<Color32>> SwfTextureCache::TakePredecoded(SwfBitmapCharacter& character, int32_t* width,
                                                                    int32_t* height) {
    std::shared_ptr<PredecodeEntry> entry;
    if (!pending_.TryGetValue(character.id, entry) || !entry) return std::nullopt;
    pending_.Remove(character.id);
    int32_t expected = PredecodeEntry::Queued;
    // Nobody started it: the caller decodes and the worker will skip it.
    if (entry->state.compare_exchange_strong(expected, PredecodeEntry::Claimed)) return std::nullopt;

    std::unique_lock<std::mutex> guard(entry->lock);
    entry->condition.wait(guard, [&] { return entry->state.load() == PredecodeEntry::Done; });
    std::optional<std::vector<Color32>> pixels = std::move(entry->pixels);
    entry->pixels.reset();
    TextureCacheStats::predecodedBytes.fetch_sub(entry->heldBytes);
    entry->heldBytes = 0;
    if (pixels) TextureCacheStats::decodedAheadUsed.fetch_add(1);
    if (width) *width = entry->width;
    if (height) *height = entry->height;
    return pixels;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::TakePredecodedTexture(SwfBitmapCharacter& character) {
    int32_t width = 0;
    int32_t height = 0;
    std::optional<std::vector<Color32>> pixels = TakePredecoded(character, &width, &height);
    if (!pixels || width < 1 || height < 1 || pixels->size() != size_t(width) * size_t(height)) return nullptr;
    std::shared_ptr<Gfx::Texture2D> texture = TextureFromPixels(width, height, *pixels);
    if (texture) {
        character.width = width;
        character.height = height;
    }
    return texture;
}

void SwfTextureCache::StartPredecode() {
    if (!movie_ || !pending_.IsEmpty()) return;
    const bool onWorker = !Threading::LimitHelperCores();
    const int limit = BitmapLimits::MaxTextureSize();

    struct Candidate {
        uint16_t id;
        std::shared_ptr<SwfBitmapCharacter> character;
        int64_t pixels;
    };
    std::vector<Candidate> candidates;
    int32_t bitmaps = 0;
    int32_t withoutSize = 0;
    int32_t tooBig = 0;
    for (const auto& [id, character] : movie_->characters) {
        auto bitmap = std::dynamic_pointer_cast<SwfBitmapCharacter>(character);
        if (!bitmap) continue;
        ++bitmaps;
        int32_t width = 0;
        int32_t height = 0;
        int64_t smallest = kSmallestQueuedPixels;
        switch (bitmap->format) {
            case SwfBitmapKind::JpegWithTables:
            case SwfBitmapKind::Jpeg:
            case SwfBitmapKind::JpegWithAlpha:
            case SwfBitmapKind::Png:
                if (!bitmap->data || !ReadImageSize(*bitmap->data, width, height)) {
                    ++withoutSize;
                    continue;
                }
                break;
            case SwfBitmapKind::Lossless:
                width = bitmap->width;
                height = bitmap->height;
                if (onWorker) smallest = kSmallestQueuedLosslessOnWorker;
                break;
            default:
                continue;
        }
        const int64_t pixels = int64_t(width) * height;
        if (width < 1 || height < 1 || pixels < smallest || width > limit || height > limit) continue;
        if (!onWorker && EstimatedDecodeNanoseconds(DecodeCostUnits(*bitmap, pixels)) > kLongestDecodeBetweenFrames) {
            ++tooBig;
            continue;
        }
        candidates.push_back(Candidate{id, std::move(bitmap), pixels});
    }

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.pixels > b.pixels; });
    int64_t budget = onWorker ? kQueueBudgetWorker : kQueueBudgetMainThread;
    std::vector<std::shared_ptr<PredecodeEntry>> queue;
    int64_t queuedPixels = 0;
    for (Candidate& candidate : candidates) {
        if (candidate.pixels > budget) continue;
        budget -= candidate.pixels;
        auto entry = std::make_shared<PredecodeEntry>();
        entry->plannedPixels = candidate.pixels;
        if (candidate.character->format == SwfBitmapKind::JpegWithTables) entry->tables = movie_->jpegTables;
        entry->character = std::move(candidate.character);
        pending_.Set(candidate.id, entry);
        queue.push_back(std::move(entry));
        queuedPixels += candidate.pixels;
    }

    if (SwfLoadTiming::IsLoadTimingEnabled()) {
        const int64_t start = SwfLoadTiming::NowNanoseconds();
        const std::string text =
            "bitmap predecode: " + std::to_string(queue.size()) + " of " + std::to_string(bitmaps) + " bitmaps (" +
            std::to_string(candidates.size()) + " big enough, " + std::to_string(withoutSize) +
            " without a readable size, " + std::to_string(tooBig) + " too big to decode between frames), " +
            std::to_string(queuedPixels / 1000) + " Kpx, characters " + std::to_string(movie_->characters.Count());
        char line[160];
        std::snprintf(line, sizeof line, "[Vorbelin load] %s %.1f ms", text.c_str(),
                      Milliseconds(SwfLoadTiming::NowNanoseconds() - start));
        Log(0, line);
    }
    if (queue.empty()) return;

    textureList_ = queue;
    std::stable_sort(textureList_.begin(), textureList_.end(),
                     [](const auto& a, const auto& b) { return a->character->id < b->character->id; });
    textureCursor_ = 0;
    if (!onWorker) {
        decodeList_ = textureList_;
        decodeCursor_ = 0;
        return;
    }
    try {
        std::thread([entries = std::move(queue), cancel = cancel_]() mutable {
            for (const std::shared_ptr<PredecodeEntry>& entry : entries) {
                if (cancel->load()) break;
                int32_t expected = PredecodeEntry::Queued;
                if (entry->state.compare_exchange_strong(expected, PredecodeEntry::Claimed)) entry->Decode();
            }
            entries.clear();
        }).detach();
    } catch (const std::exception&) {
        // No thread: every queued bitmap is decoded on first use.
        textureList_.clear();
    }
}

void SwfTextureCache::RunBetweenFrames(int64_t deadlineNanoseconds) {
    if (Threading::LimitHelperCores()) DecodeBetweenFrames(deadlineNanoseconds);
    MakeTexturesBetweenFrames(deadlineNanoseconds);
}

void SwfTextureCache::DecodeBetweenFrames(int64_t deadline) {
    if (decodeCursor_ >= decodeList_.size()) return;
    int64_t now = SwfLoadTiming::NowNanoseconds();
    bool advance = true;
    for (size_t index = decodeCursor_; index < decodeList_.size(); ++index) {
        if (deadline - now < kLeastTimeForStep) return;
        PredecodeEntry& entry = *decodeList_[index];
        bool finished = true;
        if (entry.state.load() == PredecodeEntry::Queued) {
            const int64_t units = DecodeCostUnits(*entry.character, entry.plannedPixels);
            const int64_t estimate = EstimatedDecodeNanoseconds(units);
            if (estimate <= kLongestDecodeBetweenFrames) {
                if (now + estimate > deadline) {
                    advance = false;
                    finished = false;
                } else {
                    entry.state.store(PredecodeEntry::Claimed);
                    const int64_t start = SwfLoadTiming::NowNanoseconds();
                    entry.Decode();
                    const int64_t took = SwfLoadTiming::NowNanoseconds() - start;
                    if (entry.plannedPixels >= 4096) {
                        Learn(gDecodeEstimate, std::clamp<int64_t>(took * 1024 / units, 256, 8192));
                    }
                    if (SwfLoadTiming::IsLoadTimingEnabled()) {
                        LogInfo(
                            "[Vorbelin load] bitmap %d (%d Kpx) decoded between frames: estimate %.1f ms, took "
                            "%.1f ms",
                            int(entry.character->id), int(entry.plannedPixels / 1000), Milliseconds(estimate),
                            Milliseconds(took));
                    }
                    now = SwfLoadTiming::NowNanoseconds();
                }
            }
        }
        if (finished && advance) decodeCursor_ = index + 1;
    }
    if (decodeCursor_ >= decodeList_.size()) {
        decodeList_.clear();
        decodeList_.shrink_to_fit();
        decodeCursor_ = 0;
    }
}

void SwfTextureCache::MakeTexturesBetweenFrames(int64_t deadline) {
    if (textureCursor_ >= textureList_.size()) return;
    if (gTextureEstimate == 0) gTextureEstimate = 2000;
    const bool mainThreadMode = Threading::LimitHelperCores();
    int64_t now = SwfLoadTiming::NowNanoseconds();
    bool advance = true;
    for (size_t index = textureCursor_; index < textureList_.size(); ++index) {
        if (deadline - now < kLeastTimeForStep) return;
        // Held so a GetTexture that empties the lists cannot free it underneath.
        const std::shared_ptr<PredecodeEntry> entry = textureList_[index];
        const uint16_t id = entry->character->id;
        bool finished = true;
        std::shared_ptr<PredecodeEntry> pending;
        if (pending_.TryGetValue(id, pending) && pending == entry) {
            if (entry->state.load() != PredecodeEntry::Done) {
                if (!(mainThreadMode && decodeList_.empty())) {
                    advance = false;
                    finished = false;
                }
            } else if (entry->pixels) {
                const int64_t pixels = int64_t(entry->width) * entry->height;
                const int64_t estimate = EstimatedTextureNanoseconds(pixels);
                if (estimate <= kLongestTextureBetweenFrames) {
                    if (now + estimate > deadline) {
                        advance = false;
                        finished = false;
                    } else {
                        betweenFrames_ = true;
                        const int64_t start = SwfLoadTiming::NowNanoseconds();
                        GetTexture(id);
                        const int64_t took = SwfLoadTiming::NowNanoseconds() - start;
                        betweenFrames_ = false;
                        if (pixels >= 65536) {
                            Learn(gTextureEstimate, std::clamp<int64_t>(took * 1000 / pixels, 250, 128000));
                        }
                        if (SwfLoadTiming::IsLoadTimingEnabled()) {
                            LogInfo(
                                "[Vorbelin load] bitmap %d (%d Kpx) texture made between frames: estimate %.1f "
                                "ms, took %.1f ms",
                                int(id), int(pixels / 1000), Milliseconds(estimate), Milliseconds(took));
                        }
                        now = SwfLoadTiming::NowNanoseconds();
                        // A dispose from inside the texture step empties the list.
                        if (index >= textureList_.size()) return;
                    }
                }
            }
        }
        if (finished && advance) textureCursor_ = index + 1;
    }
    if (textureCursor_ >= textureList_.size()) {
        textureList_.clear();
        textureList_.shrink_to_fit();
        textureCursor_ = 0;
    }
}

}  // namespace Rendering

#include "player/services/SwfMovieContext.h"

#include <algorithm>
#include <cstdlib>

#include "app/crash/MonotonicClock.h"
#include "audio/SwfAudioManager.h"
#include "avm2/Avm2Runtime.h"
#include "display/movieclip/MovieClip.h"
#include "gfx/Texture.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "player/runtime/SwfRuntime.h"
#include "render/cache/SwfMeshCache.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/SwfMovie.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/sprite/SwfSpriteCharacter.h"

namespace {

std::atomic<int64_t> nextSerial{1};
std::atomic<int32_t> importGeneration{0};

// A movie without a header counts as version 7 for player warnings.
int32_t WarningVersionOf(const SwfMovie* movie) {
    return movie && movie->header ? movie->header->version : 7;
}

}  // namespace

SwfMovieContext::SwfMovieContext(Core::SwfRuntime* runtime, std::shared_ptr<SwfMovie> movie, int32_t movieIndex,
                                 int32_t quality, std::shared_ptr<SwfDiagnostics> diagnostics)
    : runtime(runtime),
      movieIndex(movieIndex),
      serial(nextSerial.fetch_add(1, std::memory_order_relaxed)),
      movie(std::move(movie)),
      quality(quality),
      diagnostics(std::move(diagnostics)) {
    if (this->movie) {
        for (const auto& [id, character] : this->movie->characters) {
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character);
            if (!sprite) continue;
            auto definition = std::make_shared<SpriteDefinition>();
            definition->sprite = std::move(sprite);
            definition->characterId = id;
            spriteDefinitions.Set(static_cast<int32_t>(id), std::move(definition));
        }
    }

    // Bitmaps this movie imports are answered by the cache of the movie that defines them.
    auto fallback = [this](uint16_t id, bool readable) -> std::shared_ptr<Gfx::Texture2D> {
        const SwfResolvedCharacter resolved = Resolve(this, id);
        // The defining movie must be another one: this cache asks only for ids it lacks.
        if (!resolved.found || resolved.owner == nullptr || resolved.owner == this) return nullptr;
        if (!resolved.owner->textureCache || !std::dynamic_pointer_cast<SwfBitmapCharacter>(resolved.character)) {
            return nullptr;
        }
        return readable ? resolved.owner->textureCache->GetReadableTexture(resolved.id)
                        : resolved.owner->textureCache->GetTexture(resolved.id);
    };
    textureCache = std::make_unique<Rendering::SwfTextureCache>(this->movie, this->diagnostics, std::move(fallback));
    textureCache->StartPredecode();
    meshCache = std::make_unique<Rendering::SwfMeshCache>(this->movie, textureCache.get(), this->diagnostics, quality);
    meshCache->StartShapeAhead();
}

SwfMovieContext::~SwfMovieContext() {
    // The mesh cache's providers point at the texture cache.
    meshCache.reset();
    textureCache.reset();
}

void SwfMovieContext::SetQuality(int32_t value) {
    quality = value;
    shapeMeshes.Clear();
    if (meshCache) meshCache->SetQuality(value);
}

SwfMovieContext* SwfMovieContext::Create(Core::SwfRuntime* runtime, std::shared_ptr<SwfMovie> movie,
                                         int32_t movieIndex, int32_t quality,
                                         std::shared_ptr<SwfDiagnostics> diagnostics) {
    return GcNew<SwfMovieContext>(runtime, std::move(movie), movieIndex, quality, std::move(diagnostics));
}

void SwfMovieContext::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(runtime);
    tracer.Mark(appDomain);
    tracer.Mark(contentClip);
    tracer.Mark(audio);
    for (const auto& [id, entry] : imports) tracer.Mark(entry.owner);
    for (const auto& [name, symbol] : symbolCache) tracer.Mark(symbol.owner);
}

int32_t SwfMovieContext::ImportGeneration() noexcept { return importGeneration.load(std::memory_order_relaxed); }

// ---- own operations ----

void SwfMovieContext::EnsureAudio(float volume, bool soundEnabled, float masterVolume, float pan) {
    if (audio) return;
    audio = GcNew<SwfAudioManager>(movie, diagnostics);
    audio->SetVolume(volume);
    audio->SetMasterVolume(masterVolume);
    audio->SetMasterPan(pan);
    audio->SetSoundEnabled(soundEnabled);
}

SwfAudioManager* SwfMovieContext::CreateAudioManager() {
    EnsureAudio(1.0f, true, 1.0f, 0.0f);
    return audio;
}

bool SwfMovieContext::FindCharacter(uint16_t id, SwfMovieContext*& owner, uint16_t& ownerId) const {
    if (const ImportEntry* entry = imports.FindValue(id)) {
        owner = entry->owner;
        ownerId = entry->ownerId;
        return true;
    }
    owner = nullptr;
    ownerId = 0;
    return false;
}

namespace {

// The movie's name for the id, as ExportAssets would have registered it.
void RegisterName(SwfMovie* movie, uint16_t id, const std::u16string& name) {
    if (!movie || name.empty()) return;
    movie->exportIds.Set(name, id);
    movie->exportNames.Set(id, name);
}

}  // namespace

void SwfMovieContext::RegisterImport(uint16_t id, SwfMovieContext* owner, uint16_t ownerId,
                                     const std::u16string& name) {
    importedIds.Add(id);
    imports.Set(id, ImportEntry{owner, ownerId});
    importGeneration.fetch_add(1, std::memory_order_relaxed);
    RegisterName(movie.get(), id, name);
}

void SwfMovieContext::RegisterImportName(uint16_t id, const std::u16string& name) {
    importedIds.Add(id);
    RegisterName(movie.get(), id, name);
}

void SwfMovieContext::RemoveImport(uint16_t id) {
    imports.Remove(id);
    importGeneration.fetch_add(1, std::memory_order_relaxed);
}

SwfResolvedCharacter SwfMovieContext::Resolve(SwfMovieContext* context, uint16_t characterId) {
    SwfResolvedCharacter result;
    uint16_t id = characterId;
    bool settled = false;
    for (int32_t step = 0; step < MaxImportLookups && context; ++step) {
        SwfMovieContext* owner = nullptr;
        uint16_t ownerId = 0;
        if (!context->FindCharacter(id, owner, ownerId) || !owner) {
            settled = true;
            break;
        }
        context = owner;
        id = ownerId;
    }
    // A chain that never settled is too long or a cycle; an imported id without a source
    // has not arrived.
    if (!settled || !context || context->IsImportedId(id) || !context->movie) return result;
    std::shared_ptr<SwfCharacter> character = context->movie->GetCharacter(id);
    if (!character) return result;
    result.found = true;
    result.character = std::move(character);
    result.owner = context;
    result.id = id;
    return result;
}

const SwfMovieContext::SpriteDefinition* SwfMovieContext::FindSpriteDefinition(int32_t id) const {
    const std::shared_ptr<SpriteDefinition>* found = spriteDefinitions.FindValue(id);
    return found ? found->get() : nullptr;
}

MovieClip* SwfMovieContext::CreateSpriteClip(int32_t id, Display::IMovieClipHost* owner) {
    const SpriteDefinition* definition = FindSpriteDefinition(id);
    if (!definition || !definition->sprite || !owner) return nullptr;
    std::shared_ptr<SwfTimeline> timeline = definition->sprite->GetTimeline();
    if (!timeline) return nullptr;
    MovieClip* clip = GcNew<MovieClip>(owner, std::move(timeline));
    clip->characterId = definition->characterId;
    return clip;
}

bool SwfMovieContext::IsCharacterLoaded(const SwfInitActionBlock& block) const {
    if (block.spriteKnown) return true;
    if (!movie) return false;
    const int32_t* definedAt = movie->characterFrames.FindValue(block.spriteId);
    return definedAt && movie->characters.ContainsKey(block.spriteId) && *definedAt <= initFrameMark &&
           block.frameIndex < initFrameMark;
}

void SwfMovieContext::StopAllSounds() {
    if (audio) audio->StopAllSounds();
}

void SwfMovieContext::Dispose() {
    if (audio) {
        audio->StopAllSounds();
        audio->Dispose();
    }
    audio = nullptr;
    bitmapTextures.Clear();
    shapeMeshes.Clear();
    if (meshCache) meshCache->Dispose();
    if (textureCache) textureCache->Dispose();
    disposed = true;
}

// ---- sprite parse-ahead ----

void SwfMovieContext::ParseSpritesAhead(int64_t deadlineNs) {
    ParseAheadState& state = parseAhead;
    if (!state.started) {
        state.started = true;
        if (!movie) return;
        for (const auto& [id, character] : movie->characters) {
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character);
            if (sprite && sprite->IsParsePending()) state.candidates.push_back(std::move(sprite));
        }
        std::stable_sort(state.candidates.begin(), state.candidates.end(),
                         [](const auto& a, const auto& b) { return a->id < b->id; });
        state.byteBudget = 4194304;
        state.startTime = MonotonicNanoseconds();
    }
    if (state.nextIndex >= state.candidates.size()) return;

    int64_t& parseRate = state.parseRate;
    if (parseRate < 1) parseRate = 20480;
    int64_t now = MonotonicNanoseconds();
    bool deferred = false;
    size_t i = state.nextIndex;
    while (i < state.candidates.size() && state.byteBudget >= 1) {
        if (deadlineNs - now < 100000) return;
        const std::shared_ptr<SwfSpriteCharacter>& sprite = state.candidates[i];
        ++i;
        const int64_t size = sprite->PendingBodySize();
        if (size > 0) {
            const int64_t estimate = std::max<int64_t>(1, size * parseRate / 1024);
            if (estimate > 10000000) {
                // Too large for spare time: it parses on first use.
            } else if (deadlineNs < now + estimate) {
                deferred = true;
            } else {
                sprite->GetTimeline();
                const int64_t end = MonotonicNanoseconds();
                state.byteBudget -= size;
                state.parsedBytes += size;
                ++state.parsedCount;
                if (size > 4095) {
                    const int64_t measured = std::max<int64_t>(1, ((end - now) * 1024) / size);
                    parseRate = parseRate < measured ? (parseRate + measured) / 2 : (measured + 3 * parseRate) / 4;
                }
                now = end;
            }
        }
        if (!deferred) state.nextIndex = i;
    }
    if (state.nextIndex < state.candidates.size() && state.byteBudget > 0) return;

    if (SwfLoadTiming::IsLoadTimingEnabled()) {
        LogInfo("[Vorbelin load] sprite parse ahead done: %d of %d sprites, %lld KB of tags, %.1f s",
                state.parsedCount, static_cast<int>(state.candidates.size()),
                static_cast<long long>(state.parsedBytes / 1024),
                static_cast<double>(MonotonicNanoseconds() - state.startTime) / 1e9);
    }
    state.nextIndex = 0;
    std::vector<std::shared_ptr<SwfSpriteCharacter>>().swap(state.candidates);
}

// ---- IMovieAssets ----

bool SwfMovieContext::ResolveCharacter(uint16_t characterId, std::shared_ptr<SwfCharacter>& character,
                                       IMovieAssets*& definingAssets, uint16_t& definingId) {
    SwfResolvedCharacter resolved = Resolve(this, characterId);
    character = std::move(resolved.character);
    definingAssets = resolved.owner;
    definingId = resolved.id;
    return resolved.found;
}

std::shared_ptr<Render::ShapeMesh> SwfMovieContext::GetShapeMesh(int32_t characterId) {
    if (const std::shared_ptr<Render::ShapeMesh>* kept = shapeMeshes.FindValue(characterId)) return *kept;
    if (characterId < 0 || characterId > 0xFFFF || !meshCache) return nullptr;
    const SwfResolvedCharacter resolved = Resolve(this, static_cast<uint16_t>(characterId));
    auto shape = std::dynamic_pointer_cast<SwfShapeCharacter>(resolved.character);
    if (!resolved.found || !shape || !resolved.owner->meshCache) return nullptr;
    std::shared_ptr<Render::ShapeMesh> mesh = resolved.owner->meshCache->GetShapeMesh(shape);
    // Failures are remembered by the mesh cache; only meshes are kept here.
    if (mesh) shapeMeshes.Set(characterId, mesh);
    return mesh;
}

std::shared_ptr<Gfx::Texture> SwfMovieContext::GetBitmapTexture(int32_t id) {
    if (const std::shared_ptr<Gfx::Texture>* kept = bitmapTextures.FindValue(id)) return *kept;
    if (id < 0 || id > 0xFFFF || !textureCache) return nullptr;
    const SwfResolvedCharacter resolved = Resolve(this, static_cast<uint16_t>(id));
    if (!resolved.found || !std::dynamic_pointer_cast<SwfBitmapCharacter>(resolved.character)) return nullptr;
    // An imported bitmap comes through this cache's fallback from the defining movie.
    std::shared_ptr<Gfx::Texture> texture = textureCache->GetTexture(static_cast<uint16_t>(id));
    if (texture) bitmapTextures.Set(id, texture);
    return texture;
}

namespace {

std::shared_ptr<SwfShapeCharacter> OwnShapeCharacter(const SwfMovie* movie, int32_t id) {
    if (!movie || id < 0 || id > 0xFFFF) return nullptr;
    return std::dynamic_pointer_cast<SwfShapeCharacter>(movie->GetCharacter(static_cast<uint16_t>(id)));
}

}  // namespace

void SwfMovieContext::PrepareShape(int32_t id) {
    if (!meshCache || shapeMeshes.ContainsKey(id)) return;
    if (std::shared_ptr<SwfShapeCharacter> shape = OwnShapeCharacter(movie.get(), id)) {
        meshCache->RequestAsyncShape(shape);
    }
}

Rendering::SwfMeshCache* SwfMovieContext::FindPrebuildCache(int32_t id) {
    if (!meshCache || shapeMeshes.ContainsKey(id) || !OwnShapeCharacter(movie.get(), id)) return nullptr;
    return meshCache->NeedsShape(static_cast<uint16_t>(id)) ? meshCache.get() : nullptr;
}

// ---- host interfaces ----
// Every host call goes to the runtime; a context whose runtime is gone answers as a clip
// without owner would.

DisplayObject* SwfMovieContext::InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                                const std::shared_ptr<SwfPlaceCommand>& command) {
    return runtime ? runtime->InstantiateFrom(this, characterId, parent, command) : nullptr;
}

DisplayObject* SwfMovieContext::InstantiateExportedSymbol(const std::u16string& className, MovieClip* parent,
                                                          const std::shared_ptr<SwfPlaceCommand>& command) {
    return runtime ? runtime->InstantiateExportedSymbol(this, className, parent, command) : nullptr;
}

void SwfMovieContext::QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) {
    if (runtime) runtime->QueueFrameActions(clip, blocks);
}

void SwfMovieContext::RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) {
    if (runtime) runtime->RaiseClipEvent(clip, eventFlag);
}

void SwfMovieContext::StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>& command) {
    if (runtime) runtime->StartTimelineSound(command);
}

void SwfMovieContext::OnSoundStreamBlock(MovieClip* clip, const SwfByteBlock& block, int frameIndex) {
    if (runtime) runtime->OnSoundStreamBlock(clip, block, frameIndex);
}

void SwfMovieContext::StopStreamSound(MovieClip* clip) {
    if (runtime) runtime->StopStreamSound(clip);
}

void SwfMovieContext::BindTimelineChild(MovieClip* parent, DisplayObject* child) {
    if (runtime) runtime->BindTimelineChild(parent, child);
}

void SwfMovieContext::ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip* parent,
                                       const std::shared_ptr<SwfPlaceCommand>& command) {
    if (runtime) runtime->ReplaceCharacter(existing, characterId, parent, command);
}

void SwfMovieContext::InitializeImmediately(MovieClip* parent, MovieClip* child) {
    if (runtime) runtime->InitializeImmediately(parent, child);
}

void SwfMovieContext::OnTimelineChildAdded(MovieClip* clip, DisplayObject* child) {
    if (runtime) runtime->OnTimelineChildAdded(clip, child);
}

void SwfMovieContext::OnTimelineChildRemoved(MovieClip* clip, DisplayObject* child) {
    if (runtime) runtime->OnTimelineChildRemoved(clip, child);
}

bool SwfMovieContext::CapturesRemovedSubtree(MovieClip* clip) { return runtime && runtime->IsAvm2Timeline(clip); }

bool SwfMovieContext::UsesExecutionList() { return runtime && runtime->avm1 && !runtime->avm2; }

void SwfMovieContext::AddToExecutionList(MovieClip* clip) {
    if (!clip || clip->onExecutionList || !UsesExecutionList()) return;
    clip->onExecutionList = 1;
    clip->nextInExecutionList = runtime->avm1ExecutionListHead;
    runtime->avm1ExecutionListHead = clip;
}

bool SwfMovieContext::UsesAvm2FrameOrder() { return runtime && runtime->avm2 && movie && movie->isActionScript3; }

void SwfMovieContext::ReportPlayerWarning(const std::u16string& text) {
    if (!runtime || (movie && movie->isActionScript3) || WarningVersionOf(movie.get()) < 7) return;
    // The runtime's rule: nothing when the main movie is older than version 7.
    if (WarningVersionOf(runtime->rootMovie.get()) < 7 || !runtime->diagnostics) return;
    runtime->diagnostics->ReportPlayerWarning(text);
}

bool SwfMovieContext::RemoveAvm1Clip(MovieClip* clip, bool flag) {
    return runtime && runtime->RemoveAvm1Clip(clip, flag);
}

void SwfMovieContext::RunInitActions(MovieClip*, const std::shared_ptr<SwfInitActionBlock>& block) {
    if (runtime) runtime->RunInitActions(this, block);
}

void SwfMovieContext::NoteFrameEntered(int frameIndex) { initFrameMark = std::max(initFrameMark, frameIndex); }

void SwfMovieContext::NoteFrameTargeted(int frameIndex) { exportFrameMark = std::max(exportFrameMark, frameIndex); }

bool SwfMovieContext::UsesStackedPlacement() { return movie && movie->header && movie->header->version <= 5; }

bool SwfMovieContext::NeedsUnloadReplay(MovieClip* clip, const std::shared_ptr<SwfPlaceCommand>& command) {
    return runtime && runtime->NeedsRewindRecreation(this, clip, command);
}

bool SwfMovieContext::TakesInstanceName(MovieClip*, uint16_t characterId) {
    return runtime && runtime->IsScriptableCharacter(this, characterId);
}

void SwfMovieContext::SkipInstanceNumber() {
    if (runtime) ++runtime->avm1InstanceCounter;
}

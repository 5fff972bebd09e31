#pragma once
// One loaded SWF inside a running movie: the main movie and every movie it loads (into a
// level, a clip or an AS3 Loader). Display objects built from its characters carry its
// movieIndex as their movie id, and every clip of the movie is owned by the context: each
// host call goes on to the runtime together with the context, so the runtime knows which
// movie asks. The context also keeps the movie's import table, its sprite definitions,
// its sound service (made on first use), the marks its main timeline raises and the
// sprite parse-ahead state.
//
// Threads: the runtime's thread only (the main thread, or an AS3 worker's).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "base/gc/GcHeap.h"
#include "display/movieclip/IMovieClipHost.h"
#include "render/renderer/IMovieAssets.h"

class SwfMovie;
class SwfCharacter;
class SwfSpriteCharacter;
class SwfDiagnostics;
class SwfAudioManager;
class MovieClip;
class SwfMovieContext;

namespace Core {
class SwfRuntime;
}
namespace Rendering {
class SwfTextureCache;
class SwfMeshCache;
}  // namespace Rendering

// Where a character id of a movie really lives once imports are followed.
struct SwfResolvedCharacter {
    bool found = false;
    std::shared_ptr<SwfCharacter> character;
    // The context that defines the character, and the id there.
    SwfMovieContext* owner = nullptr;
    uint16_t id = 0;
};

class SwfMovieContext : public GcObject,
                        public Display::IMovieClipHost,
                        public Display::IMovieClipAudioHost,
                        public Display::IMovieClipTimelineBindingHost,
                        public Display::IMovieClipCharacterReplacementHost,
                        public Display::IMovieClipImmediateInitializationHost,
                        public Display::IMovieClipTimelineLifecycleHost,
                        public Display::IMovieClipRemovedSubtreeHost,
                        public Display::IMovieClipExecutionListHost,
                        public Display::IMovieClipFrameOrderHost,
                        public Display::IMovieClipPlayerWarningHost,
                        public Display::IMovieClipAvm1RemovalHost,
                        public Display::IMovieClipInitActionHost,
                        public Display::IMovieClipStackedPlacementHost,
                        public Display::IMovieClipRewindReplayHost,
                        public IMovieAssets,
                        public Rendering::BitmapTextureTable,
                        public Rendering::ShapeMeshTable {
public:
    // An imported character: the context that defines it and its id there.
    struct ImportEntry {
        SwfMovieContext* owner = nullptr;
        uint16_t ownerId = 0;
    };
    struct SpriteDefinition {
        std::shared_ptr<SwfSpriteCharacter> sprite;
        uint16_t characterId = 0;
    };
    // The sprite parse-ahead of the movie's unparsed sprites.
    struct ParseAheadState {
        bool started = false;
        std::vector<std::shared_ptr<SwfSpriteCharacter>> candidates;
        size_t nextIndex = 0;
        int64_t byteBudget = 4194304;
        int64_t startTime = 0;
        int32_t parsedCount = 0;
        int64_t parsedBytes = 0;
        // Nanoseconds per KiB of tag bytes; rises fast, falls slowly. Each context keeps
        // its own: worker runtimes parse ahead on their own threads.
        int64_t parseRate = 20480;
    };

    // Import chains longer than this many lookups (or cycles) count as unresolved.
    static constexpr int32_t MaxImportLookups = 65;

    // Fills the sprite definitions from the movie's characters (a null movie gives none).
    // `quality` is the render quality the movie starts at.
    SwfMovieContext(Core::SwfRuntime* runtime, std::shared_ptr<SwfMovie> movie, int32_t movieIndex, int32_t quality,
                    std::shared_ptr<SwfDiagnostics> diagnostics);
    ~SwfMovieContext() override;

    // Made on the managed heap and registered with it.
    static SwfMovieContext* Create(Core::SwfRuntime* runtime, std::shared_ptr<SwfMovie> movie, int32_t movieIndex,
                                   int32_t quality, std::shared_ptr<SwfDiagnostics> diagnostics);

    // Marks runtime, appDomain, the root clip, audio, the owners of imports and of cached
    // symbols.
    void Trace(GcTracer& tracer) override;

    // The process-wide count of import changes; a context's symbolCache is stale once it
    // differs from the stamp the cache was made under.
    static int32_t ImportGeneration() noexcept;

    // ---- own operations ----
    // Once per context: makes the sound service with its volume (clamped into [0, 1]),
    // master volume and pan, and whether sound is on. Nothing when audio exists.
    void EnsureAudio(float volume, bool soundEnabled, float masterVolume, float pan);
    // Least form kept for older callers: EnsureAudio at full volume, sound on.
    SwfAudioManager* CreateAudioManager();

    // The import of `id`: true with its owner and the id there; false (null, 0) otherwise.
    bool FindCharacter(uint16_t id, SwfMovieContext*& owner, uint16_t& ownerId) const;
    // `id` joins the import set and now comes from (owner, ownerId); a non-empty name is
    // also registered as this movie's name for the id.
    void RegisterImport(uint16_t id, SwfMovieContext* owner, uint16_t ownerId, const std::u16string& name);
    // `id` joins the import set (its source is not loaded); a non-empty name is registered.
    void RegisterImportName(uint16_t id, const std::u16string& name);
    // Forgets where `id` comes from; it stays in the import set.
    void RemoveImport(uint16_t id);
    bool IsImportedId(uint16_t id) const { return importedIds.Contains(id); }
    // The runtime's names for the same operations.
    void DeclareImport(uint16_t id, const std::u16string& name) { RegisterImportName(id, name); }
    void SetImportRedirect(uint16_t id, SwfMovieContext* owner, uint16_t ownerId, const std::u16string& name) {
        RegisterImport(id, owner, ownerId, name);
    }
    void ClearImportRedirect(uint16_t id) { RemoveImport(id); }

    // Follows imports from (context, id) at most MaxImportLookups lookups; fails for a
    // longer chain, for an id imported from a movie that is not loaded, and for an id the
    // defining movie does not have. A null context fails.
    static SwfResolvedCharacter Resolve(SwfMovieContext* context, uint16_t characterId);

    // A new clip of the sprite's timeline (parsed now when still pending), owned by `owner`
    // and carrying `id` as its character id; null without such a sprite or owner.
    MovieClip* CreateSpriteClip(int32_t id, Display::IMovieClipHost* owner);
    const SpriteDefinition* FindSpriteDefinition(int32_t id) const;

    // Whether the init actions of the block may run: the sprite was known when the block
    // was read, or the movie defines it no later than the constructed-frame mark and the
    // block's own frame lies below that mark.
    bool IsCharacterLoaded(const SwfInitActionBlock& block) const;

    // Drops the shape meshes kept by id and switches the mesh cache to the quality's meshes.
    void SetQuality(int32_t value);

    // The texture of a bitmap character (imports followed), kept by id once made; null for
    // ids outside 0..65535, ids that are no bitmap and bitmaps not decodable yet.
    std::shared_ptr<Gfx::Texture> GetBitmapTexture(int32_t id);
    // A shape character placed for the first time: its mesh may be prepared ahead on a
    // worker of the mesh cache (SwfMeshCache::RequestAsyncShape).
    void PrepareShape(int32_t id);
    // The mesh cache, when it should prebuild the shape character: its mesh is not kept by
    // id yet and the cache still needs it; otherwise null.
    Rendering::SwfMeshCache* FindPrebuildCache(int32_t id);
    // Forwarded to the sound service when it exists.
    void StopAllSounds();

    // One slice of sprite parse-ahead, until `deadlineNs` on the monotonic clock is near.
    void ParseSpritesAhead(int64_t deadlineNs);

    // Stops the movie's sounds, drops the sound service and releases the meshes and
    // textures of the movie's caches. The context stays valid.
    void Dispose();

    // ---- IMovieAssets ----
    std::shared_ptr<SwfMovie> GetParsedMovie() const override { return movie; }
    Rendering::SwfTextureCache* GetTextureCache() override { return textureCache.get(); }
    Rendering::SwfMeshCache* GetMeshCache() override { return meshCache.get(); }
    Rendering::BitmapTextureTable* GetBitmapTextureTable() override { return this; }
    Rendering::ShapeMeshTable* GetShapeMeshTable() override { return this; }
    // ---- BitmapTextureTable ----
    std::shared_ptr<Gfx::Texture> GetTexture(int32_t characterId) override { return GetBitmapTexture(characterId); }
    // ---- ShapeMeshTable ----
    // Kept by id once built (until the quality changes); imports are followed.
    std::shared_ptr<Render::ShapeMesh> GetShapeMesh(int32_t characterId) override;
    bool ResolveCharacter(uint16_t characterId, std::shared_ptr<SwfCharacter>& character,
                          IMovieAssets*& definingAssets, uint16_t& definingId) override;
    // Older form: the context's movie, or none for a null context.
    static std::shared_ptr<SwfMovie> GetParsedMovie(const SwfMovieContext* context) {
        return context ? context->movie : nullptr;
    }

    // ---- IMovieClipHost and companions: each forwards to the runtime ----
    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                   const std::shared_ptr<SwfPlaceCommand>& command) override;
    DisplayObject* InstantiateExportedSymbol(const std::u16string& className, MovieClip* parent,
                                             const std::shared_ptr<SwfPlaceCommand>& command) override;
    void QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) override;
    void RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) override;
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>& command) override;
    void OnSoundStreamBlock(MovieClip* clip, const SwfByteBlock& block, int frameIndex) override;
    void StopStreamSound(MovieClip* clip) override;
    void BindTimelineChild(MovieClip* parent, DisplayObject* child) override;
    void ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip* parent,
                          const std::shared_ptr<SwfPlaceCommand>& command) override;
    void InitializeImmediately(MovieClip* parent, MovieClip* child) override;
    void OnTimelineChildAdded(MovieClip* clip, DisplayObject* child) override;
    void OnTimelineChildRemoved(MovieClip* clip, DisplayObject* child) override;
    bool CapturesRemovedSubtree(MovieClip* clip) override;
    // Pushes the clip at the head of the runtime's execution list once, only while the
    // runtime runs an AVM1 machine and no AVM2 machine.
    void AddToExecutionList(MovieClip* clip) override;
    bool UsesExecutionList() override;
    // True with an AVM2 machine for a movie that carries ActionScript 3.
    bool UsesAvm2FrameOrder() override;
    // Dropped for ActionScript 3 movies, for movies below version 7 and when the main
    // movie is below version 7; otherwise a player warning of the diagnostics.
    void ReportPlayerWarning(const std::u16string& text) override;
    bool RemoveAvm1Clip(MovieClip* clip, bool flag) override;
    void RunInitActions(MovieClip* clip, const std::shared_ptr<SwfInitActionBlock>& block) override;
    // Raise initFrameMark / exportFrameMark.
    void NoteFrameEntered(int frameIndex) override;
    void NoteFrameTargeted(int frameIndex) override;
    // Version 5 or lower (false without a header).
    bool UsesStackedPlacement() override;
    bool NeedsUnloadReplay(MovieClip* clip, const std::shared_ptr<SwfPlaceCommand>& command) override;
    // True when the id resolves to a sprite, button or edit-text character.
    bool TakesInstanceName(MovieClip* clip, uint16_t characterId) override;
    void SkipInstanceNumber() override;

    // ==== fields ====
    // Where the movie came from; for loaded bytes "embedded:" and a name, or "embedded SWF".
    std::u16string url;
    // The AS3 application domain the movie was loaded into (null for AVM1 movies).
    GcObject* appDomain = nullptr;
    // The address the movie reports as its own when it differs from url (the request
    // address of a loaded movie).
    std::optional<std::u16string> requestUrl;
    // Not owned; the runtime keeps its contexts reachable.
    Core::SwfRuntime* runtime = nullptr;
    // Ids this movie takes from other movies, resolved or not.
    HashSet<uint16_t> importedIds;
    // Resolved imports.
    Dictionary<uint16_t, ImportEntry> imports;
    // The context's slot among the runtime's contexts; its display objects' movie id.
    int32_t movieIndex = 0;
    // The same value under the display list's name.
    int32_t& movieId = movieIndex;
    // Process-wide creation number, from 1.
    int64_t serial = 0;
    std::shared_ptr<SwfMovie> movie;
    int32_t quality = 0;
    // Every sprite character of the movie by id.
    Dictionary<int32_t, std::shared_ptr<SpriteDefinition>> spriteDefinitions;
    // Made on first use (EnsureAudio).
    SwfAudioManager* audio = nullptr;
    ParseAheadState parseAhead;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    // The movie's bitmap textures and shape meshes, made with the context. The mesh cache
    // points at the texture cache, so it is declared after it and goes first.
    std::unique_ptr<Rendering::SwfTextureCache> textureCache;
    std::unique_ptr<Rendering::SwfMeshCache> meshCache;
    // What the renderers got by character id, so later frames skip the caches' lookups.
    Dictionary<int32_t, std::shared_ptr<Gfx::Texture>> bitmapTextures;
    Dictionary<int32_t, std::shared_ptr<Render::ShapeMesh>> shapeMeshes;
    // The movie's root clip once it is placed.
    MovieClip* contentClip = nullptr;
    // The runtime's cache of symbol lookups by export name, valid while both stamps match
    // the import generation and the movie's number of exports.
    Dictionary<std::u16string, SwfResolvedCharacter> symbolCache;
    int32_t symbolCacheImportStamp = -1;
    int32_t symbolCacheExportStamp = -1;

    // Load state written by the runtime's loader.
    // Empty for the main movie (messages say "main movie").
    std::u16string displayName;
    int32_t framesLoaded = 0;
    bool trustedLocal = false;
    // The shape the mesh builder should look at next; -1 none.
    int32_t shapeAheadHint = -1;
    // Init actions that ran or were given up (blocks by identity), and sprites whose init
    // actions ran.
    HashSet<const SwfInitActionBlock*> initActionBlocksRun;
    HashSet<uint16_t> initActionSpritesRun;
    // High-water frame indexes of the main timeline (-1 before any): the constructed-frame
    // mark (frames entered) and the reached-frame mark (frames entered or targeted by a goto).
    int32_t initFrameMark = -1;
    int32_t exportFrameMark = -1;
    bool disposed = false;
};

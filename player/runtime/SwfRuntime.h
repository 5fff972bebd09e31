#pragma once
// One running movie: the parsed root movie and the movies it loads, the display list that
// grows from them, the script machines, sound, input, network requests, context menus and
// the frame loop. A managed object: whoever makes one registers it with the heap at once
// (GcNew does), and the heap destroys it once the player has stopped it (Shutdown) and
// dropped its pin.
//
// Index (the operations are spread over several files, each named in its block):
//   nested types and aliases
//   ---- construction, trace, teardown ----           SwfRuntime.cpp
//   ---- display-list host interfaces ----             SwfRuntime.cpp (RaiseClipEvent: ClipEvents.cpp)
//   ---- loading and state (least forms) ----          SwfRuntime.cpp
//   ---- managed object factories ----                 SwfRuntimeFactories.cpp
//   ---- clip events and action queues ----            ClipEvents.cpp, QueuedActionRunner.cpp
//   ---- frame loop ----                               FrameLoop.cpp
//   ---- network ----                                  player/network/*.cpp
//   fields, in declaration order (teardown runs in reverse)
//
// Threads: everything belongs to the runtime's own thread (the main thread, or its worker's),
// except `networkOwner` (its own lock) and the network block (`networkResults`,
// `inFlightRequests`, `requestGeneration`) guarded by `networkResultsLock`.

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/core/Exception.h"
#include "base/core/HashSet.h"
#include "base/core/MulticastEvent.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcWeakTable.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/IMovieClipHost.h"
#include "player/network/NetworkResultQueue.h"
#include "player/network/SwfNetworkTypes.h"
#include "player/runtime/SwfQueuedAction.h"
#include "player/services/FrameCostSamples.h"
#include "player/services/StartupWrapperWatch.h"
#include "player/services/SwfFrameScheduler.h"
#include "swf/SwfByteBlock.h"
#include "swf/display/SwfPlaceCommand.h"

class Avm1Interpreter;
class Avm1Object;
class Avm2Class;
class Avm2Object;
class Avm2Runtime;
class Avm2NetworkRequest;
class Avm2SoundChannelHandle;
class ButtonObject;
class DisplayObject;
class DisplayObjectContainer;
class IAvm2WorkerHost;
class MovieClip;
class Stage;
class SwfAudioManager;
class SwfCharacter;
class SwfCaptureHub;
class SwfContextMenu;
class SwfDeviceFontProvider;
class SwfDiagnostics;
class SwfInputManager;
class SwfInputMethod;
class SwfKeyScanJob;
class SwfMovie;
class SwfMovieContext;
class SwfMovieSoundState;
class SwfSoftKeyboard;
class SwfSoundChannel;
class SwfTimeline;
class SwfWorkerHost;
class ISwfPrinter;
struct Avm1FsCommandRequest;
struct Avm1NavigationRequest;
struct Avm2ExecutionOptions;
struct SwfInputConfiguration;
struct SwfStartSoundCommand;

namespace Core {

// Stage quality, as the player and both script machines number it.
enum class SwfQuality : int32_t { Low = 0, Medium = 1, High = 2, Best = 3, High8x8 = 4, High16x16 = 5 };

// Returns `pointer`; a null one throws NullReferenceException.
template <class T>
T* ThrowIfNull(T* pointer) {
    if (!pointer) throw NullReferenceException("Object reference not set to an instance of an object.");
    return pointer;
}

class SwfRuntime : public GcObject,
                   public Display::IMovieClipHost,
                   public Display::IMovieClipAudioHost,
                   public Display::IMovieClipTimelineBindingHost,
                   public Display::IMovieClipCharacterReplacementHost,
                   public Display::IMovieClipImmediateInitializationHost,
                   public Display::IMovieClipTimelineLifecycleHost,
                   public Display::IMovieClipRemovedSubtreeHost,
                   public Display::IMovieClipExecutionListHost,
                   public Display::IMovieClipAvm1RemovalHost,
                   public Display::IMovieClipPlayerWarningHost {
public:
    // ---- nested types ----
    // The request layer's shared records (player/network/SwfNetworkTypes.h).
    using NetworkOwner = SwfNetworkOwner;
    using NetworkCancellation = SwfNetworkCancellation;
    using HttpStatusReport = SwfHttpStatusReport;
    using RecordedHttpTable = SwfRecordedHttpTable;

    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using Callback = std::function<void()>;

    // A loadMovie target: what the clip was before the load, and what was loaded into it.
    struct Avm1LoadedContent {
        // The clip's owner before the load (traced as the managed object behind it).
        SwfMovieContext* previousHost = nullptr;
        int32_t previousMovieIndex = 0;
        bool previousLoadedContentRoot = false;
        SwfMovieContext* loadedContext = nullptr;
        // Set when an image, not a movie, was loaded.
        Bytes image;
    };

    // An AVM1 text field bound to a variable path.
    struct Avm1TextFieldVariableBinding {
        DisplayObject* field = nullptr;
        // The object that owns the variable (an AVM1 object or a display object).
        GcObject* owner = nullptr;
        std::u16string variablePath;
    };

    // Per-movie memo of the AS3 classes of timeline characters.
    struct TimelineClassCache {
        Dictionary<uint16_t, Avm2Object*> classByCharacter;
        // SymbolClass entries of the movie when classNames was last filled.
        int32_t symbolCount = 0;
        // The machine the classes were resolved for (a different one flushes them).
        const Avm2Runtime* runtime = nullptr;
        // The first class name given for each character id.
        Dictionary<uint16_t, std::u16string> classNames;
        // Classes found so far; misses are not kept, so a later DoABC can still supply one.
        Dictionary<uint16_t, Avm2Class*> classes;
        // The parsed movie the cache belongs to; the entry goes once it has died.
        std::weak_ptr<const void> owner;
        void Trace(GcTracer& tracer) const;
    };

    // Where a pointer target sat, depth by depth from the stage, so it can be found again
    // after the display list changed.
    struct Avm1PointerTargetIdentity {
        struct Level {
            int32_t depth = 0;
            int32_t movieId = 0;
            uint16_t characterId = 0;
            bool dynamicClass = false;
            bool placedByTimeline = false;
        };
        std::vector<Level> levels;
    };

    struct PendingAttach {
        SwfMovieContext* context = nullptr;
        uint16_t characterId = 0;
    };
    struct ChildConstruction {
        int64_t sequence = 0;
        DisplayObject* object = nullptr;
    };
    struct Avm2SoundTarget {
        SwfMovieContext* context = nullptr;
        uint16_t soundId = 0;
    };
    struct DeferredCompletion {
        int64_t dueFrame = 0;
        Callback callback;
    };
    struct PendingContentLoad {
        DisplayObject* target = nullptr;
        Bytes bytes;
        Avm2Object* scriptObject = nullptr;
    };
    struct ImportRecord {
        SwfMovieContext* context = nullptr;
        std::shared_ptr<SwfMovie> movie;
    };
    struct StageSettings {
        int32_t scaleMode = 0;
        int32_t alignMode = 0;
        bool hasStageSize = false;
        float stageWidth = 0;
        float stageHeight = 0;
        bool firstFlag = true;
        bool secondFlag = false;
        int64_t value = 0;
    };
    struct AbcLoadState {
        std::vector<SwfByteBlock> blocks;
        std::shared_ptr<void> shared;
        std::shared_ptr<void> owned;
        std::unordered_map<const void*, int32_t> byPointer;
    };
    struct LastClassCache {
        const void* movieData = nullptr;
        std::weak_ptr<const void> owner;
        const void* symbols = nullptr;
        std::shared_ptr<TimelineClassCache> cache;
    };
    struct FinishedLoaderLoad {
        // Loader, its LoaderInfo, the content and the prepared status event.
        std::array<GcObject*, 4> objects{};
    };
    struct NestedLoad {
        std::vector<GcObject*> objects;
    };
    struct ImeState {
        std::vector<std::u16string> candidates;
        DisplayObject* focusedField = nullptr;
        std::shared_ptr<SwfInputMethod> bridge;
        std::optional<std::u16string> composition;
    };
    struct HoverState {
        std::vector<uint64_t> hashes;
        std::array<int64_t, 2> words{};
        GcObject* object = nullptr;
        int64_t lastTarget = -1;
        std::chrono::steady_clock::time_point updateStamp{};
        std::chrono::steady_clock::time_point frameStamp{};
    };
    struct ImmediateConstruction {
        int32_t depth = 0;
        std::array<int64_t, 4> totalsNs{};
        int64_t runs = 0;
    };
    struct TimelineState {
        int64_t constructionCacheStamp = 0;
        int64_t childListStamp = 0;
        int32_t frameConstructionNesting = 0;
        int64_t displayObjectWrapperGeneration = 0;
    };
    struct SurroundingsState {
        float fillDecision = -1.0f;
        float threshold = 0.5f;
        std::array<float, 4> measurements{};
        // Traced: the objects drawn beyond the stage.
        std::vector<DisplayObject*> objects;
        std::vector<float> coverage;
        std::vector<int64_t> stamps;
    };
    struct Avm1PrecompileEntry {
        SwfByteBlock block;
        int64_t size = 0;
    };

    // ---- construction, trace, teardown ----
    // Throws ArgumentNullException ("avm2ExecutionOptions") for empty options; an empty
    // diagnostics handle gets a new collector of the runtime's own.
    SwfRuntime(std::shared_ptr<SwfDiagnostics> diagnostics, std::shared_ptr<Avm2ExecutionOptions> options);
    ~SwfRuntime() override;

    void Trace(GcTracer& tracer) override;
    // Marks the clip, target and extra object of every record of `queue`, in queue order.
    static void TraceQueuedActions(GcTracer& tracer, const std::deque<SwfQueuedAction>& queue);

    // ---- display-list host interfaces ----
    // IMovieClipHost: clips owned by the runtime itself build from the root movie.
    DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                   const std::shared_ptr<SwfPlaceCommand>& command) override;
    // Always null on the runtime itself.
    DisplayObject* InstantiateExportedSymbol(const std::u16string& className, MovieClip* parent,
                                             const std::shared_ptr<SwfPlaceCommand>& command) override;
    void QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) override;
    // Defined with the clip events (ClipEvents.cpp).
    void RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) override;
    void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>& command) override;
    void OnSoundStreamBlock(MovieClip* clip, const SwfByteBlock& block, int frameIndex) override;
    // IMovieClipAudioHost.
    void StopStreamSound(MovieClip* clip) override;
    // IMovieClipTimelineBindingHost.
    void BindTimelineChild(MovieClip* parent, DisplayObject* child) override;
    // IMovieClipCharacterReplacementHost.
    void ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip* parent,
                          const std::shared_ptr<SwfPlaceCommand>& command) override;
    // IMovieClipImmediateInitializationHost.
    void InitializeImmediately(MovieClip* parent, MovieClip* child) override;
    // IMovieClipTimelineLifecycleHost.
    void OnTimelineChildAdded(MovieClip* clip, DisplayObject* child) override;
    void OnTimelineChildRemoved(MovieClip* clip, DisplayObject* child) override;
    // IMovieClipRemovedSubtreeHost: true when the clip belongs to an AVM2 movie.
    bool CapturesRemovedSubtree(MovieClip* clip) override;
    // IMovieClipExecutionListHost: appends a clip once, at the tail of the AVM1 execution list.
    void AddToExecutionList(MovieClip* clip) override;
    bool UsesExecutionList() override { return usesExecutionList; }
    // IMovieClipAvm1RemovalHost.
    bool RemoveAvm1Clip(MovieClip* clip, bool flag) override;
    // IMovieClipPlayerWarningHost: nothing from SWF 7 on.
    void ReportPlayerWarning(const std::u16string& text) override;

    // The runtime's form of InstantiateFrom: the movie context says which movie's
    // character is meant. Null when nothing can be placed.
    DisplayObject* InstantiateFrom(SwfMovieContext* context, uint16_t characterId, MovieClip* parent,
                                   const std::shared_ptr<SwfPlaceCommand>& command);

    // ---- loading and state (least forms of the loader) ----
    // Builds stage, root movie context and root clip for a parsed movie; the clip plays
    // from frame 0 at the next update. Throws ArgumentNullException for a null movie and
    // InvalidOperationException when the runtime already holds a movie.
    void Load(std::shared_ptr<SwfMovie> movie);
    // Stops the movie: pending network work, queued work, sounds, the display list.
    // The runtime stays a valid (empty) object until collected.
    void Shutdown();
    // Bumps the state version and raises StateChanged.
    void NotifyStateChanged();
    // SWF version of the movie the object belongs to (the root movie's without one).
    int32_t SwfVersionOf(const DisplayObject* object) const;
    // True when an AVM2 machine runs and the clip's movie holds AS3 code.
    bool IsAvm2Timeline(const MovieClip* clip) const;
    SwfMovieContext* FindMovieContext(int32_t movieId) const;

    // ---- managed object factories ----
    // Each registers the type's size once per process, allocates from the heap, constructs
    // and registers; a throwing constructor returns the memory and the exception goes on.
    static Stage* NewStage();
    static MovieClip* NewMovieClip(SwfMovieContext* context, std::shared_ptr<SwfTimeline> timeline);
    SwfMovieContext* NewMovieContext(const std::shared_ptr<SwfMovie>& movie, int32_t movieIndex);
    SwfMovieContext* NewMovieContext(std::shared_ptr<SwfMovie>&& movie, int32_t movieIndex);
    static SwfCaptureHub* NewCaptureHub();
    SwfWorkerHost* NewWorkerHost();
    static Avm2SoundChannelHandle* CreateAvm2SoundChannelHandle(SwfSoundChannel* channel);
    static Avm2NetworkRequest* NewNestedMovieRequest(
        Avm2Object* loader, const std::u16string& address, Bytes requestData,
        std::function<void(Bytes bytes, const std::u16string& finalAddress, int64_t status)> finished,
        std::function<void(const std::u16string& errorText)> failed);

    // ---- clip events and action queues ----
    // Movie-clip marks of the AVM1 queues. They are kept beside each clip (weakly, so they
    // go with it) until the movie clip carries them as fields of its own.
    struct Avm1ClipMarks {
        // Unload handler blocks and methods still to run; removal waits while above 0.
        int32_t pendingUnloadCount = 0;
        // A construct event is queued; the first __proto__ read may clear it.
        bool constructPending = false;
        // Taken off the display list while unload work was pending (whole subtree).
        bool keptForUnload = false;
        // Its removal was deferred while the parent rewound its timeline.
        bool deferredDuringGoto = false;
        // Its target left the stage while its initialize or construct actions ran.
        bool leftStageDuringInit = false;
        // The root of a movie loaded into another clip.
        bool loadedContentRoot = false;
        // AVM1 content loaded through an AS3 Loader.
        bool avm1ContentInAvm2Loader = false;
        // Holds nothing managed (the weak table asks).
        friend void GcTraceValue(GcTracer&, const Avm1ClipMarks&) {}
    };
    // The clip's marks, made on first use.
    Avm1ClipMarks& ClipMarks(MovieClip* clip);
    // The clip's marks, or null when none were made (all clear).
    const Avm1ClipMarks* FindClipMarks(const DisplayObject* object);

    // Queues the actions of one clip event (ClipEvents.cpp); runs nothing.
    void RaiseClipEvent(DisplayObject* clip, int32_t type, bool skipHandlerBlocks);
    // Initialize records go to initActionQueue, construct records to constructActionQueue,
    // all others to actionQueue.
    void QueueAction(const SwfQueuedAction& record);
    static std::optional<std::u16string_view> ClipEventMethodName(int32_t type);
    bool HasClipEventHandler(DisplayObject* clip, int32_t type);
    int32_t CountUnloadHandlers(MovieClip* clip);
    bool HasPendingUnload(DisplayObject* object);
    // Purges a clip that is being destroyed from the queues and the bookkeeping.
    void ForgetClip(DisplayObject* clip);
    void RunQueuedActionsIfAny();
    // Runs at once the initialize and construct records queued after `sequence`.
    void RunInitAndConstructActionsSince(int64_t sequence);

    // The action runner (QueuedActionRunner.cpp). The caller has opened an AVM1 update
    // boundary; runningActions is set for the whole run.
    void RunQueuedActions();
    // Performs one record by its kind.
    void ExecuteQueuedAction(const SwfQueuedAction& record);
    // Not an unloaded clip, and on the stage (or inside AVM1 content of an AS3 Loader
    // that is still attached).
    bool IsLiveTarget(DisplayObject* object);

    // Keyed by movie clips only.
    GcWeakTable<DisplayObject, Avm1ClipMarks> avm1ClipMarks;

private:
    // The admission rule of the runner: whether the record runs now, is held back for its
    // loaded content, or is dropped; runs it when admitted.
    void AdmitAndRunQueuedAction(const SwfQueuedAction& record);
    void FinishButtonHeldRemovals();
    // The executor's work by kind, without the unload bookkeeping.
    void PerformQueuedAction(const SwfQueuedAction& record);
    // One unload handler of the clip has run: lowers its pending count and, at 0 on a
    // removed clip, completes the removal that waited.
    void FinishUnloadWork(MovieClip* clip);

public:
    // ---- end clip events and action queues ----

    // ---- frame loop ----
    // What UpdateCore grants one run of the frame loop. Counts are 32-bit, times are
    // steady-clock nanoseconds.
    struct FrameLoopBudget {
        // Frames an input record dictates for this update; -1 when none does.
        int32_t forcedFrames = -1;
        // Frames run so far in this update; UpdateCore reads it back as its answer.
        int32_t framesRun = 0;
        // Hard cap (2147483647 when uncapped, 1 in fixed-step mode).
        int32_t maxFrames = 2147483647;
        // Beyond this many frames the time budget applies.
        int32_t softFrames = 0;
        // 0 when no catch-up is allowed.
        int64_t startTime = 0;
        int64_t budgetNs = 0;
        bool measureFrameCost = false;
        // 1000 / frame rate: the step of the interval timers and net streams.
        double frameIntervalMs = 0.0;
    };
    // Benchmark phase totals, in order; the last, unnamed one is the construction total.
    enum class FramePhase : int32_t {
        PreFrame,
        AdvanceFrame,
        EnterFrame,
        FrameConstructed,
        Actions,
        FrameScripts,
        ExitFrame,
        RenderStage3D,
        PostFrame,
        Construction,
    };
    static constexpr int32_t FramePhaseCount = 10;
    // "pre-frame", "advanceFrame", ...; "" for the construction total.
    static const char* FramePhaseName(FramePhase phase) noexcept;
    // The benchmark mode's switch; the totals only grow while it is on.
    static void SetPhaseTiming(bool on) noexcept;
    static bool IsPhaseTimingOn() noexcept;
    static int64_t PhaseTotalNanoseconds(FramePhase phase) noexcept;
    static void ResetPhaseTotals() noexcept;
    // Process-wide: true from the start of a frame's work to its end. A state change
    // outside a frame advances the display tick at once; inside one, the frame's end does.
    static bool IsInsideFrame() noexcept;
    // The SWF version of the movie being updated (version-dependent number parsing reads
    // it); 0 before any update.
    static int32_t CurrentMovieVersion() noexcept;
    // Tests: each step of the frame that has no service of its own to observe reports its
    // name here (null removes the observer). Per thread, like the runtimes.
    static void SetFrameStepObserver(std::function<void(const char* step)> observer);

    // One host update; the answer is the number of movie frames run.
    int32_t Update(float elapsedSeconds);
    // The body of Update's protected region: closes the AVM1 update boundary that Update
    // opened when anything throws.
    static int32_t UpdateGuarded(SwfRuntime* runtime, float elapsedSeconds);
    // Per-update work, the frame allowance and the frames themselves.
    int32_t UpdateCore(float elapsedSeconds);
    // Runs frames until the budget or the scheduler stops it; `framesRun` counts them.
    void RunFrames(FrameLoopBudget& budget);
    // RunFrames, then (also on an exception) leaves the frame, closes the scheduler's
    // advance and restores its allowance to `softFrames`.
    void RunFramesGuarded(FrameLoopBudget& budget);
    // One frame, steps in the fixed order both script machines rely on.
    void RunFrame(FrameLoopBudget& budget);
    void FinishPendingRemovals();
    void AdvanceAvm1ExecutionList();
    // The queue-run rule: the queued AVM1 actions inside an AVM1 update boundary.
    void RunQueuedActionsOfFrame();
    void RunSurfaceUpkeep();
    // End-of-frame AS3 construction pass.
    void RunPendingConstruction();
    // The guarded middle of ConstructFrameImmediately (an AS3 frame scope is open).
    void RunImmediateConstructionStep(MovieClip* clip, bool inStageTree);
    // Builds a clip's new frame at once, inside an AS3 frame scope; at most 16 nested.
    void ConstructFrameImmediately(MovieClip* clip, bool inStageTree);
    static constexpr int32_t MaxImmediateConstructionDepth = 16;
    // Least forms of the loader's frame steps (their full rules come with the AS3 and
    // text-binding machinery).
    void AdvanceAvm2Timelines();
    void ConstructFrameChildren();
    void RunFrameConstruction();
    void RunAvm2FrameScripts();
    void ConstructDetachedClips();
    void ConstructStageChildren();
    void CollectFrameScripts(DisplayObject* object);
    void UpdateStreamSounds();
    void RetryPendingBindings();
    void DispatchLoaderEvents();
    // ---- end frame loop ----

    // ---- network ----
    // Registers a request: its generation, its network key (1 and up, also its ordering
    // key) and its in-flight entry, all in one hold of networkResultsLock.
    SwfNetworkRequestContext RegisterNetworkRequest(std::string address, SwfNetworkResultCallbacks callbacks,
                                                    int64_t exchangeId = 0, NetworkResultPoster::Wrapper wrap = {});
    // Any thread, holding the request's owner lock: ends the request's bookkeeping and
    // queues the action when it is not empty and the request still belongs to us.
    void CompleteNetworkRequest(const std::shared_ptr<NetworkCancellation>& request, int32_t generation,
                                std::function<void()> action, int64_t orderingKey);
    // Any thread: queues a completion (keyed by the thread's current network key).
    void PostNetworkResult(std::function<void()> action);
    // Main thread: runs the completion in the drain `frames` movie frames from now.
    void DeferNetworkCompletion(int64_t frames, std::function<void()> completion);
    // Disowns every request in flight: nothing queued before reaches the movie.
    void CancelAllNetworkRequests();
    size_t InFlightNetworkRequestCount();
    // Main thread, once per update pass: runs due deferred completions and queued results.
    void DrainNetworkResults();
    // Starts an HTTP exchange through the host, recording or replaying it when an input
    // record is made or replayed. Null while replaying (no request goes out).
    static std::shared_ptr<HttpTransfer> SendRecordedHttp(std::shared_ptr<RecordedHttpTable> table, int64_t exchangeId,
                                                          HttpRequest request, HttpCallbacks callbacks);
    // Made on first use; null in a worker's runtime.
    std::shared_ptr<RecordedHttpTable> GetRecordedHttpTable();
    void ReplayRecordedHttp();
    void ClearRecordedHttp();
    // ---- end network ----

    // ---- avm1 timeline children ----
    // Registered classes and library attachment: Avm1RegisteredClasses.cpp. Timeline
    // binding (with BindTimelineChild above): Avm1TimelineBinding.cpp. Every miss ends an
    // operation quietly; nothing here reports.

    // Gives a movie clip's script object the prototype of the class registered for its
    // linkage name (given, or found through the export tables or the definition) and keeps
    // the constructor in pendingClassByClip until the clip is constructed. Only movie clips
    // take classes; a clip that has one pending or applied keeps it.
    void ApplyAvm1RegisteredClass(DisplayObjectContainer* clip, SwfMovieContext* context, uint16_t characterId,
                                  const std::optional<std::u16string>& linkageName);
    // attachMovie: a new instance of an exported symbol at `depth` (display-list form) of
    // `parent`, named, with the init object's members and the registered constructor run,
    // and its initialize, construct and load events queued. Null when anything is missing.
    DisplayObject* AttachMovieFromLibrary(MovieClip* parent, const std::u16string& linkageName,
                                          const std::u16string& instanceName, int32_t depth, Avm1Object* initObject);
    // Copies the init object's own enumerable members onto `target`, last set first,
    // through SetMember (so the target's setters run).
    void CopyAvm1InitObject(Avm1Object* target, Avm1Object* initObject);
    // False only while the frame that exports the name has not loaded yet.
    bool IsExportFrameLoaded(SwfMovieContext* context, const std::u16string& linkageName);
    // Exact name first, then the first export whose name matches ignoring ASCII case.
    static bool LookupExportByName(const SwfMovie* movie, const std::u16string& name, uint16_t& characterId);
    // Runs now the constructor that ApplyAvm1RegisteredClass left for the clip; false when
    // there was none pending.
    bool RunPendingAvm1Constructor(MovieClip* clip);

    // Import chains: at most this many lookups follow a character to the movie that
    // defines it; a longer chain (or a cycle) counts as missing.
    static constexpr int32_t MaxImportLookups = 65;
    // Where an imported character comes from: true with the library's context (null when
    // the library has no context) and the export's id when `characterId` is a resolved
    // import of `context`; false otherwise.
    bool FindImportedCharacter(const SwfMovieContext* context, uint16_t characterId, SwfMovieContext*& source,
                               uint16_t& sourceId) const;
    // True when `characterId` is imported by the context's movie from a library that is not
    // loaded or does not export the name.
    bool HasUnresolvedImport(const SwfMovieContext* context, uint16_t characterId) const;
    // Follows imports from (context, id) to the defining movie; the character there, or
    // null for a broken or overlong chain, an unresolved import or a missing definition.
    std::shared_ptr<SwfCharacter> ResolveCharacterDefinition(SwfMovieContext* context, uint16_t characterId) const;

    // The movie context of the parent's movie, else the first of `movies`, else null.
    SwfMovieContext* ContextOf(const DisplayObject* object) const;
    // Walks a subtree and keeps the text fields whose variable cannot be bound yet.
    void RegisterUnboundTextVariables(DisplayObject* root);
    // True when the character (after imports) carries an AVM1 instance name: a sprite,
    // button or edit-text definition.
    bool IsScriptableCharacter(SwfMovieContext* context, uint16_t characterId);
    // The movie clips of a subtree, parents before children, in child-list order.
    static void CollectMovieClips(DisplayObject* root, std::vector<MovieClip*>& out);
    // Names the unnamed clips, buttons and text fields of the button's current state.
    void NameButtonStateChildren(ButtonObject* button);
    // Least form of the text-variable binder: true when nothing is left to bind (no
    // variable, no AVM1 machine or root, already bound, or bound now), false when the field
    // is off the stage or the variable's target clip does not exist yet.
    bool BindTextFieldVariable(DisplayObject* field, bool retry);
    // Retries the fields of unboundTextVariables; those that bind leave the set. The frame
    // loop's RetryPendingBindings is meant to call it as well.
    void RetryUnboundTextVariables();
    // The next automatic AVM1 instance name ("instance" and the raised counter).
    std::u16string NextAvm1InstanceName();
    // A text field placed from an EditText definition.
    static bool IsAvm1TextField(const DisplayObject* object);
    // ---- end avm1 timeline children ----

    // ---- as3 timeline children ----
    // As3TimelineChildren.cpp (also OnTimelineChildRemoved and AdvanceAvm2Timelines).
    // Binds the named timeline children of `container` to properties of its AS3 instance and
    // constructs them; each instance binds once.
    void BindAvm2NamedChildren(Avm2Object* instance, DisplayObjectContainer* container);
    // The AS3 object whose property refers to the object (set when it was bound), or null.
    Avm2Object* BoundInstanceOf(DisplayObject* object);

    // As3PlacedObjects.cpp.
    // The AS3 class the movie's SymbolClass links to the object's character, or null.
    Avm2Class* TimelineClassOf(DisplayObject* object);
    // Creates or finds the object's AS3 object; null without one.
    Avm2Object* EnsureAvm2Object(DisplayObject* object);
    // Constructs the pending children of `parent` in placement order.
    void ConstructTimelineChildren(DisplayObjectContainer* parent);
    // Takes the objects and their descendants out of the pending-construction maps.
    void ForgetPendingSubtree(const std::vector<DisplayObject*>& children);
    // Builds a freshly wrapped container's first frame and reserves its pending children for
    // the binding of `instance`.
    void PrepareWrappedContainer(Avm2Object* instance, DisplayObject* object);

private:
    // The shared binding rule: stores `childObject` as `owner`'s property of the child's name
    // unless a method or a read-only accessor holds the name, or the name is undeclared on a
    // sealed instance. The child must be named (not automatically) and placed by a timeline.
    void BindTimelineChildProperty(Avm2Object* owner, DisplayObject* child, Avm2Object* childObject);

public:
    // Bound-instance links, kept beside each object (weakly) until display objects carry the field.
    GcWeakTable<DisplayObject, GcObject*> avm2BoundInstances;
    // ---- end as3 timeline children ----

    // ---- document class ----                          DocumentClass.cpp
    // The movie's cached document class name when non-empty, else the first SymbolClass
    // entry whose id is 0 or names no character of the movie; absent when there is none.
    static std::optional<std::u16string> GetDocumentClassName(const SwfMovie& movie);
    // Finds, checks and constructs the root movie's document class on the root clip, then
    // announces the root with "added" and "addedToStage". Every outcome goes to
    // `diagnostics`; no exception leaves it.
    void ConstructRootDocumentClass();
    // The same for a movie loaded into a running AS3 movie, bound to its root container
    // (no Sprite check, no events). False only when the constructor threw an AS3 exception.
    bool ConstructNestedDocumentClass(const std::shared_ptr<SwfMovie>& movie, DisplayObjectContainer* container);
    // ---- end document class ----

    // ==== fields, in declaration order ====

    // Shared services and counters.
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<Avm2ExecutionOptions> avm2ExecutionOptions;
    FrameCostSamples frameCostSamples;

    // AVM1 action queues and clip bookkeeping.
    std::deque<SwfQueuedAction> initActionQueue;
    std::deque<SwfQueuedAction> constructActionQueue;
    std::deque<SwfQueuedAction> actionQueue;
    HashSet<MovieClip*> unloadedClips;
    // Values: the registered AVM1 class (its constructor function object).
    Dictionary<MovieClip*, GcObject*> pendingClassByClip;
    HashSet<MovieClip*> classAppliedClips;
    Dictionary<MovieClip*, PendingAttach> pendingAttachByClip;
    Dictionary<MovieClip*, GcObject*> pendingConstructorByClip;
    HashSet<MovieClip*> onLoadAfterClassClips;
    HashSet<MovieClip*> onLoadAfterAttachClips;
    Dictionary<uint64_t, int32_t> characterLookupCache;
    HashSet<std::u16string> reportedFailureHosts;
    std::deque<Callback> postActionCallbacks;
    bool runningActions = false;
    Dictionary<DisplayObject*, std::shared_ptr<Avm1TextFieldVariableBinding>> textFieldVariableBindings;
    Dictionary<DisplayObject*, std::vector<std::shared_ptr<Avm1TextFieldVariableBinding>>> textFieldBindingsByOwner;
    HashSet<DisplayObject*> unboundTextVariables;
    int32_t initActionPassDepth = 0;

    // AVM2 timeline construction.
    HashSet<DisplayObject*> avm2ConstructedParents;
    HashSet<Avm2Object*> avm2ChildrenBound;
    Dictionary<DisplayObject*, int64_t> avm2PendingConstruction;
    HashSet<DisplayObject*> avm2ConstructionDue;
    int64_t placementSequence = 0;
    std::vector<ChildConstruction> childConstructionList;

    // Sound.
    Dictionary<uint16_t, Avm2SoundTarget> avm2SoundHandles;
    Dictionary<std::string, uint16_t> avm2SoundHandleByKey;
    Dictionary<MovieClip*, SwfAudioManager*> streamSoundChannels;
    bool soundEnabled = false;
    float playerVolume = 1.0f;
    float masterVolume = 1.0f;
    float masterPan = 0.0f;
    bool soundActive = true;
    int32_t nextAvm2SoundHandle = 65535;

    // Pointer buttons and network.
    DisplayObjectContainer* rightMouseDownTarget = nullptr;
    DisplayObjectContainer* middleMouseDownTarget = nullptr;
    bool pointerInsideStage = true;
    Dictionary<int32_t, int32_t> keyPressCounts;
    std::mutex networkResultsLock;
    NetworkResultQueue networkResults;
    int64_t frameCounter = 0;
    std::vector<DeferredCompletion> deferredCompletions;
    std::shared_ptr<RecordedHttpTable> recordedHttp;
    std::shared_ptr<NetworkOwner> networkOwner;
    Dictionary<NetworkCancellation*, std::shared_ptr<NetworkCancellation>> inFlightRequests;
    int32_t requestGeneration = 0;
    Dictionary<MovieClip*, std::shared_ptr<Avm1LoadedContent>> loadedContentByClip;
    std::unique_ptr<StartupWrapperWatch> startupWrapperWatch;
    bool usesExecutionList = false;
    std::vector<PendingContentLoad> pendingContentLoads;
    bool fixedStep = false;
    bool startPaused = false;
    std::vector<SwfByteBlock> keyScanSources;
    std::shared_ptr<SwfMovie> rootMovie;

    // Script machines and display list. Managed objects are the heap's; the AVM2 machine
    // is the runtime's own and goes with it.
    std::bitset<256> usedKeyMask;
    uint64_t keyScanCursor = 0;
    std::shared_ptr<SwfKeyScanJob> keyScanJob;
    Stage* stage = nullptr;
    MovieClip* rootClip = nullptr;
    Avm1Interpreter* avm1 = nullptr;
    SwfAudioManager* audio = nullptr;
    // Held by the root movie context, which traces it.
    SwfMovieSoundState* rootMovieSoundState = nullptr;
    SwfInputManager* input = nullptr;
    std::unique_ptr<Avm2Runtime> avm2;
    Avm2Object* documentObject = nullptr;
    std::chrono::steady_clock::time_point movieClockStart{};
    int64_t movieClockTotal = 0;
    std::array<int64_t, 2> movieClockState{};
    bool movieClockStarted = false;
    bool movieClockRunning = false;
    double speed = 1.0;
    std::vector<SwfMovieContext*> movies;
    Dictionary<std::u16string, ImportRecord> importedLibraries;
    Dictionary<std::u16string, std::u16string> failedImports;
    HashSet<std::u16string> importsInProgress;
    // The runtime's alone; shared only because its class is defined elsewhere.
    std::shared_ptr<SwfDeviceFontProvider> deviceFonts;
    SwfFrameScheduler frameScheduler;

    // Events and state version.
    MulticastEvent<MovieClip*, const SwfByteBlock&> frameActionHooks;
    MulticastEvent<DisplayObject*, uint32_t> clipEventHooks;  // the clip and its clip-event flag
    MulticastEvent<const std::shared_ptr<SwfStartSoundCommand>&> TimelineSoundStarted;
    MulticastEvent<MovieClip*, Bytes, int32_t> SoundStreamBlock;
    MulticastEvent<> StateChanged;
    MulticastEvent<DisplayObject*> NestedMovieLoaded;
    MulticastEvent<GcObject*> ObjectEvent;
    int64_t stateVersion = 0;
    MulticastEvent<const Avm1NavigationRequest&> navigationRequested;
    MulticastEvent<const Avm1FsCommandRequest&> fsCommandRequested;
    Dictionary<int32_t, int32_t> navigationSubscriptionMap;
    Dictionary<int32_t, int32_t> fsCommandSubscriptionMap;

    // Player-supplied settings and hooks (set before Load).
    std::function<bool(DisplayObject*)> drawHook;
    std::function<bool(int32_t)> inputHook;
    bool movieRunning = true;
    bool audioUpdateMode = false;
    std::function<bool()> pendingWorkProbe;
    bool halted = false;
    std::string saveFolder;
    std::u16string movieUrl;
    std::u16string pageUrl;
    std::string gameFilesRoot;
    std::u16string flashVars;
    bool contextFlag = false;
    std::function<Bytes(const std::u16string& address)> nestedMovieFetchHook;
    std::function<void(const std::u16string& address)> importObserver;
    std::function<void()> avm2Hook1;
    std::function<void()> avm2Hook2;
    std::u16string avm2Text;
    std::function<void(Avm2NetworkRequest*)> avm2NetworkTransport;
    std::function<void()> avm2Hook3;
    std::shared_ptr<void> sharedService;
    std::function<void()> avm2Hook4;
    std::shared_ptr<ISwfPrinter> printer;
    std::function<void()> avm1DataTransportHook;
    std::function<void()> avm1Hook1;
    std::function<void()> avm1Hook2;
    std::array<bool, 2> urlOptions{};
    int32_t playerVersion = 32;
    StageSettings stageSettings;
    std::shared_ptr<SwfInputConfiguration> inputConfiguration;
    std::function<void()> inputManagerHook;
    std::optional<bool> inputOption;
    bool workerFlag = false;
    bool desktopApplication = false;
    std::string desktopApplicationPath;
    std::u16string desktopApplicationText;

    // AVM2 loading and script bookkeeping.
    AbcLoadState abcLoadState;
    GcWeakTable<ButtonObject, bool> avm2ButtonsConstructed;
    std::map<const void*, std::shared_ptr<TimelineClassCache>> timelineClassCaches;
    LastClassCache lastClassCache;
    bool documentClassErrorsQuiet = false;
    std::function<void()> fieldRunFontResolver;
    std::vector<FinishedLoaderLoad> finishedLoaderLoads;
    Dictionary<DisplayObject*, std::vector<SwfQueuedAction>> deferredActionsByContent;
    Dictionary<DisplayObject*, NestedLoad> nestedLoadsByTarget;
    std::u16string qualityRequest;

    // Sound upkeep, input method and pointer state.
    HashSet<MovieClip*> streamSoundClips;
    int32_t streamSoundClipCount = 0;
    HashSet<MovieClip*> previousStreamSoundClips;
    std::vector<GcObject*> streamSoundScratch;
    std::vector<GcObject*> streamSoundScratch2;
    int64_t surfaceUpkeepCounter = 0;
    double smoothedUpdateSeconds = 0.0;
    DisplayObject* pointerTarget = nullptr;
    std::function<DisplayObject*(DisplayObject*)> pointerHook;
    SwfSoftKeyboard* softKeyboard = nullptr;
    std::array<int64_t, 3> softKeyboardState{};
    ImeState imeState;
    HoverState hoverState;
    std::vector<GcObject*> pointerScratch;
    std::vector<GcObject*> pointerScratch2;
    ImmediateConstruction immediateConstruction;
    std::vector<DisplayObject*> stageChildrenScratch;
    std::vector<DisplayObject*> parentlessClips;
    TimelineState timelineState;
    bool avm1PrecompileListBuilt = false;
    std::vector<Avm1PrecompileEntry> avm1PrecompileList;
    std::vector<Avm1PrecompileEntry> avm1PrecompileScratch;
    uint64_t avm1PrecompileCursor = 0;

    // Workers, frame lists and presentation.
    SwfWorkerHost* workerHost = nullptr;
    bool isWorker = false;
    IAvm2WorkerHost* workerSharedState = nullptr;
    Avm2Object* workerObject = nullptr;
    std::chrono::steady_clock::time_point phaseStamp{};
    bool runningEarlyActions = false;
    int32_t avm1InstanceCounter = 0;
    std::vector<DisplayObject*> pendingRemovals;
    std::vector<MovieClip*> timelineClipsToFinish;
    std::vector<DisplayObject*> newParentlessObjects;
    MovieClip* avm1ExecutionListHead = nullptr;
    MovieClip* lastRootLoadClip = nullptr;
    SwfQuality quality = SwfQuality::High;
    std::u16string qualityName = u"HIGH";
    MulticastEvent<const std::shared_ptr<SwfContextMenu>&> contextMenuOpened;
    MulticastEvent<const std::shared_ptr<SwfContextMenu>&> contextMenuClosed;
    bool settingsOnlyMenu = false;
    std::shared_ptr<SwfContextMenu> openMenu;
    std::deque<Callback> pendingMenuActions;
    SwfCaptureHub* captureHub = nullptr;
    MulticastEvent<> settingsPanelRequested;
    MulticastEvent<int32_t> settingsItemSelected;
    std::function<void(const std::shared_ptr<SwfContextMenu>&)> extraMenuItems;
    MulticastEvent<bool> enteredFullScreen;
    bool movieFullScreen = false;
    bool hostFullScreen = false;
    bool hostFullScreenKnown = false;
    Bytes pendingRootMovieBytes;
    std::u16string pendingRootMovieUrl;
    bool activationKnown = false;
    bool activationDelivered = false;
    bool activationLatest = false;
    SurroundingsState surroundingsState;
};

}  // namespace Core

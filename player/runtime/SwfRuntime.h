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
//   ---- loading and state ----                         SwfRuntime.cpp
//   ---- managed object factories ----                 SwfRuntimeFactories.cpp
//   ---- clip events and action queues ----            ClipEvents.cpp, QueuedActionRunner.cpp
//   ---- frame loop ----                               FrameLoop.cpp
//   ---- movie loading, update and shutdown ----        MovieLoading.cpp, RuntimeUpdate.cpp, RuntimeShutdown.cpp
//   ---- network ----                                  player/network/*.cpp
//   fields, in declaration order (teardown runs in reverse)
//
// Threads: everything belongs to the runtime's own thread (the main thread, or its worker's),
// except `networkOwner` (its own lock) and the network block (`networkResults`,
// `inFlightRequests`, `requestGeneration`) guarded by `networkResultsLock`.

#include <array>
#include <atomic>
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
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/core/Exception.h"
#include "base/core/FrameCostAverage.h"
#include "base/core/HashSet.h"
#include "base/core/MulticastEvent.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcWeakTable.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/IMovieClipHost.h"
#include "display/object/DisplayTypes.h"
#include "player/network/NetworkResultQueue.h"
#include "player/network/SwfNetworkTypes.h"
#include "player/runtime/SwfQueuedAction.h"
#include "player/runtime/Stopwatch.h"
#include "player/services/Avm1StartupWrapperWatch.h"
#include "player/services/SwfFrameScheduler.h"
#include "swf/SwfByteBlock.h"
#include "swf/display/SwfPlaceCommand.h"

class Avm1Context;
class Avm1DataRequest;
class Avm1Interpreter;
enum class Avm1SandboxType : int32_t;
class Avm1Object;
struct Avm1Value;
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
class SwfEditTextCharacter;
class TextFieldObject;
struct TextSelectionOverlay;
class SwfDiagnostics;
class SwfButtonCharacter;
class SwfFontCharacter;
class IButtonBuildHost;
class SwfInputManager;
struct SwfKeyEventData;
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
struct SwfExternalValue;
struct Avm1NavigationRequest;
namespace Gfx {
class Texture2D;
}
struct Avm2ExecutionOptions;
struct SwfInputConfiguration;
struct SwfStartSoundCommand;
struct SwfSoundBinding;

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
        // The same host as the clip knew it (the runtime itself for clips it owns).
        Display::IMovieClipHost* previousOwner = nullptr;
        int32_t previousMovieIndex = 0;
        bool previousLoadedContentRoot = false;
        SwfMovieContext* loadedContext = nullptr;
        // Set when an image, not a movie, was loaded: its bytes and what shows them.
        Bytes image;
        std::shared_ptr<Gfx::Texture2D> texture;
        std::optional<std::u16string> imageUrl;
        std::optional<std::u16string> imageWebUrl;
    };

    // An AVM1 text field bound to a variable path.
    struct Avm1TextFieldVariableBinding {
        DisplayObject* field = nullptr;
        // The object that owns the variable (an AVM1 object or a display object).
        GcObject* owner = nullptr;
        std::u16string variablePath;
        // The script object that holds the variable (owner's) and the member's name.
        Avm1Object* target = nullptr;
        std::u16string member;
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
    // Whether the game's own art paints the bars beside a scaled stage (UpdateSurroundings).
    struct SurroundingsState {
        struct Bar {
            float x = 0, y = 0, width = 0, height = 0;
        };
        // Smoothed share of covered measurements; negative until the first covered one.
        float fillDecision = -1.0f;
        // Seconds since the last measurement (0.5 makes the first update measure).
        float threshold = 0.5f;
        // All seconds given to the update (trace lines only).
        double clock = 0.0;
        // Measurements in a row that disagree with the stage's flag.
        int32_t streak = 0;
        // 0..3: each decision after the first makes the next one slower.
        int32_t damping = 0;
        // Seconds of agreeing measurements since the last decision or damping step.
        float stableTime = 0.0f;
        bool decided = false;
        // Last measurement: covered samples / samples, art samples / samples.
        float coveredShare = 0.0f;
        float artShare = 0.0f;
        // Twips.
        std::vector<Bar> bars;
        // The art collected by the last measurement, with its stage bounds and alpha.
        // Traced: the objects.
        std::vector<DisplayObject*> objects;
        std::vector<DisplayRect> artBounds;
        std::vector<float> artAlpha;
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

    // ---- loading and state ----
    // (Load, Shutdown and NotifyStateChanged: see "movie loading, update and shutdown".)
    // SWF version of the movie the object belongs to; as GetDisplayObjectSwfVersion.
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
        // Its removal, or an ancestor's, was deferred while this clip still had unload
        // handlers queued (set over the whole subtree by RemoveAvm1Clip).
        bool keptForUnload = false;
        // RemoveAvm1Clip deferred its removal: it waits in pendingRemovals at depth ~depth.
        bool unloadDeferred = false;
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

    // ---- input dispatch (InputDispatch.cpp) ----
    // Subscribes the runtime to its input manager's events and sets the manager's hooks.
    void WireInputManager();
    // The AVM1 button or button-like object under a stage point (AVM2: the interactive
    // object); the stage when nothing is hit, null without a stage.
    DisplayObject* ResolvePointerTargetAtPoint(const DisplayPoint& point);
    // Mouse move/down/up and key down/up for every clip, then the listener broadcast.
    void DispatchGlobalClipEvent(uint32_t flags);
    // A pointer event aimed at one object.
    void DispatchObjectClipEvent(DisplayObject* object, uint32_t flags);
    // Climbs from the target to the first button or clip that handles the event.
    void DispatchAvm1ButtonEvent(DisplayObject* target, uint32_t type);
    void DispatchMouseWheel(float steps);
    // Once per frame: a change of the host's full-screen state (not the first look) goes
    // to the AVM1 Stage listeners as "onFullScreen".
    void CheckFullScreenChange();
    // The AVM1 Sound class's lookups: the sound a linkage name exports in the movie that
    // made the object (imports followed), and the stop of every sound started for it.
    SwfSoundBinding ResolveSoundBinding(DisplayObject* object, const std::u16string& name);
    void StopClipSounds(DisplayObject* object);
    // The bytes of a local file the address names from the owner's movie (a game file, or
    // a file address inside the movie's folders); null otherwise or when it cannot be read.
    std::shared_ptr<const std::vector<uint8_t>> TryReadLocalFile(const std::u16string& address, DisplayObject* owner);
    // Key-press button conditions and keyPress clip handlers for a SWF key code, in
    // display order; true when something was queued.
    bool DispatchKeyPress(DisplayObjectContainer* container, int32_t key, bool skipButtons);
    // The SWF button key code of a key: the character itself for 32..126, else the
    // code of the navigation and editing keys, 0 for the rest.
    static int32_t ToSwfKeyCode(int32_t keyCode, int32_t charCode);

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
    // The executor's work by kind (RunQueuedAction), without the unload bookkeeping.
    void PerformQueuedAction(const SwfQueuedAction& record);
    // One unload handler of the clip has run: lowers its pending count and, at 0 on an
    // unloaded clip, calls its unload-finished step (completes a removal that waited).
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
    static void PublishCurrentMovieVersion(int32_t version) noexcept;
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
    // Rounds of new parentless objects one pass takes: constructors that make such an
    // object in every round would otherwise hold the frame forever. What is left waits
    // for the next frame's pass.
    static constexpr int32_t MaxParentlessConstructionRounds = 64;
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
    // True when nothing is left to bind (no variable, no AVM1 machine or root, already
    // bound, or bound now), false when the field is off the stage or the variable's target
    // object does not exist yet. With syncValue the field takes the variable's value, or a
    // defined field's text creates the variable.
    bool BindTextFieldVariable(DisplayObject* field, bool syncValue);
    // Retries the fields of unboundTextVariables; those that bind leave the set. The frame
    // loop's RetryPendingBindings is meant to call it as well.
    void RetryUnboundTextVariables();
    // The next automatic AVM1 instance name ("instance" and the raised counter).
    std::u16string NextAvm1InstanceName();
    // A text field placed from an EditText definition.
    static bool IsAvm1TextField(const DisplayObject* object);
    // ---- end avm1 timeline children ----

    // ---- AVM1 script-made text fields and variable binding (Avm1TextFieldBinding.cpp) ----
    // createTextField: a named field of the size (pixels) placed at the stored depth.
    TextFieldObject* CreateTextField(MovieClip* parent, const std::u16string& name, int32_t depth, float x, float y,
                                     float width, float height);
    // The text-field hooks of the AVM1 context: creation, variable changes, member writes.
    void InstallAvm1TextFieldHooks(Avm1Context* context);
    // The path before the last "." or ":" and the member after it (always true).
    static bool SplitVariableName(const std::u16string& name, std::u16string& path, std::u16string& member);
    // Elements of a variable path; "/", ":" and "." separate, ".." stands alone.
    static std::vector<std::u16string> SplitVariablePath(const std::u16string& path);
    // The nearest movie clip above the field, else the root clip.
    MovieClip* GetTextFieldBindingOwner(DisplayObject* field);
    // The object that holds the variable, null when a step of its path finds no object.
    Avm1Object* ResolveTextFieldVariableTarget(DisplayObject* field, const std::u16string& variable,
                                               std::u16string& member);
    // TextField.variable: the old binding goes, a defined field shows its initial text
    // again, and the new variable is bound (or waits in unboundTextVariables).
    void RebindTextFieldVariable(TextFieldObject* field, const std::optional<std::u16string>& name);
    // The value as the field's text (as HTML for a field that shows HTML).
    void SetTextFieldFromValue(TextFieldObject* field, const Avm1Value& value);
    // A member write on an object that bound fields follow.
    void OnAvm1DisplayMemberSet(Avm1Object* object, const std::u16string& name, const Avm1Value& value);
    // The field's text (its HTML text in HTML mode) into its variable.
    void WriteBackTextFieldVariable(TextFieldObject* field);
    int32_t GetTextFieldSwfVersion(TextFieldObject* field);
    // The stage's text-selection provider: the selection and blinking caret a field shows
    // now, or null when it shows none.
    std::shared_ptr<const TextSelectionOverlay> GetTextFieldSelectionView(TextFieldObject* field);
    // The focused field, caret and text length the caret blink last started from; only
    // compared, never followed.
    const TextFieldObject* caretMemoryField = nullptr;
    int32_t caretMemoryIndex = -1;
    int32_t caretMemoryLength = -1;
    // ---- end AVM1 script-made text fields ----

    // ---- avm1 clips made by scripts ----                Avm1ScriptClips.cpp
    // createEmptyMovieClip: a new clip with an empty one-frame timeline, hosted by the
    // runtime, named, of the parent's movie, at `depth` (display-list form, no range test).
    // Null without a parent.
    MovieClip* CreateEmptyMovieClip(MovieClip* parent, const std::u16string& name, int32_t depth);
    // duplicateMovieClip: a copy of the source in the source's parent at `depth`
    // (display-list form), with the source's transforms; a clip also takes its clip events
    // and drawing, then load, initialize and construct are raised (or its registered class
    // is constructed instead). Null when the source cannot be copied or the depth is out
    // of range.
    DisplayObject* DuplicateMovieClip(DisplayObject* source, const std::u16string& name, int32_t depth,
                                      Avm1Object* initObject);
    // A text field made again from its character (fields made by script have none: null).
    DisplayObject* DuplicateTextField(TextFieldObject* source, const std::u16string& name, int32_t depth);
    // Buttons and videos: made again from the same character, which must give the same class.
    DisplayObject* DuplicatePlainObject(DisplayObject* source, const std::u16string& name, int32_t depth);
    // ---- end avm1 clips made by scripts ----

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

    // ---- movie loading, update and shutdown ----
    // MovieLoading.cpp, RuntimeUpdate.cpp (with Update, UpdateGuarded and UpdateCore of the
    // frame loop block), RuntimeShutdown.cpp.
    //
    // Existing fields under the names of the loading Parts: movieContexts = `movies`,
    // renderQuality = `quality`, initialQualityName = `qualityRequest`, inputManager =
    // `input`, audioEnabled = `soundEnabled`, audioOutputOn = `soundActive`, volume /
    // scriptVolume / scriptPan = `playerVolume` / `masterVolume` / `masterPan`,
    // rootAudioManager = `audio`, rootStreamSoundState = `rootMovieSoundState`,
    // avm1LoadScan = `startupWrapperWatch`, soundStreamBlockEvent = `SoundStreamBlock`,
    // clockHeld = `startPaused`, paused = `halted`, playing = `movieRunning`, smoothedDt =
    // `smoothedUpdateSeconds`, frameCost = `frameCostSamples`, moreWorkPending =
    // `pendingWorkProbe`, pendingLoadBytes = `pendingContentLoads`, updateRequestCount /
    // updateRequested = `stateVersion` / `StateChanged`, streamVoices =
    // `streamSoundChannels`, deterministicAudio = `audioUpdateMode`, explicitLocal =
    // `urlOptions[1]`, trustLocal = `contextFlag`, scale / align / menu = `stageSettings`.

    // Shuts the runtime down, then parses `swf` and builds the running movie: root movie
    // context, stage, root clip, sound, input wiring and the script machine. Throws what
    // the SWF reader throws for bytes that are not a movie (the runtime is then empty).
    void Load(const std::vector<uint8_t>& swf, SwfQuality quality, bool withAudio, bool withInput);
    // The same from an already parsed movie, without a script machine and without input.
    // A runtime that holds a movie is shut down first. Throws ArgumentNullException for null.
    void Load(std::shared_ptr<SwfMovie> movie);
    // Empties the runtime: pending work, machines, sounds, subscriptions, display list and
    // per-movie tables. A second call finds nothing to do.
    void Shutdown();
    // One display-update request: raises the request count (`stateVersion`), advances the
    // display tick when no frame runs, raises StateChanged.
    void NotifyStateChanged();

    // The player's controls of the movie clock. SetPaused is a recordable player call:
    // recorded while an input record is made, ignored live while one replays.
    void SetPaused(bool paused);
    // Speeds that are not above 0 (NaN included) or not finite become 1.
    void SetSpeed(double speed);
    // The application was minimised: each script machine that exists hears of it through
    // its deactivation hook (when set). A hook that throws is reported to the diagnostics
    // ("Deactivation failed: ", Avm1 or Avm2 category) and the other hook still runs.
    // RuntimeDeactivation.cpp.
    void NotifyDeactivated();

    // The automatic quality (High8x8's value 4) resolved from the movie's shape edge total;
    // other values unchanged.
    SwfQuality ResolveQuality(SwfQuality requested) const;
    // Applies a script-visible quality name (trimmed, any case); unknown names are reported
    // and change nothing.
    void SetQualityByName(const std::u16string& name);

    // Whether a clip takes pointer input (button clip events, or AVM1 button handlers).
    bool IsMouseActiveClip(MovieClip* clip);
    // The stage's automatic focus-rectangle rule.
    bool WantsAutomaticFocusRect();
    // Keeps the AVM1 text-field variable bindings in step with the display list.
    void PruneTextFieldBindings();
    void DropTextFieldBinding(const std::shared_ptr<Avm1TextFieldVariableBinding>& binding);
    // The stream-sound handler subscribed to SoundStreamBlock while sound is on.
    void OnStreamSoundBlock(MovieClip* clip, const Bytes& block, int32_t frame);

    void TraceLoading(GcTracer& tracer);

    // ---- update steps (RuntimeUpdate.cpp, Surroundings.cpp) ----
    // The caret shows for the first half of every second of the caret clock.
    static bool IsCaretVisible(double caretSeconds, double caretBase) noexcept;
    // The monotonic deadline of the spare-time work after an update, or nothing when too
    // little time is left. `progress` is the share of the next frame period already owed
    // (0..1); `period` is in seconds.
    static std::optional<int64_t> IdleWorkDeadline(int64_t now, int32_t framesRun, bool movieRuns, double period,
                                                   double progress, int64_t hostStamp, int64_t previousHostStamp);
    // Background preparation of every movie context until `deadline` (monotonic ns).
    void RunIdleWork(int64_t deadline);
    // Host state the movie sees: activation, camera and microphone access, queued menu
    // actions (16 at most per update).
    void RunUpdateUpkeep();
    static constexpr int32_t MaxMenuActionsPerUpdate = 16;
    // A replayed update that ran other than `expected` frames (-1: none dictated) leaves
    // the record; the record session logs the first such report of a replay.
    static void CheckReplayedFrames(int32_t framesRun, int32_t expected);
    // Stable partition: loads into targets on a stage first.
    static void OrderPendingContentLoads(std::vector<PendingContentLoad>::iterator first,
                                         std::vector<PendingContentLoad>::iterator last);
    // Builds loaded bytes into the target; false for a missing target or no bytes.
    bool LoadNestedMovieFromBytes(DisplayObject* target, const Bytes& bytes, Avm2Object* loaderInfo);
    // The AS3 loader's body behind LoadNestedMovieFromBytes (events, parsing into a new
    // movie context); installed by the AS3 loader. Without it the bytes are dropped.
    std::function<bool(DisplayObject* target, const Bytes& bytes, Avm2Object* loaderInfo)> nestedBytesLoader;
    // Measures, every half second, whether the art beyond the stage edge covers the bars
    // of a show-all or no-scale stage, and turns the bars off once it steadily does.
    void UpdateSurroundings(float elapsedSeconds);
    // One measurement: {covered, measured}.
    std::pair<bool, bool> MeasureSurroundings(Stage* target);
    void CollectSurroundingArt(DisplayObject* object, float alpha, int32_t depth);

    // The address of the movie loaded last in this process, and that movie (its
    // SwfMovie::Identity answers the process-wide movie identity); empty before any load.
    static std::u16string PublishedMovieUrl();
    static std::shared_ptr<SwfMovie> PublishedMovie();

private:
    // Load's steps from the quality on: root context, stage, root clip, clock, sound and
    // input. `timingMark` is the load timer's mark (null: no timing).
    void BuildLoadedMovie(const std::shared_ptr<SwfMovie>& movie, SwfQuality requestedQuality, bool withInput,
                          int64_t* timingMark);

public:

    // Input bytes kept for an AS3 movie whose file cannot be rebuilt from the parsed body.
    Bytes sourceBytes;
    // Movie contexts by absolute address (the root's own address when it is absolute).
    Dictionary<std::u16string, SwfMovieContext*> movieContextsByUrl;
    // Set by the ABC loader; cleared by Load.
    bool verifyErrorSeen = false;
    // Frames per second, clamped to 0.01..1000 (from the header at load, then the stage).
    float frameRate = 12.0f;
    // Host-frame stamps (monotonic nanoseconds) of this Update and the one before.
    int64_t hostStamp = 0;
    int64_t previousHostStamp = 0;
    // Caret blink clock: all positive elapsed time given to Update, and its phase origin.
    double caretClock = 0.0;
    double caretBase = 0.0;
    // Next SoundStreamBlock frame expected per clip, and the frame counter at its last block.
    Dictionary<MovieClip*, int32_t> streamExpectedFrame;
    Dictionary<MovieClip*, int64_t> streamLastBlockTick;
    // Subscriptions made at load and removed by Shutdown (0 = none).
    uint32_t soundStreamSubscription = 0;
    uint32_t timelineSoundSubscription = 0;
    static constexpr size_t InputSubscriptionCount = 12;
    std::array<uint32_t, InputSubscriptionCount> inputSubscriptions{};
    // ---- end movie loading, update and shutdown ----

    // ---- character instantiation ----
    // CharacterInstantiation.cpp, with both InstantiateFrom, InstantiateExportedSymbol and
    // ReplaceCharacter above. Every failure answers null and leaves the display list alone.

    // Follows (context, id) through import redirects to the movie that defines the
    // character, at most MaxImportLookups steps; a null context means the first one. False
    // for a longer chain, an import whose library has not arrived, or a missing definition;
    // the out values then hold how far the walk got.
    bool ResolveCharacter(SwfMovieContext* context, uint16_t characterId, SwfMovieContext*& holder,
                          uint16_t& resolvedId, std::shared_ptr<SwfCharacter>& character);
    // True when the id is in the context's import set, or its movie declares the id
    // through ImportAssets (until the loader fills every import set).
    static bool IsImportedCharacter(const SwfMovieContext* context, uint16_t characterId);
    // True when any loaded movie defines the id.
    bool IsCharacterIdInUse(uint16_t characterId) const;
    // The symbol class searched through all movies, the given context's first.
    DisplayObject* InstantiateExportedSymbol(SwfMovieContext* context, const std::u16string& className,
                                             MovieClip* parent, const std::shared_ptr<SwfPlaceCommand>& command);
    // An AS3 timeline symbol by class name, on its first frame; null for shapes and edit
    // text (the class builds those itself) and when no movie has the class.
    DisplayObject* InstantiateAvm2Symbol(const std::u16string& className);
    // The SymbolClass entry of the name, also written with "." for "::"; false with id 0.
    static bool FindSymbolClassId(const std::shared_ptr<SwfMovie>& movie, const std::u16string& name,
                                  uint16_t& characterId);
    std::shared_ptr<SwfFontCharacter> FindFontCharacter(int32_t movieId, uint16_t fontId);
    // A text field with the settings, initial text and embedded font of a DefineEditText
    // character (EditTextFields.cpp); a null context means the first movie.
    TextFieldObject* CreateTextFieldFromCharacter(SwfMovieContext* context,
                                                  const std::shared_ptr<SwfEditTextCharacter>& character);
    // The device-font provider of the loaded movie, made when missing.
    SwfDeviceFontProvider& EnsureDeviceFonts();
    // A button with its state containers filled from the character's records (all four in
    // AVM2 mode, up and hit with a state-change callback in AVM1 mode). Null when the
    // character's states are being filled already (a button that shows itself).
    ButtonObject* CreateButton(const std::shared_ptr<SwfButtonCharacter>& character, SwfMovieContext* context,
                               bool nameIfUnnamed);
    // "SwfShapeCharacter", "SwfSpriteCharacter", ... by the first class that matches, else
    // "SwfCharacter".
    static const char* CharacterKindName(const SwfCharacter& character);

    // Containers (sprites, buttons) nest at most this deep, and a character holds at most
    // MaxSelfNesting instances of itself on its ancestor chain: a sprite that places itself
    // on its first frame would otherwise build until the stack runs out.
    static constexpr int32_t MaxContainerNesting = 256;
    static constexpr int32_t MaxSelfNesting = 16;
    // Objects built in one movie frame (loading counts as one): sprites that each place
    // the next twice would otherwise grow the display list exponentially.
    static constexpr int32_t MaxInstantiationsPerFrame = 65536;

    // Resolved ids already reported as not placeable; never cleared.
    HashSet<uint16_t> unplaceableCharacterReports;
    // The runtime's face towards ButtonBuilder; made on first use, lives with the runtime.
    std::shared_ptr<IButtonBuildHost> buttonBuildHost;
    // The frame (frameCounter) whose objects instantiationCount counts.
    int64_t instantiationFrame = -1;
    int32_t instantiationCount = 0;

    // InstantiateFrom with the object whose ancestors the nesting limits count from (the
    // parent, or the button whose state is being filled).
    DisplayObject* InstantiateCharacter(SwfMovieContext* context, uint16_t characterId, MovieClip* parent,
                                        const std::shared_ptr<SwfPlaceCommand>& command, DisplayObject* container);
    // The object of the resolved character by its kind; null for kinds that place nothing.
    DisplayObject* BuildCharacterObject(SwfMovieContext* holder, const std::shared_ptr<SwfCharacter>& character,
                                        const std::shared_ptr<SwfPlaceCommand>& command);
    // False (reported) when a container character may not go below `container`.
    bool MayNestContainer(const std::shared_ptr<SwfCharacter>& character, uint16_t resolvedId,
                          DisplayObject* container);
    // ---- end character instantiation ----

    // ---- avm1 action queue and timeline host operations ----
    // Avm1ActionQueue.cpp: the producers (with QueueFrameActions above), queue helpers and
    // the warm-up walk; QueuedActionRunner.cpp: the executor. TimelineHostOperations.cpp:
    // IsAvm2Timeline, the host operations declared with the display-list interfaces above
    // (InitializeImmediately, OnTimelineChildAdded, CapturesRemovedSubtree,
    // AddToExecutionList, RemoveAvm1Clip) and the ones below.
    //
    // Field names of this area that live elsewhere in the runtime: the execution list head
    // is avm1ExecutionListHead, the clips whose removal waits for unload handlers are in
    // pendingRemovals, AS3 timeline child order is avm2PendingConstruction with its counter
    // placementSequence, the init-action pass depth is initActionPassDepth. The class
    // tables: pendingClassConstructors = pendingClassByClip, constructedClips =
    // classAppliedClips, pendingClassBindings = pendingAttachByClip, loadAfterBinding =
    // onLoadAfterAttachClips, deferredConstructorCalls = pendingConstructorByClip,
    // loadAfterConstruct = onLoadAfterClassClips.

    // The executor: performs one record by its kind, then, for unload handler records,
    // lowers the target's pending unload count (also when the record threw).
    void RunQueuedAction(const QueuedAvm1Action& record);
    // Button condition actions for a pointer event (press, release, releaseOutside,
    // rollOver, rollOut, dragOver, dragOut); other events queue nothing. Throws
    // NullReferenceException when the button has neither an enclosing clip nor a root.
    void QueueButtonActions(ButtonObject* button, int32_t event);
    // Key-press condition actions whose key code is the low 8 bits of `keyCode`.
    bool QueueButtonKeyActions(ButtonObject* button, int32_t keyCode);
    // The button's script handler (onPress ...) for SWF 6 and later.
    void QueueButtonHandlerEvent(ButtonObject* button, int32_t event);
    // Buttons get their condition actions and handler, clips their clip event.
    void DispatchButtonEvent(DisplayObjectContainer* container, int32_t event);
    // Takes the first record whose sequence is above `mark`, rotating every record of the
    // queue once so the others keep their order. False (and `out` cleared) when none is.
    static bool TakeNewerAction(std::deque<QueuedAvm1Action>& queue, int64_t mark, QueuedAvm1Action& out);
    bool IsLiveActionTarget(DisplayObject* container);
    bool IsOnStageDataTarget(const Avm1TextFieldVariableBinding& binding);
    // Hands the action blocks of frames [firstFrame, firstFrame + frameCount) (and, with
    // `recurse`, of the first frame of every sprite they place) to the background compile
    // queue. Nesting below MaxWarmUpDepth is not walked.
    void QueueTimelineWarmUp(const std::shared_ptr<SwfTimeline>& timeline, int32_t firstFrame, int32_t frameCount,
                             bool recurse, int32_t depth);
    static constexpr int32_t MaxWarmUpDepth = 8;
    // Runs the registered constructor left for the clip, once; false when none was left or
    // it already ran.
    bool ConstructClipClass(MovieClip* clip);

    // Whether a placement that a rewinding timeline skips must be re-created so that its
    // unload script can run.
    bool NeedsRewindRecreation(SwfMovieContext* context, MovieClip* clip,
                               const std::shared_ptr<SwfPlaceCommand>& command);
    // A clip used as a button: the "_up", "_over" or "_down" frame of the event, if labelled.
    void GotoButtonStateFrame(MovieClip* clip, int32_t event);
    // A timeline reached the frame that holds `block`: queued on the init-action queue
    // once it is due, at most once per block and sprite.
    void RunInitActions(SwfMovieContext* context, const std::shared_ptr<SwfInitActionBlock>& block);
    // A sprite's first clip was just made: its listed init-action blocks run at once.
    void RunInitActionsOnFirstUse(SwfMovieContext* context, uint16_t spriteId, MovieClip* clip);
    // The movie-wide pass: blocks before each import, then the imported library's blocks,
    // then the rest. `visited` holds movie ids and guards against import cycles.
    void RunMovieInitActions(SwfMovieContext* context, MovieClip* root, HashSet<int32_t>& visited,
                             bool runOnlyWithImports);

private:
    // Runs one listed block at once on `clip` under the run-once rule.
    void RunListedInitAction(SwfMovieContext* context, const std::shared_ptr<SwfInitActionBlock>& block,
                             MovieClip* clip);
    // Marks the block and its sprite in the context's init-action sets; false when either
    // was marked already.
    static bool ClaimInitAction(SwfMovieContext* context, const SwfInitActionBlock& block);

public:
    // ---- end avm1 action queue and timeline host operations ----

    // ---- avm1 machine setup ----                      Avm1Setup.cpp, Avm1Hooks.cpp
    //
    // Fields of this area under their existing names: avm1Interpreter = `avm1`,
    // rootAudioManager = `audio`, inputManager = `input`, avm2Runtime = `avm2`,
    // playerMajorVersion = `playerVersion`, homeUrl = `pageUrl`, movieContexts = `movies`,
    // loadedContentByTarget = `loadedContentByClip`, the navigation and FSCommand relay
    // tables = `navigationSubscriptionMap` / `fsCommandSubscriptionMap`.

    // Makes the AVM1 machine of a movie: context and interpreter, the context's hooks into
    // the runtime, the root's FlashVars and the movie-wide init actions. Null arguments mean
    // the root movie, the root clip and the first movie context. May run again for another
    // movie: the hooks then go to the new context.
    void SetupAvm1(std::shared_ptr<SwfMovie> movie, MovieClip* root, SwfMovieContext* movieContext);
    // The root's variable text: the query of pageUrl (movieUrl when pageUrl is empty), from
    // after its first "?" to the first "#" after it, then "&" and flashVars when flashVars
    // is not empty.
    std::u16string GetFlashVarsQuery() const;

    // What a clip's movie was loaded from (onClipMovieInstalled).
    struct ClipUrlRecord {
        std::u16string address;
        std::optional<std::u16string> webAddress;
        friend void GcTraceValue(GcTracer&, const ClipUrlRecord&) {}
    };
    // With an address: records it (resolved against the clip's movie) and, when the game
    // has a web address, the clip's web address too; without one (or empty): forgets the clip.
    void RecordClipMovieUrl(MovieClip* clip, const std::optional<std::u16string>& address);
    // System.security.sandboxType of the clip's movie.
    Avm1SandboxType GetAvm1SandboxType(MovieClip* clip) const;
    // The AVM1 transport mode the player chose (on by default there, off in a bare
    // runtime): with it on, movie loads are reported to the startup-wrapper watch before
    // they leave, and the watch may act.
    void ConfigureAvm1DataTransport(bool mode);
    // onNavigation: a getURL that no subscriber marked handled, for the startup-wrapper
    // watch. Variables loads are not its business.
    void NoteAvm1Navigation(const Avm1NavigationRequest& request, bool hasSubscribers);

    // The movie facts behind the AVM1 hooks. A null object counts as movie id 0.
    // SWF version of the object's movie, else the root movie's, else 7.
    int32_t GetDisplayObjectSwfVersion(const DisplayObject* object) const;
    // getBytesTotal: a loaded image's size; a library clip's sprite data length; a movie
    // root's declared file length.
    uint32_t GetClipBytesTotal(MovieClip* clip) const;
    // MovieClipLoader progress: a loaded image's size; a movie root's input size; a library
    // clip's share of it by its sprite data length.
    uint32_t GetClipLoadedBytes(MovieClip* clip) const;
    // getBytesLoaded's own count: a movie root whose movie arrived short reports the bytes
    // present; everything else reports getBytesTotal.
    uint32_t GetAvm1ClipBytesLoaded(MovieClip* clip) const;
    // _url: the recorded address, else a loaded image's address, else the movie's address.
    std::optional<std::u16string> GetClipBaseUrl(MovieClip* clip) const;
    // The root clip, a movie context's content clip, or a clip that holds a loaded movie.
    bool IsMovieRootClip(const MovieClip* clip) const;
    // getTimer: milliseconds of the movie clock; 0 while it is not enabled.
    double GetMovieTimeMilliseconds() const;

    // The first whole SWF file inside the bytes, or the bytes themselves.
    static Bytes FindEmbeddedMovie(const Bytes& bytes);

    // ---- AVM1 loads into clips ----                   Avm1MovieLoads.cpp
    // The AVM1 data transport: the request goes through QueueNetworkRequest, resolved
    // against the movie of its clip; false only for a null request.
    bool QueueAvm1DataRequest(Avm1DataRequest* request);
    // Places a loaded movie or image into the clip in place of its timeline; false (and
    // the clip unchanged) when the bytes are neither, or do not parse or decode. An AS3
    // movie loaded into the root is kept for the player to restart on.
    bool LoadAvm1MovieIntoClip(MovieClip* target, const Bytes& bytes, const std::u16string& url);
    // Readies the clip for new content: a clip that held loaded content gets its former
    // host, movie id and root flag back with an empty timeline; the record is made on the
    // first load.
    std::shared_ptr<Avm1LoadedContent> AttachTimelineClipRecord(MovieClip* clip);
    // unloadMovie: the clip's loaded content goes (or its own timeline, for a clip that
    // never received any) and it hears its unload event; false when nothing was unloaded.
    bool RemoveTimelineClipRecord(MovieClip* clip);
    // The request address of the clip's movie when the game has a web address.
    std::optional<std::u16string> GetClipRequestUrl(MovieClip* clip) const;
    // Bytes that loadMovie can install: an image, or a SWF file somewhere inside.
    static bool IsAvm1LoadableContent(const Bytes& bytes);

    // Keyed by movie clips only; an entry goes with its clip.
    GcWeakTable<DisplayObject, ClipUrlRecord> clipUrlRecords;

private:
    void InstallAvm1Hooks(Avm1Context* context);
    // dataTransport, prepareClipForLoad, installLoadedMovie and unloadClipMovie.
    void InstallAvm1LoadHooks(Avm1Context* context);
    bool PlaceAvm1Image(MovieClip* target, const Bytes& bytes, const std::u16string& resolved);
    // Drops the loaded image and disposes the loaded movie context, freeing its slot.
    void DisposeLoadedContent(Avm1LoadedContent& record);
    // The product's own ExternalInterface host functions ("Vorbelin.stick"); false for
    // every other name.
    static bool AnswerProductCall(const std::u16string& name, SwfExternalValue& result);
    // Installs every AVM1 builtin into the context's active builtin set (also the
    // context's installer of its second set).
    void InstallAvm1Builtins(Avm1Context* context);
    // The input-method bridge the script machines subscribe to, made on first use.
    SwfInputMethod* InputMethod();
    // The runtime's answer to an AVM1 navigation: a web address opens in the browser
    // (OpenWebLink), unless outside subscribers handle navigation, the request loads into a
    // target, or the address is blank. Other schemes (file:, javascript: ...) never open.
    void GetUrlHook(const Avm1NavigationRequest& request);
    // Opens an http or https address when the player allows web links; every refusal and
    // failure is reported to the diagnostics, and the movie learns nothing of the outcome.
    void OpenWebLink(const std::u16string& address, const char* caller);
    void RelayAvm1Subscriptions(Avm1Context* context);
    // onFocusMoved: the stage focus moves and the old and new objects get RollOut and RollOver.
    void MoveAvm1Focus(DisplayObject* object);

public:
    // ---- end avm1 machine setup ----

    // ---- avm2 machine setup ----                      Avm2Setup.cpp, Avm2Hooks.cpp
    // Creates and starts the AS3 machine of the root movie: settings, hooks, builtins,
    // frame one's ABC, the document class and frame one's construction up to the root
    // LoaderInfo's events. Called once by Load for an AS3 root movie. Exceptions of the
    // builtins, the ABC or frame one go to the caller.
    void SetupAvm2();
    // Fills every hook of the machine that the runtime can answer; each captures `this`
    // (sendToAvm1Connection would capture the machine).
    void InstallAvm2Hooks(Avm2Runtime& machine);
    // Whether a right click on `target` should raise the AS3 "contextMenu" event.
    bool WantsAvm2ContextMenuEvent(DisplayObjectContainer* target);

    // Least form of the ABC loader by frame: hands the root movie's DoABC blocks of
    // main-timeline frame `frame` to the machine and runs the script initialisers they
    // queued; answers how many ran (0 without a machine or movie).
    int32_t LoadFrameAbc(int32_t frame);
    // The root timeline reached `frame`: the ABC of every frame up to it loads, in order.
    void OnRootFrameReached(int32_t frame);

    // Any thread: queues a callback for the main thread (an empty one is ignored). Throws
    // std::system_error when the lock cannot be taken.
    void PostToMainThread(Callback callback);
    // Main thread: runs the posted callbacks in order; ones posted meanwhile wait for the
    // next drain. Answers how many ran.
    int32_t DrainMainThreadActions();

    // A new movie clip with an empty timeline, owned by the root movie's context (the
    // runtime itself without one), for AS3 constructors.
    MovieClip* CreateScriptClip();
    // The root movie's SymbolClass id for the class name (also with "::" read as "."); 0
    // for an empty name, no movie or no entry.
    uint16_t FindAvm2SymbolId(const std::u16string& className) const;
    // Whether any loaded movie links a library symbol to the class name.
    bool HasSymbolForClass(const std::u16string& className) const;
    // Changes whenever the set of loaded movies or their content changes.
    uint64_t GetLibraryStamp();
    // Keeps volume (0..1) and pan (-1..1) clamped as the script sound transform
    // (masterVolume, masterPan) and gives them to every movie's sound service.
    void SetAvm2SoundTransform(float volume, float pan);
    // Loaded content went away: a nested movie's context forgets the clip as its root.
    void OnAvm2ContentUnloaded(DisplayObject* object);
    // True when the object or an ancestor is a clip marked as showing AVM1 content.
    bool IsInAvm1Content(DisplayObject* object);
    // The root movie as an uncompressed file, rebuilt from the parsed movie; empty without one.
    Bytes RebuildMovieBytes() const;
    // A CWS or ZWS file as the FWS file of its decompressed body (the length field counting
    // the new file); anything else, or a file that cannot be decompressed, unchanged.
    static Bytes DecompressSwfForLoaderBytes(const Bytes& bytes);

    // Whether the movie's DoABC data holds both byte strings (each anywhere in any block).
    static bool AbcBlocksContainBoth(const SwfMovie& movie, std::string_view first, std::string_view second);
    // The desktop application's storage folder under `base` ("/" separators, no trailing
    // "/", then "/AIR/Storage"); empty for an empty base.
    static std::string ApplicationStorageFolder(const std::string& base);

    // Live AS3 machines of the process; a runtime counts once (avm2Counted).
    static inline std::atomic<int32_t> Avm2RuntimeCount{0};
    bool avm2Counted = false;
    // Launch option of the player: behave as a debugger player.
    bool debuggerPlayer = false;
    // Highest main-timeline frame whose ABC was handed to the machine.
    int32_t lastAbcFrame = 0;
    // Callbacks posted to the main thread by other threads.
    std::mutex mainThreadMutex;
    std::deque<Callback> mainThreadActions;
    // The process-wide creation number of each movie context, given on first use.
    struct MovieContextSerial {
        uint64_t value = 0;
        friend void GcTraceValue(GcTracer&, const MovieContextSerial&) {}
    };
    GcWeakTable<GcObject, MovieContextSerial> movieContextSerials;
    // ---- end avm2 machine setup ----

    // ---- url resolution, game files and request queue ----
    // UrlResolution.cpp, GameFiles.cpp, RequestQueue.cpp (player/network).
    using NetworkCompleteCallback = std::function<void(Bytes data, const std::u16string& contentType, int64_t length)>;
    using NetworkErrorCallback = std::function<void(const std::u16string& message)>;
    using NetworkProgressCallback = std::function<void(int64_t loaded, int64_t total)>;
    using NetworkStatusCallback = std::function<void(const HttpStatusReport& report)>;
    using HttpHeaders = std::shared_ptr<const SwfHttpHeaderDictionary>;

    // The absolute, canonical form of `address` as written by a movie at `base`, or its
    // normalised relative text when nothing makes it absolute; empty for a blank address.
    // Never fails. Safe on any thread.
    static std::u16string ResolveUrl(const std::u16string& base, const std::u16string& address);
    // The id of the movie that made the object; -1 for none.
    int32_t MovieIdOf(const DisplayObject* object) const;
    // The address of the object's movie, else the root's movieUrl.
    std::u16string MovieUrlOf(const DisplayObject* object) const;

    // The game's own copy of an absolute address (UTF-8 path), never one outside the site
    // folder or the game folder; nothing when there is none or when it is a server script.
    std::optional<std::string> FindGameFile(const std::u16string& url) const;
    // The folder of the movie file, with one trailing "/"; nothing when the movie is not local.
    std::optional<std::string> GetGameFolder() const;
    // True when the path, with symbolic links followed, lies inside the site folder or the
    // game folder. Every file a movie's address names is read only after this test.
    bool IsInsideGameFolders(const std::string& path) const;

    // The one road of every network request of the movie (main thread). `url` is already
    // resolved; every outcome arrives through the callbacks, done and error on the main
    // thread in request order (DrainNetworkResults), status and progress on the answering
    // thread. Any callback may be empty.
    void QueueNetworkRequest(const std::u16string& url, const std::u16string& method, Bytes body,
                             const std::u16string& contentType, NetworkCompleteCallback onComplete,
                             NetworkErrorCallback onError, NetworkProgressCallback onProgress,
                             std::function<bool()> isAbandoned, HttpHeaders headers, NetworkStatusCallback onStatus);

    // Answers the game's server scripts locally; empty: no script can run.
    SwfServerScriptRunner serverScriptRunner;
    // ---- end url resolution, game files and request queue ----

    // ==== fields, in declaration order ====

    // Shared services and counters.
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<Avm2ExecutionOptions> avm2ExecutionOptions;
    FrameCostAverage frameCostSamples;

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
    std::unique_ptr<Avm1StartupWrapperWatch> startupWrapperWatch;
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
    // The movie clock (getTimer, the machines' timers). Reads 0 while movieClockEnabled is
    // clear; `startPaused` keeps it from starting on the wall clock.
    Stopwatch movieClock;
    bool movieClockEnabled = false;
    // The last SetSpeed value, applied to the clock of every movie loaded later.
    double requestedSpeed = 1.0;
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
    bool avm1TransportMode = false;
    std::function<void()> avm1Hook1;
    std::function<void()> avm1Hook2;
    // Run by NotifyDeactivated; set by the machines' setup.
    std::function<void()> avm1DeactivateHook;
    std::function<void()> avm2DeactivateHook;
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
    // The AVM1 Key and Mouse listener broadcasts (object name, method, number arguments);
    // empty until those classes hook in.
    std::function<void(std::u16string_view, std::u16string_view, const std::vector<double>&)> avm1ListenerBroadcast;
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

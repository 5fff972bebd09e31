#pragma once
// The display-list container that plays a timeline: the root clip of every loaded movie
// and every instance of a sprite character. The placement step that turns one place
// command into changes of its children is in MovieClipPlacement.cpp, the per-frame step in
// MovieClipTimeline.cpp, gotos and the shared frame-state caches in MovieClipGoto.cpp.
//
// Everything outside the display list is reached through the owner (IMovieClipHost and
// its companions); a clip without owner skips every host call.
//
// Threads: main thread (or the owning worker's) only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/movieclip/IMovieClipHost.h"
#include "display/movieclip/IMovieClipScriptHooks.h"
#include "display/object/DisplayObjectContainer.h"
#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "swf/SwfTimeline.h"
#include "swf/display/SwfPlaceCommand.h"

class MovieClip : public DisplayObjectContainer {
public:
    using PlaceCommandList = std::vector<std::shared_ptr<SwfPlaceCommand>>;
    using DepthCommands = Dictionary<int32_t, std::shared_ptr<SwfPlaceCommand>>;

    // The display list that playing frames 0..N from an empty list leaves, as the command
    // in effect at each depth (moves merged into their placement). Shared by every clip of
    // the timeline; immutable once built except for the replay list, filled on first use.
    struct AccumulatedFrameState {
        DepthCommands byDepth;
        // Same keys; each value the reset form of the by-depth command.
        DepthCommands resetByDepth;
        // Depths by last placement (sequence ascending, ties by smaller depth).
        std::vector<int32_t> depthOrder;
        std::optional<PlaceCommandList> replayList;
    };

    // The net effect of frames a..b on top of any display list.
    struct FrameRangeState {
        // By last removal (ties by depth).
        std::vector<int32_t> removedDepths;
        // The by-depth commands of the range by last placement (ties by depth).
        PlaceCommandList placements;
        std::optional<PlaceCommandList> replayList;
    };

    // One per timeline, held in the timeline's cache slot. Valid only while `perFrame` has
    // one slot per frame; a timeline that grew gets a new cache.
    struct RewindStateCache {
        std::vector<std::shared_ptr<AccumulatedFrameState>> perFrame;
        // Key: first frame in the high 32 bits, last frame in the low 32 bits.
        Dictionary<uint64_t, std::shared_ptr<FrameRangeState>> ranges;
    };

    // Range states cached per timeline before the whole set is dropped.
    static constexpr int32_t MaxCachedRanges = 255;
    // Spare keep sets a thread holds on to.
    static constexpr size_t MaxPooledKeepSets = 32;

    // A null timeline becomes a new empty one, so the timeline is never null.
    MovieClip(Display::IMovieClipHost* owner, std::shared_ptr<SwfTimeline> timeline);
    ~MovieClip() override;

    // ---- overrides ----
    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "MovieClip"; }
    DisplayObjectContainer* AsContainer() override { return this; }
    MovieClip* AsMovieClip() override { return this; }
    bool IsTimelineClip() const override { return true; }
    bool IsMovieRootClip() const override { return movieRoot != 0; }
    void AdvanceFrame() override;
    void OnRemoved() override;

    // ---- owner and hosts ----
    Display::IMovieClipHost* GetOwner() const noexcept { return owner; }
    const std::shared_ptr<SwfTimeline>& GetTimeline() const noexcept { return timeline; }
    // The owner's companion table (all null without owner).
    const Display::MovieClipHostTable& GetHosts() const;
    // AVM1 rules: the owner's execution-list host says so; false without it.
    bool UsesExecutionList() const;
    // Asks the AVM1 side whether it keeps this clip attached for now; false once script
    // removed the clip or without the removal host.
    bool TryDeferRemoval(bool flag);

    // ---- timeline (MovieClipTimeline.cpp) ----
    // Every path that moves the playhead goes through here.
    void SetCurrentFrame(int32_t frame);
    // The per-frame step of a clip on the AVM1 execution list; no recursion.
    void RunOwnTimeline();
    // EnterFrame, then one frame on while playing; loops at the end.
    void StepTimeline();
    // First-time construction of the current frame and of unconstructed descendants.
    void ConstructFrame();
    void ConstructChildren();
    // Frame numbers outside the timeline are ignored.
    void EnterFrame(int32_t frame, bool actions, bool sounds);
    // One walk over a frame's ordered records; `keepSet` may be null.
    void ApplyFrameRecords(const SwfFrame& frame, int32_t frameIndex, bool actions, bool sounds, bool places,
                           const HashSet<int32_t>* keepSet, bool rewinding, bool skipPlaces, bool skipRemoves);
    void Stop();
    // The AVM1 play action: playing again, unless the play lock holds the clip.
    void Play() noexcept {
        if (!playLock) playing = 1;
    }
    // Frames the clip steps by: the timeline's frame count, at least 1.
    int32_t FrameCount() const noexcept;
    // The current frame's record when it has a label; null otherwise.
    SwfFrame* GetCurrentFrameLabel() const;
    // The nearest frame at or before the current one with a non-empty label.
    SwfFrame* FindCurrentLabelFrame() const;
    std::optional<std::u16string> GetCurrentLabel() const;
    // Children unload before their parent; each clip raises Unload once.
    static void RaiseUnloadTree(DisplayObject* object);
    // Marks this clip and every descendant clip unloaded without raising events.
    void MarkUnloadedTree();
    // Loads new content: the clip returns to the unconstructed, playing state.
    void ReplaceTimeline(Display::IMovieClipHost* newOwner, std::shared_ptr<SwfTimeline> newTimeline,
                         int32_t newMovieId, bool isMovieRoot);
    void TakeRemovedClips(std::vector<MovieClip*>& out);
    // AVM1 target paths: segments split at "/" and "."; "..", "_parent", ".", "this" and
    // "_root" are exact keywords; any other segment names a child. Null when a name fails.
    DisplayObject* ResolvePath(const std::u16string& path, int32_t nameMatchMode);
    // The first ancestor clip flagged movie root, else the topmost ancestor clip, else `object`.
    static DisplayObject* FindPathRoot(DisplayObject* object);

    // ---- gotos (MovieClipGoto.cpp) ----
    // `frame` is 0-based and clamped to the timeline; frames in between are skipped
    // without their actions, a backward goto rebuilds the children.
    void GotoFrame(int32_t frame, bool stop);
    void NextFrame();
    void PrevFrame();
    // False (and nothing moves) when no frame has the label.
    bool GotoLabel(const std::u16string& label, bool stop);
    // Negative frames and empty timelines answer the shared empty state; frames past the
    // end are clamped to the last.
    std::shared_ptr<AccumulatedFrameState> GetAccumulatedFrameState(int32_t frame);
    std::shared_ptr<FrameRangeState> GetFrameRangeState(int32_t first, int32_t last);
    RewindStateCache& GetRewindStateCache();
    // The depths of children that a rewind to `target` keeps; from the pool, to be given
    // back with ReturnKeepSet.
    HashSet<int32_t>* ComputeKeepSet(int32_t target);
    bool CanKeep(DisplayObject* child, const AccumulatedFrameState& state) const;
    // Makes the timeline children those of frame N; `keepSet` null means decide per child.
    void RebuildToFrame(int32_t frame, const HashSet<int32_t>* keepSet);
    // Applies the net effect of frames a..b without their actions and sounds (their init
    // actions run).
    void PlayForwardThrough(int32_t first, int32_t last);
    void EnterGotoTarget(int32_t frame, const HashSet<int32_t>* keepSet, bool rewinding);
    // AVM1: the placements of frames a..b that a played timeline would have created and
    // removed again, in placement order.
    PlaceCommandList BuildReplayList(int32_t first, int32_t last);
    void ReplayRemovedClips(const PlaceCommandList& list, Display::IMovieClipRewindReplayHost* host);
    static HashSet<int32_t>* TakeKeepSet();
    static void ReturnKeepSet(HashSet<int32_t>* set) noexcept;
    // Spare sets pooled on this thread (tests).
    static size_t PooledKeepSetCount() noexcept;
    // The goto log is on only for exactly "1"; null means the variable is absent.
    static bool GotoLogSettingIsOn(const char* value) noexcept;
    // The line a goto writes to the log.
    std::string FormatGotoLogLine(int32_t requested, bool stop) const;

    // ---- child placement ----
    // `kept` is true only when a goto keeps the object at the command's depth.
    void ApplyPlaceCommand(const std::shared_ptr<SwfPlaceCommand>& command, bool kept);
    // An update to an object that script moved changes nothing.
    void ApplyPlaceProperties(DisplayObject* object, const SwfPlaceCommand& command, bool newPlacement);
    // Script hooks, binding, lifecycle and the Initialize/Construct/Load events of a
    // newly placed child.
    void OnChildPlaced(DisplayObject* child);
    // An object that AVM2 script placed only loses its depth entry and stays displayed.
    void RemoveChildAtDepth(int32_t atDepth);
    // False when `child` is not this clip's child. True also when the lifecycle host or
    // the AVM1 side took over the removal and the child is still attached.
    bool RemoveTimelineChild(DisplayObject* child);
    // A kept fresh placement still consumes the instance number a re-creation would use.
    void CheckRewindInstanceName(const std::shared_ptr<SwfPlaceCommand>& command);

    // The character an object shows: its own id, else its character record's; an object
    // without a character record shows none (false).
    static bool GetShownCharacter(const DisplayObject* object, uint16_t& characterId) noexcept;

    // Fields, in layout order. The goto machinery and the runtime read and write them.
    // Not traced: the runtime keeps the host alive.
    Display::IMovieClipHost* owner = nullptr;
    std::shared_ptr<SwfTimeline> timeline;
    // 0-based.
    int32_t currentFrame = 0;
    // Incremented every time the current frame is set; AVM2 compares it to see a move.
    uint32_t frameChangeCount = 0;
    uint8_t playing = 1;
    // The current frame's content has been built once.
    uint8_t constructed = 0;
    // Set by the loader on a fresh root: while set and not playing, nothing builds the clip.
    uint8_t deferredConstruction = 0;
    // The next AdvanceFrame skips the own step (AVM2 gotos inside a frame).
    uint8_t skipOwnStepOnce = 0;
    // The next AdvanceFrame of a constructed clip only clears this and the descendants' skip flags.
    uint8_t holdNextAdvance = 0;
    // Written by the execution-list host; traced.
    MovieClip* nextInExecutionList = nullptr;
    uint8_t onExecutionList = 0;
    // Maintained by the AVM1 machine; the removed-clip release waits for it to drop to 0.
    int32_t avm1HoldCount = 0;
    // Where the clip's last drag ended: the clip under it, or null; traced.
    DisplayObject* dropTarget = nullptr;
    // Taken from the placing command.
    SwfClipActionList clipActions;
    uint32_t clipEventMask = 0;
    // Set and cleared by the AVM1 script object; null means no hooks.
    Display::IMovieClipScriptHooks* scriptHooks = nullptr;
    // Script removed the clip: not asked about deferred removal again.
    uint8_t removedByScript = 0;
    // A loop-back goto removed the clip but its removal was deferred.
    uint8_t unloadDeferredWhileLooping = 0;
    // Unload has been raised.
    uint8_t unloaded = 0;
    uint8_t removed = 0;
    // The main timeline of a loaded SWF: sends frame numbers to the init-action marks.
    uint8_t movieRoot = 0;
    // `_lockroot`: scripts inside see this clip as their `_root`.
    uint8_t lockRoot = 0;
    // The root of an AVM1 movie that an AVM2 Loader loaded.
    uint8_t avm1RootInAvm2Loader = 0;
    // A movie load into the clip has started and not finished.
    uint8_t waitingForLoad = 0;
    // The address of a load into the clip that failed, until the next load starts.
    std::optional<std::u16string> failedLoadUrl;
    // The clip's AVM1 script object (an Avm1MovieClipObject), set by the AVM1 context; traced.
    GcObject* avm1Object = nullptr;
    uint32_t timelineGeneration = 0;
    // A goto-and-play leaves the playing flag unchanged while set.
    uint8_t playLock = 0;
    // During the own timeline step, the frame before the step; -1 otherwise.
    int32_t frameBeingLeft = -1;
    // While the lifecycle host hears of a removed child: the frame being left; -1 otherwise.
    int32_t removalFrame = -1;
    // Child clips removed while a forward goto collected them, until the runtime takes them.
    std::vector<MovieClip*> removedDuringGoto;
    uint8_t collectRemoved = 0;
    // Set while the own timeline step loops back to frame 0.
    uint8_t loopingGoto = 0;

private:
    void ReportPlacementFailure(int32_t atDepth);
    void EnterFrameUnordered(const SwfFrame& frame, int32_t frameIndex, bool actions, bool sounds);
    // Frames first..last folded into the command in effect per depth.
    struct Accumulation;
    void AccumulateFrames(int32_t first, int32_t last, Accumulation& into) const;
    // Builds the list once and replays it: the rewind-replay step of both rebuild paths.
    void ReplayOnce(std::optional<PlaceCommandList>& list, int32_t first, int32_t last,
                    Display::IMovieClipRewindReplayHost* host);
    // Marks the clip constructed and on the execution list after a goto moved it.
    void FinishGotoMove();
};

#pragma once
// The display-list container that plays a timeline: the root clip of every loaded movie
// and every instance of a sprite character. This file holds the clip's identity and the
// placement step that turns one place command into changes of its children
// (MovieClipPlacement.cpp); the timeline step and gotos build on it.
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
#include "base/core/HashSet.h"
#include "swf/SwfTimeline.h"
#include "swf/display/SwfPlaceCommand.h"

class MovieClip : public DisplayObjectContainer {
public:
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
    // Stand-in for the loop-back goto to frame 0 until gotos exist: removes the timeline
    // children and enters frame 0 with actions and sounds.
    void LoopToFirstFrame();
};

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
#include <vector>

#include "display/movieclip/IMovieClipHost.h"
#include "display/movieclip/IMovieClipScriptHooks.h"
#include "display/object/DisplayObjectContainer.h"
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
    // Taken from the placing command.
    SwfClipActionList clipActions;
    uint32_t clipEventMask = 0;
    // Set and cleared by the AVM1 script object; null means no hooks.
    Display::IMovieClipScriptHooks* scriptHooks = nullptr;
    // Script removed the clip: not asked about deferred removal again.
    uint8_t removedByScript = 0;
    // A loop-back goto removed the clip but its removal was deferred.
    uint8_t unloadDeferredWhileLooping = 0;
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
};

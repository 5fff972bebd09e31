#pragma once
// What a movie clip needs from outside the display list: its owner (IMovieClipHost) and
// thirteen companion interfaces that an owner may implement besides. A clip never calls
// the runtime, the script machines or the sound side directly; it calls these, and skips
// every call when it has no owner or the owner lacks the companion.
//
// Slot order is part of the contract: each interface is a virtual destructor followed by
// its operations in the order declared here. Implementers derive from GcObject first and
// then from the interfaces in this order: IMovieClipHost, IMovieClipAudioHost,
// IMovieClipTimelineBindingHost, IMovieClipCharacterReplacementHost,
// IMovieClipImmediateInitializationHost, IMovieClipTimelineLifecycleHost,
// IMovieClipRemovedSubtreeHost, IMovieClipExecutionListHost, IMovieClipFrameOrderHost,
// IMovieClipPlayerWarningHost, IMovieClipAvm1RemovalHost, IMovieClipInitActionHost,
// IMovieClipStackedPlacementHost, IMovieClipRewindReplayHost (the runtime leaves out the
// frame-order, init-action, stacked-placement and rewind-replay companions).
//
// Threads: every operation, and the filling of the companion table, runs on the thread
// that owns the clip's display list; nothing here locks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/SwfByteBlock.h"

class DisplayObject;
class MovieClip;
struct SwfPlaceCommand;
struct SwfStartSoundCommand;
struct SwfInitActionBlock;

namespace Display {

class IMovieClipAudioHost;
class IMovieClipTimelineBindingHost;
class IMovieClipCharacterReplacementHost;
class IMovieClipImmediateInitializationHost;
class IMovieClipTimelineLifecycleHost;
class IMovieClipRemovedSubtreeHost;
class IMovieClipExecutionListHost;
class IMovieClipFrameOrderHost;
class IMovieClipPlayerWarningHost;
class IMovieClipAvm1RemovalHost;
class IMovieClipInitActionHost;
class IMovieClipStackedPlacementHost;
class IMovieClipRewindReplayHost;

// The 32-bit SWF clip-event bits; a clip raises only these five itself.
struct MovieClipEvent {
    static constexpr uint32_t Load = 0x1;
    static constexpr uint32_t EnterFrame = 0x2;
    static constexpr uint32_t Unload = 0x4;
    static constexpr uint32_t Initialize = 0x200;
    static constexpr uint32_t Construct = 0x40000;
};

// The companions of one owner, each the owner cross-cast to that interface (null when it
// does not implement it). Filled once, on first use, and never refreshed.
struct MovieClipHostTable {
    IMovieClipCharacterReplacementHost* characterReplacement = nullptr;
    IMovieClipAudioHost* audio = nullptr;
    IMovieClipTimelineBindingHost* timelineBinding = nullptr;
    IMovieClipImmediateInitializationHost* immediateInitialization = nullptr;
    IMovieClipExecutionListHost* executionList = nullptr;
    IMovieClipPlayerWarningHost* playerWarning = nullptr;
    IMovieClipStackedPlacementHost* stackedPlacement = nullptr;
    IMovieClipTimelineLifecycleHost* timelineLifecycle = nullptr;
    IMovieClipRemovedSubtreeHost* removedSubtree = nullptr;
    IMovieClipFrameOrderHost* frameOrder = nullptr;
    IMovieClipAvm1RemovalHost* avm1Removal = nullptr;
    IMovieClipRewindReplayHost* rewindReplay = nullptr;
    IMovieClipInitActionHost* initAction = nullptr;
    bool resolved = false;
};

// The owner of a clip. Host objects are managed objects reachable from the runtime and
// outlive every clip that points at them.
class IMovieClipHost {
public:
    virtual ~IMovieClipHost() = default;

    // A new, unparented object of the character's kind, or null (nothing is placed). The
    // clip then marks it created by the timeline, applies the command as a new placement
    // and puts it at the command's depth.
    virtual DisplayObject* InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                           const std::shared_ptr<SwfPlaceCommand>& command) = 0;
    // For a command without a character that carries a class name; same follow-up.
    virtual DisplayObject* InstantiateExportedSymbol(const std::u16string& className, MovieClip* parent,
                                                     const std::shared_ptr<SwfPlaceCommand>& command) = 0;
    // A frame entered with actions enabled: its DoAction blocks, queued in order.
    virtual void QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) = 0;
    // One MovieClipEvent bit.
    virtual void RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) = 0;
    virtual void StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>& command) = 0;
    virtual void OnSoundStreamBlock(MovieClip* clip, const SwfByteBlock& block, int frameIndex) = 0;

    // The companion table of `owner`, filled by cross-casts on first use; a null owner
    // gets the process-wide table whose companions are all null.
    static const MovieClipHostTable& ResolveHosts(IMovieClipHost* owner);
    // The table of an owner without touching it (tests and diagnostics).
    const MovieClipHostTable& PeekHostTable() const noexcept { return hostTable_; }

private:
    MovieClipHostTable hostTable_;
};

class IMovieClipAudioHost {
public:
    virtual ~IMovieClipAudioHost() = default;
    // Ends the clip's stream-sound voice; harmless when none plays.
    virtual void StopStreamSound(MovieClip* clip) = 0;
};

class IMovieClipTimelineBindingHost {
public:
    virtual ~IMovieClipTimelineBindingHost() = default;
    // Names an unnamed child ("instance" and a running number), creates its script object
    // and binds it to the parent.
    virtual void BindTimelineChild(MovieClip* parent, DisplayObject* child) = 0;
};

class IMovieClipCharacterReplacementHost {
public:
    virtual ~IMovieClipCharacterReplacementHost() = default;
    // Swaps the object's content in place; the clip then applies the command to it.
    virtual void ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip* parent,
                                  const std::shared_ptr<SwfPlaceCommand>& command) = 0;
};

class IMovieClipImmediateInitializationHost {
public:
    virtual ~IMovieClipImmediateInitializationHost() = default;
    virtual void InitializeImmediately(MovieClip* parent, MovieClip* child) = 0;
};

class IMovieClipTimelineLifecycleHost {
public:
    virtual ~IMovieClipTimelineLifecycleHost() = default;
    virtual void OnTimelineChildAdded(MovieClip* clip, DisplayObject* child) = 0;
    // Called while the child is still attached; the host may detach it itself, after
    // which the clip does nothing more with it.
    virtual void OnTimelineChildRemoved(MovieClip* clip, DisplayObject* child) = 0;
};

class IMovieClipRemovedSubtreeHost {
public:
    virtual ~IMovieClipRemovedSubtreeHost() = default;
    // Held in the per-thread keep-subtree flag while the removed child's OnRemoved runs.
    virtual bool CapturesRemovedSubtree(MovieClip* clip) = 0;
};

class IMovieClipExecutionListHost {
public:
    virtual ~IMovieClipExecutionListHost() = default;
    virtual void AddToExecutionList(MovieClip* clip) = 0;
    // True selects the AVM1 rules of the clip.
    virtual bool UsesExecutionList() = 0;
};

class IMovieClipFrameOrderHost {
public:
    virtual ~IMovieClipFrameOrderHost() = default;
    // True: children advance before their clip, last child first.
    virtual bool UsesAvm2FrameOrder() = 0;
};

class IMovieClipPlayerWarningHost {
public:
    virtual ~IMovieClipPlayerWarningHost() = default;
    virtual void ReportPlayerWarning(const std::u16string& text) = 0;
};

class IMovieClipAvm1RemovalHost {
public:
    virtual ~IMovieClipAvm1RemovalHost() = default;
    // `flag`: false from timeline removal, true from rewind replay. True means the AVM1
    // side keeps the clip for now and the caller must not detach it.
    virtual bool RemoveAvm1Clip(MovieClip* clip, bool flag) = 0;
};

class IMovieClipInitActionHost {
public:
    virtual ~IMovieClipInitActionHost() = default;
    virtual void RunInitActions(MovieClip* clip, const std::shared_ptr<SwfInitActionBlock>& block) = 0;
    // Main timelines only. Each raises a per-movie high-water mark, never lowers it.
    virtual void NoteFrameEntered(int frameIndex) = 0;
    virtual void NoteFrameTargeted(int frameIndex) = 0;
};

class IMovieClipStackedPlacementHost {
public:
    virtual ~IMovieClipStackedPlacementHost() = default;
    // True lets a placement onto an occupied depth go below the existing object.
    virtual bool UsesStackedPlacement() = 0;
};

// Asked only under AVM1 rules while a goto rewinds or skips frames.
class IMovieClipRewindReplayHost {
public:
    virtual ~IMovieClipRewindReplayHost() = default;
    // Whether the placement, had it played, would have run unload script.
    virtual bool NeedsUnloadReplay(MovieClip* clip, const std::shared_ptr<SwfPlaceCommand>& command) = 0;
    // Whether an instance of the character receives a generated instance name.
    virtual bool TakesInstanceName(MovieClip* clip, uint16_t characterId) = 0;
    // Advances the instance-name counter by one, as a played placement would have.
    virtual void SkipInstanceNumber() = 0;
};

}  // namespace Display

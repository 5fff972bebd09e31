// Gotos: moving a clip to any frame, and the per-timeline caches of folded frame states
// that keep them cheap.
//
// A forward goto applies the net effect of the skipped frames (one cached range state)
// without their actions, then enters the target frame. A backward goto rebuilds the
// timeline children from the cached state of the frame before the target, keeping the
// children a real replay would have left in place (same character, ratio, clip depth),
// then enters the target frame. Under AVM1 rules, clips that a played timeline would have
// created and removed again are created and removed here too, so their unload handlers
// run and generated instance names stay in step with a played timeline.
//
// Walks over children go over a copy taken before any host callback; a child whose parent
// changed meanwhile is skipped. Cached states are held by shared_ptr for the length of
// every walk, because a callback may load a new timeline into the clip.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/movieclip/PlaceCommandMerge.h"
#include "host/log/Log.h"

using namespace Display;

namespace {

using SnapshotScope = DisplayObjectContainer::SnapshotScope;
using KeepSet = HashSet<int32_t>;

// Timeline depths lie below this; script depths are stored with it added.
constexpr int32_t ScriptDepthBase = 16384;

bool IsFreshPlacement(const SwfPlaceCommand& command) noexcept { return command.hasCharacter && !command.isMove; }

uint16_t RatioOf(const SwfPlaceCommand& command) noexcept { return command.hasRatio ? command.ratio : 0; }

bool ShowsCharacter(const DisplayObject* object, uint16_t characterId) noexcept {
    uint16_t shown = 0;
    return MovieClip::GetShownCharacter(object, shown) && shown == characterId;
}

// The timeline name a placement gives: its own, or none.
bool MatchesPlacementName(const DisplayObject* child, const SwfPlaceCommand& command) {
    if (!command.hasName) return !child->nameFromTimeline;
    const std::optional<std::u16string>& name = child->GetName();
    return name && *name == command.ExtensionOrDefault().placeName;
}

// The object a fresh placement of `command` would make: same character, ratio, clip depth
// (a placement without one sets 0) and timeline name. An update cannot change the
// character, clip depth or name, so a kept object that differs in them would stay wrong.
bool MatchesPlacement(const DisplayObject* child, const SwfPlaceCommand& command) {
    if (!command.hasCharacter || !ShowsCharacter(child, command.characterId)) return false;
    if (child->ratio != RatioOf(command)) return false;
    if (child->clipDepth != (command.hasClipDepth ? static_cast<int32_t>(command.clipDepth) : 0)) return false;
    return MatchesPlacementName(child, command);
}

// Every depth of a depth order has an entry; a miss means the state was built wrong.
const std::shared_ptr<SwfPlaceCommand>& CommandAt(const MovieClip::DepthCommands& commands, int32_t depth) {
    const std::shared_ptr<SwfPlaceCommand>* command = commands.FindValue(depth);
    if (!command) throw ArgumentException("The given key was not present in the dictionary.");
    return *command;
}

// The depths ordered by their sequence number, ties by smaller depth; a depth without a
// number sorts as the largest 32-bit value.
template <class Depths>
std::vector<int32_t> SortBySequence(const Depths& depths, const Dictionary<int32_t, uint32_t>& sequences) {
    std::vector<std::pair<uint32_t, int32_t>> keyed;
    for (const auto& entry : depths) {
        int32_t depth;
        if constexpr (std::is_same_v<Depths, KeepSet>) depth = entry;
        else depth = entry.key;
        const uint32_t* sequence = sequences.FindValue(depth);
        keyed.emplace_back(sequence ? *sequence : UINT32_MAX, depth);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int32_t> ordered;
    ordered.reserve(keyed.size());
    for (const auto& [sequence, depth] : keyed) ordered.push_back(depth);
    return ordered;
}

// Spare keep sets of this thread. Display lists belong to one thread each (the main
// thread or a worker's), so a per-thread pool needs no lock.
std::vector<KeepSet*>& KeepSetPool() {
    struct Pool {
        std::vector<KeepSet*> sets;
        Pool() { sets.reserve(MovieClip::MaxPooledKeepSets); }
        ~Pool() {
            for (KeepSet* set : sets) delete set;
        }
    };
    thread_local Pool pool;
    return pool.sets;
}

// Gives a keep set back to the pool when the scope ends, also when a callback throws.
class KeepSetLease {
public:
    explicit KeepSetLease(KeepSet* set = nullptr) noexcept : set_(set) {}
    ~KeepSetLease() { MovieClip::ReturnKeepSet(set_); }
    KeepSetLease(const KeepSetLease&) = delete;
    KeepSetLease& operator=(const KeepSetLease&) = delete;
    void Reset(KeepSet* set) noexcept {
        MovieClip::ReturnKeepSet(set_);
        set_ = set;
    }
    KeepSet* Get() const noexcept { return set_; }
    KeepSet* Release() noexcept { return std::exchange(set_, nullptr); }

private:
    KeepSet* set_;
};

// A kept object that the frame removes stands for the object the frame then places at
// that depth; the commands before the removal were meant for the removed one (a swapping
// move would turn the kept object into the wrong character). Answers a copy without them
// (the frame is shared and never written), or null when there are none.
std::shared_ptr<SwfFrame> WithoutCommandsBeforeKeptRemovals(const SwfFrame& frame, const KeepSet& keep) {
    std::shared_ptr<SwfFrame> trimmed;
    std::vector<int32_t> removedLater;
    for (size_t i = frame.placeCommands.size(); i-- > 0;) {
        const SwfPlaceCommand* command = frame.placeCommands[i].get();
        if (!command || !keep.Contains(command->depth)) continue;
        const bool afterRemoval =
            std::find(removedLater.begin(), removedLater.end(), command->depth) != removedLater.end();
        if (command->isRemove) {
            if (!afterRemoval) removedLater.push_back(command->depth);
            continue;
        }
        if (!afterRemoval) continue;
        if (!trimmed) trimmed = std::make_shared<SwfFrame>(frame);
        trimmed->placeCommands[i] = nullptr;
    }
    return trimmed;
}

const std::shared_ptr<MovieClip::AccumulatedFrameState>& EmptyState() {
    // Shared by every thread: built complete here (replay list included) and never written.
    static const std::shared_ptr<MovieClip::AccumulatedFrameState> empty = [] {
        auto state = std::make_shared<MovieClip::AccumulatedFrameState>();
        state->replayList.emplace();
        return state;
    }();
    return empty;
}

bool GotoLogOn() {
    static const bool on = MovieClip::GotoLogSettingIsOn(std::getenv("VORBELIN_GOTO_LOG"));
    return on;
}

}  // namespace

// The working maps of one accumulation.
struct MovieClip::Accumulation {
    DepthCommands byDepth;
    KeepSet removed;
    Dictionary<int32_t, uint32_t> placementSequence;
    Dictionary<int32_t, uint32_t> removalSequence;
};

// ---- keep-set pool ----

HashSet<int32_t>* MovieClip::TakeKeepSet() {
    std::vector<KeepSet*>& pool = KeepSetPool();
    if (pool.empty()) return new KeepSet();
    KeepSet* set = pool.back();
    pool.pop_back();
    return set;
}

void MovieClip::ReturnKeepSet(HashSet<int32_t>* set) noexcept {
    if (!set) return;
    set->Clear();
    std::vector<KeepSet*>& pool = KeepSetPool();
    // Capacity for MaxPooledKeepSets was reserved up front, so this never allocates.
    if (pool.size() < MaxPooledKeepSets) pool.push_back(set);
    else delete set;
}

size_t MovieClip::PooledKeepSetCount() noexcept { return KeepSetPool().size(); }

// ---- frame-state caches ----

MovieClip::RewindStateCache& MovieClip::GetRewindStateCache() {
    auto cache = std::static_pointer_cast<RewindStateCache>(timeline->rewindStateCache);
    const size_t count = timeline->frames.size();
    if (!cache || cache->perFrame.size() != count) {
        cache = std::make_shared<RewindStateCache>();
        cache->perFrame.resize(count);
        timeline->rewindStateCache = cache;
    }
    return *cache;
}

void MovieClip::AccumulateFrames(int32_t first, int32_t last, Accumulation& into) const {
    const std::vector<std::shared_ptr<SwfFrame>>& frames = timeline->frames;
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(frames.size()) - 1);
    uint32_t sequence = 0;
    for (int64_t f = std::max(first, 0); f <= end; ++f) {
        const SwfFrame* frame = frames[static_cast<size_t>(f)].get();
        if (!frame) continue;
        for (const std::shared_ptr<SwfPlaceCommand>& command : frame->placeCommands) {
            if (!command) continue;
            const int32_t depth = command->depth;
            ++sequence;
            if (command->isRemove) {
                into.byDepth.Remove(depth);
                into.placementSequence.Remove(depth);
                into.removed.Add(depth);
                into.removalSequence.Set(depth, sequence);
                continue;
            }
            if (into.removed.Contains(depth) && !into.byDepth.ContainsKey(depth)) {
                // After a removal only a new placement brings the depth back.
                if (IsFreshPlacement(*command)) {
                    into.byDepth.Set(depth, command);
                    into.placementSequence.Set(depth, sequence);
                }
                continue;
            }
            if (command->isMove) {
                if (std::shared_ptr<SwfPlaceCommand>* current = into.byDepth.FindValue(depth)) {
                    *current = MergePlaceCommands(*current, command);
                    continue;
                }
            }
            into.byDepth.Set(depth, command);
            into.placementSequence.Set(depth, sequence);
        }
    }
}

std::shared_ptr<MovieClip::AccumulatedFrameState> MovieClip::GetAccumulatedFrameState(int32_t frame) {
    const size_t count = timeline->frames.size();
    if (frame < 0 || count == 0) return EmptyState();
    if (static_cast<size_t>(frame) >= count) frame = static_cast<int32_t>(count - 1);
    RewindStateCache& cache = GetRewindStateCache();
    if (const auto& cached = cache.perFrame[static_cast<size_t>(frame)]) return cached;

    Accumulation accumulation;
    AccumulateFrames(0, frame, accumulation);
    auto state = std::make_shared<AccumulatedFrameState>();
    state->depthOrder = SortBySequence(accumulation.byDepth, accumulation.placementSequence);
    state->resetByDepth.Initialize(state->depthOrder.size());
    for (int32_t depth : state->depthOrder)
        state->resetByDepth.Add(depth, GetResetCommand(CommandAt(accumulation.byDepth, depth)));
    state->byDepth = std::move(accumulation.byDepth);
    cache.perFrame[static_cast<size_t>(frame)] = state;
    return state;
}

std::shared_ptr<MovieClip::FrameRangeState> MovieClip::GetFrameRangeState(int32_t first, int32_t last) {
    const uint64_t key = uint64_t(uint32_t(first)) << 32 | uint32_t(last);
    RewindStateCache& cache = GetRewindStateCache();
    if (const std::shared_ptr<FrameRangeState>* hit = cache.ranges.FindValue(key)) return *hit;

    Accumulation accumulation;
    AccumulateFrames(first, last, accumulation);
    auto state = std::make_shared<FrameRangeState>();
    state->removedDepths = SortBySequence(accumulation.removed, accumulation.removalSequence);
    const std::vector<int32_t> placed = SortBySequence(accumulation.byDepth, accumulation.placementSequence);
    state->placements.reserve(placed.size());
    for (int32_t depth : placed) state->placements.push_back(CommandAt(accumulation.byDepth, depth));
    // Scripts that jump around a long timeline would otherwise grow this without bound.
    if (cache.ranges.Count() > MaxCachedRanges) cache.ranges.Clear();
    cache.ranges.Add(key, state);
    return state;
}

// ---- keeping children across a rewind ----

bool MovieClip::CanKeep(DisplayObject* child, const AccumulatedFrameState& state) const {
    if (!child || !constructed) return false;
    const std::shared_ptr<SwfPlaceCommand>* found = state.byDepth.FindValue(child->depth);
    if (!found || !*found) return false;
    const SwfPlaceCommand& command = **found;
    // A clip without a character record (made from a class, or holding a loaded movie)
    // has nothing to compare but its ratio.
    uint16_t shown = 0;
    if (child->AsMovieClip() && !GetShownCharacter(child, shown))
        return child->ratio == RatioOf(command) && MatchesPlacementName(child, command);
    return MatchesPlacement(child, command);
}

HashSet<int32_t>* MovieClip::ComputeKeepSet(int32_t target) {
    KeepSetLease keep(TakeKeepSet());
    const std::shared_ptr<AccumulatedFrameState> state = GetAccumulatedFrameState(target);
    const bool avm1 = UsesExecutionList();
    // No callbacks run here, so the live child list can be walked.
    for (DisplayObject* child : Children()) {
        if (!child->createdByTimeline) continue;
        if (avm1) {
            if (child->depth >= ScriptDepthBase) continue;
            if (MovieClip* clip = child->AsMovieClip(); clip && clip->removedByScript) continue;
            if (CanKeep(child, *state)) keep.Get()->Add(child->depth);
            continue;
        }
        const std::shared_ptr<SwfPlaceCommand>* found = state->byDepth.FindValue(child->depth);
        if (constructed && found && *found && MatchesPlacement(child, **found)) keep.Get()->Add(child->depth);
    }
    return keep.Release();
}

void MovieClip::RebuildToFrame(int32_t frame, const HashSet<int32_t>* keepSet) {
    const std::shared_ptr<AccumulatedFrameState> state = GetAccumulatedFrameState(frame);
    KeepSetLease kept(TakeKeepSet());
    {
        std::vector<DisplayObject*> copy = Children();
        SnapshotScope snapshot(copy);
        if (UsesExecutionList()) {
            for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
                DisplayObject* child = SnapshotAt(i);
                if (!child || child->parent != this) continue;
                if (MovieClip* clip = child->AsMovieClip(); clip && clip->removedByScript) continue;
                const int32_t depth = child->depth;
                if (depth >= 0 && depth < ScriptDepthBase) {
                    const bool stays =
                        child->createdByTimeline && (keepSet ? keepSet->Contains(depth) : CanKeep(child, *state));
                    if (stays) kept.Get()->Add(depth);
                    else RemoveChildAtDepth(depth);
                } else if (child->createdByTimeline && state->byDepth.ContainsKey(depth)) {
                    kept.Get()->Add(depth);
                }
            }
        } else {
            for (size_t i = snapshot.End(); i-- > snapshot.Begin();) {
                DisplayObject* child = SnapshotAt(i);
                if (!child || child->parent != this) continue;
                if (!child->createdByTimeline || child->swappedByScript) continue;
                const int32_t depth = child->depth;
                bool stays;
                if (keepSet) {
                    stays = keepSet->Contains(depth);
                } else {
                    const std::shared_ptr<SwfPlaceCommand>* found = state->resetByDepth.FindValue(depth);
                    stays = constructed && found && *found && MatchesPlacement(child, **found);
                }
                if (stays) kept.Get()->Add(depth);
                else RemoveChildAtDepth(depth);
            }
        }
    }
    if (UsesExecutionList()) {
        if (IMovieClipRewindReplayHost* host = GetHosts().rewindReplay) ReplayOnce(state->replayList, 0, frame, host);
    }
    for (int32_t depth : state->depthOrder) {
        const std::shared_ptr<SwfPlaceCommand>& command = CommandAt(state->resetByDepth, depth);
        if (keepSet && keepSet->Contains(depth)) {
            // A kept object without a character record is left to the target frame.
            if (!command->hasCharacter) continue;
            DisplayObject* existing = GetChildAtDepth(depth);
            uint16_t shown = 0;
            if (!existing || !GetShownCharacter(existing, shown)) continue;
            if (shown != command->characterId) {
                // The target frame swaps the character in (or places it afresh), and sets
                // only what it carries: everything else must be this placement's, not
                // a later frame's. The character stays for the target frame to settle.
                CheckRewindInstanceName(command);
                ApplyPlaceProperties(existing, *command, false);
                continue;
            }
        }
        ApplyPlaceCommand(command, kept.Get()->Contains(depth));
    }
}

// ---- playing through and entering frames ----

void MovieClip::PlayForwardThrough(int32_t first, int32_t last) {
    if (last < first) return;
    if (IMovieClipInitActionHost* host = GetHosts().initAction) {
        // Held: an init action may load a new timeline into the clip.
        const std::shared_ptr<SwfTimeline> played = timeline;
        for (int64_t f = std::max(first, 0); f <= last && f < static_cast<int64_t>(played->frames.size()); ++f) {
            const std::shared_ptr<SwfFrame> frame = played->frames[static_cast<size_t>(f)];
            if (!frame) continue;
            for (const std::shared_ptr<SwfInitActionBlock>& block : frame->initActions) host->RunInitActions(this, block);
        }
    }
    if (first == last) {
        EnterFrame(last, false, false);
        return;
    }
    const std::shared_ptr<FrameRangeState> range = GetFrameRangeState(first, last);
    for (int32_t depth : range->removedDepths) RemoveChildAtDepth(depth);
    if (UsesExecutionList()) {
        if (IMovieClipRewindReplayHost* host = GetHosts().rewindReplay) ReplayOnce(range->replayList, first, last, host);
    }
    for (const std::shared_ptr<SwfPlaceCommand>& command : range->placements) ApplyPlaceCommand(command, false);
}

void MovieClip::EnterGotoTarget(int32_t frameIndex, const HashSet<int32_t>* keepSet, bool rewinding) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= timeline->frames.size()) return;
    std::shared_ptr<SwfFrame> frame = timeline->frames[static_cast<size_t>(frameIndex)];
    if (!frame) return;
    if (rewinding && keepSet) {
        if (std::shared_ptr<SwfFrame> trimmed = WithoutCommandsBeforeKeptRemovals(*frame, *keepSet))
            frame = std::move(trimmed);
    }
    if (!frame->order.empty()) {
        if (UsesExecutionList()) {
            // Removals first, then everything else in file order.
            ApplyFrameRecords(*frame, frameIndex, false, false, true, keepSet, rewinding, true, false);
            ApplyFrameRecords(*frame, frameIndex, true, true, true, keepSet, rewinding, false, true);
        } else {
            ApplyFrameRecords(*frame, frameIndex, true, true, false, nullptr, false, false, false);
            ApplyFrameRecords(*frame, frameIndex, false, false, true, keepSet, rewinding, false, false);
        }
        return;
    }
    if (owner) {
        for (const auto& sound : frame->startSounds) owner->StartTimelineSound(sound);
        if (frame->soundStreamBlock) owner->OnSoundStreamBlock(this, frame->soundStreamBlock, frameIndex);
        if (!frame->actions.empty()) owner->QueueFrameActions(this, frame->actions);
    }
    for (const std::shared_ptr<SwfPlaceCommand>& command : frame->placeCommands) {
        if (!command) continue;
        const bool inKeepSet = keepSet && keepSet->Contains(command->depth);
        if (command->isRemove) {
            if (!(rewinding && inKeepSet)) RemoveChildAtDepth(command->depth);
            continue;
        }
        if (inKeepSet && rewinding && IsFreshPlacement(*command)) ApplyPlaceCommand(GetResetCommand(command), true);
        else ApplyPlaceCommand(command, inKeepSet);
    }
}

void MovieClip::FinishGotoMove() {
    if (!onExecutionList) {
        if (IMovieClipExecutionListHost* host = GetHosts().executionList) host->AddToExecutionList(this);
    }
    constructed = 1;
    deferredConstruction = 0;
    if (IsAvm2MachineRunning()) MarkTreeChanged(this);
}

// ---- gotos ----

void MovieClip::GotoFrame(int32_t requested, bool stop) {
    removedDuringGoto.clear();
    if (GotoLogOn()) LogInfo("%s", FormatGotoLogLine(requested, stop).c_str());

    const int32_t count = static_cast<int32_t>(timeline->frames.size());
    requested = std::max(requested, 0);
    const int32_t target = std::min(requested, std::max(count - 1, 0));
    const int32_t limit = std::max(count, 1);
    const MovieClipHostTable& hosts = GetHosts();

    if (stop) {
        playing = 0;
        if (hosts.audio) hosts.audio->StopStreamSound(this);
    } else if (!playLock) {
        playing = 1;
    }
    if (constructed && requested == currentFrame) return;

    if (movieRoot && hosts.initAction) hosts.initAction->NoteFrameTargeted(target);
    if (!stop && hosts.audio) hosts.audio->StopStreamSound(this);

    if (target == 0 && !constructed && requested < limit) {
        SetCurrentFrame(0);
        if (!onExecutionList && hosts.executionList) hosts.executionList->AddToExecutionList(this);
        constructed = 1;
        deferredConstruction = 0;
        EnterFrame(0, true, true);
        ConstructChildren();
        return;
    }

    const bool backward = !constructed || target < currentFrame;
    if (requested >= limit) {
        // Past the end: the last frame's actions and sounds do not run.
        if (backward) RebuildToFrame(target, nullptr);
        else PlayForwardThrough(currentFrame + 1, target);
        SetCurrentFrame(target);
        FinishGotoMove();
        ConstructChildren();
        return;
    }

    struct GotoScope {
        MovieClip& clip;
        KeepSetLease keep;
        ~GotoScope() {
            clip.frameBeingLeft = -1;
            clip.collectRemoved = 0;
        }
    } scope{*this, KeepSetLease{}};

    if (backward) {
        scope.keep.Reset(ComputeKeepSet(target));
        SetCurrentFrame(target);
        // From the frame before the target: entering the target itself runs its actions.
        RebuildToFrame(target - 1, scope.keep.Get());
    } else {
        frameBeingLeft = currentFrame;
        collectRemoved = 1;
        PlayForwardThrough(currentFrame + 1, target - 1);
    }
    SetCurrentFrame(target);
    FinishGotoMove();
    EnterGotoTarget(target, scope.keep.Get(), backward);
    frameBeingLeft = -1;
    collectRemoved = 0;
    ConstructChildren();
}

void MovieClip::NextFrame() { GotoFrame(std::min(currentFrame + 1, FrameCount() - 1), true); }

void MovieClip::PrevFrame() { GotoFrame(std::max(currentFrame - 1, 0), true); }

bool MovieClip::GotoLabel(const std::u16string& label, bool stop) {
    const int32_t frame = timeline->FindLabelFrame(label);
    if (frame < 0) return false;
    GotoFrame(frame, stop);
    return true;
}

// ---- unload replay ----

MovieClip::PlaceCommandList MovieClip::BuildReplayList(int32_t first, int32_t last) {
    struct Placed {
        uint32_t sequence = 0;
        std::shared_ptr<SwfPlaceCommand> command;
    };
    Dictionary<int32_t, Placed> placed;
    std::vector<Placed> removed;
    uint32_t next = 0;
    const std::vector<std::shared_ptr<SwfFrame>>& frames = timeline->frames;
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(frames.size()) - 1);
    for (int64_t f = std::max(first, 0); f <= end; ++f) {
        const SwfFrame* frame = frames[static_cast<size_t>(f)].get();
        if (!frame) continue;
        for (const std::shared_ptr<SwfPlaceCommand>& command : frame->placeCommands) {
            if (!command) continue;
            const int32_t depth = command->depth;
            if (command->isRemove) {
                if (Placed* entry = placed.FindValue(depth)) {
                    removed.push_back(std::move(*entry));
                    placed.Remove(depth);
                }
            } else if (IsFreshPlacement(*command)) {
                if (!placed.ContainsKey(depth)) placed.Add(depth, Placed{next++, GetResetCommand(command)});
            } else if (command->isMove) {
                if (Placed* entry = placed.FindValue(depth)) entry->command = MergePlaceCommands(entry->command, command);
            }
        }
    }
    std::sort(removed.begin(), removed.end(),
              [](const Placed& a, const Placed& b) { return a.sequence < b.sequence; });
    PlaceCommandList list;
    list.reserve(removed.size());
    for (Placed& entry : removed) list.push_back(std::move(entry.command));
    return list;
}

void MovieClip::ReplayOnce(std::optional<PlaceCommandList>& list, int32_t first, int32_t last,
                           IMovieClipRewindReplayHost* host) {
    if (!list) list = BuildReplayList(first, last);
    ReplayRemovedClips(*list, host);
}

void MovieClip::ReplayRemovedClips(const PlaceCommandList& list, IMovieClipRewindReplayHost* host) {
    if (!host) return;
    for (const std::shared_ptr<SwfPlaceCommand>& command : list) {
        if (!command) continue;
        if (!host->NeedsUnloadReplay(this, command)) {
            if (!command->hasName && host->TakesInstanceName(this, command->characterId)) host->SkipInstanceNumber();
            continue;
        }
        if (!owner) continue;
        DisplayObject* object = owner->InstantiateFrom(command->characterId, this, command);
        if (!object) continue;
        MovieClip* clip = object->AsMovieClip();
        if (!clip) {
            object->OnRemoved();
            continue;
        }
        clip->createdByTimeline = 1;
        ApplyPlaceProperties(clip, *command, true);
        // Below every timeline depth, so it never meets a placement of the timeline.
        const int32_t replayDepth = ~command->depth;
        if (GetChildAtDepth(replayDepth)) PlaceChildBelowAtDepth(clip, replayDepth);
        else PlaceChildAtDepth(clip, replayDepth);
        OnChildPlaced(clip);
        bool deferred = false;
        if (!clip->removedByScript) {
            if (IMovieClipAvm1RemovalHost* removal = GetHosts().avm1Removal) deferred = removal->RemoveAvm1Clip(clip, true);
        }
        if (deferred) continue;
        clip->OnRemoved();
        if (clip->parent == this) RemoveChild(clip);
    }
}

// ---- goto log ----

bool MovieClip::GotoLogSettingIsOn(const char* value) noexcept { return value && std::strcmp(value, "1") == 0; }

std::string MovieClip::FormatGotoLogLine(int32_t requested, bool stop) const {
    std::string line = "GOTOFRAME clip=";
    if (const std::optional<std::u16string>& clipName = GetName()) line += Utf16ToUtf8(*clipName);
    line += " cur=" + std::to_string(currentFrame) + "/" + std::to_string(FrameCount());
    line += " req=" + std::to_string(requested);
    line += stop ? " stop=True" : " stop=False";
    return line;
}

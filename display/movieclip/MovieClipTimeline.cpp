// Playing a clip's timeline: the per-frame step, first-time construction, entering a
// frame's records in order, stop, labels, unloading and loading new content.
//
// Walks over children go over a snapshot (or a copy) taken before any host callback,
// because callbacks run scripts that may add or remove children; a child whose parent
// changed meanwhile is skipped.

#include <algorithm>
#include <utility>

#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/movieclip/PlaceCommandMerge.h"
#include "swf/display/SwfPlaceCommand.h"

using namespace Display;

namespace {

using SnapshotScope = DisplayObjectContainer::SnapshotScope;

bool IsFreshPlacement(const SwfPlaceCommand& command) noexcept { return command.hasCharacter && !command.isMove; }

void ClearDescendantSkipFlags(DisplayObjectContainer* container) {
    for (DisplayObject* child : container->Children()) {
        if (MovieClip* clip = child->AsMovieClip()) {
            clip->skipOwnStepOnce = 0;
            clip->holdNextAdvance = 0;
        }
        if (DisplayObjectContainer* inner = child->AsContainer()) ClearDescendantSkipFlags(inner);
    }
}

}  // namespace

int32_t MovieClip::FrameCount() const noexcept {
    const size_t count = timeline->frames.size();
    return count == 0 ? 1 : static_cast<int32_t>(count);
}

void MovieClip::SetCurrentFrame(int32_t frame) {
    currentFrame = frame;
    if (movieRoot) {
        if (IMovieClipInitActionHost* host = GetHosts().initAction) {
            host->NoteFrameTargeted(frame);
            host->NoteFrameEntered(frame);
        }
    }
    ++frameChangeCount;
    if (IsAvm2MachineRunning()) MarkTreeChanged(this);
}

void MovieClip::AdvanceFrame() {
    const bool skipOwnStep = skipOwnStepOnce != 0;
    skipOwnStepOnce = 0;
    if (!constructed) {
        if (deferredConstruction && !playing) return;
        ConstructFrame();
        return;
    }
    if (holdNextAdvance) {
        holdNextAdvance = 0;
        ClearDescendantSkipFlags(this);
        return;
    }
    IMovieClipFrameOrderHost* frameOrder = GetHosts().frameOrder;
    const bool avm2Order = frameOrder && frameOrder->UsesAvm2FrameOrder();
    SnapshotScope snapshot(advanceList);
    if (avm2Order) {
        for (size_t i = snapshot.End(); i-- > snapshot.Begin();) {
            DisplayObject* child = SnapshotAt(i);
            if (child && child->parent == this) child->AdvanceFrame();
        }
        if (!skipOwnStep) StepTimeline();
        return;
    }
    if (!skipOwnStep) StepTimeline();
    for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) {
        DisplayObject* child = SnapshotAt(i);
        if (child && child->parent == this) child->AdvanceFrame();
    }
}

void MovieClip::RunOwnTimeline() {
    if (constructed) StepTimeline();
    else if (!deferredConstruction || playing) ConstructFrame();
}

void MovieClip::StepTimeline() {
    if (owner) owner->RaiseClipEvent(this, MovieClipEvent::EnterFrame);
    if (!playing) return;
    const int32_t count = FrameCount();
    if (count <= 1) return;
    const int32_t next = currentFrame + 1;
    if (next < count) {
        frameBeingLeft = currentFrame;
        SetCurrentFrame(next);
        EnterFrame(next, true, true);
        frameBeingLeft = -1;
        return;
    }
    if (timeline->noLoop) return;
    // The loop back to frame 0 is a goto: children the first frame places again stay.
    struct LoopingScope {
        uint8_t& flag;
        explicit LoopingScope(uint8_t& f) : flag(f) { flag = 1; }
        ~LoopingScope() { flag = 0; }
    } looping(loopingGoto);
    GotoFrame(0, false);
}

void MovieClip::ConstructFrame() {
    if (constructed) return;
    if (!onExecutionList) {
        if (IMovieClipExecutionListHost* host = GetHosts().executionList) host->AddToExecutionList(this);
    }
    constructed = 1;
    deferredConstruction = 0;
    if (IsAvm2MachineRunning()) MarkTreeChanged(this);
    EnterFrame(currentFrame, true, true);
    ConstructChildren();
}

// Buttons build their state containers' clips too (the same walk serves both).
void MovieClip::ConstructChildren() { ButtonObject::ConstructChildrenOf(this); }

void MovieClip::EnterFrame(int32_t frameIndex, bool actions, bool sounds) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= timeline->frames.size()) return;
    // Held here: a script run from this frame may replace the timeline.
    const std::shared_ptr<SwfFrame> frame = timeline->frames[static_cast<size_t>(frameIndex)];
    if (!frame) return;
    if (frame->order.empty()) EnterFrameUnordered(*frame, frameIndex, actions, sounds);
    else ApplyFrameRecords(*frame, frameIndex, actions, sounds, true, nullptr, false, false, false);
}

void MovieClip::EnterFrameUnordered(const SwfFrame& frame, int32_t frameIndex, bool actions, bool sounds) {
    for (const std::shared_ptr<SwfPlaceCommand>& command : frame.placeCommands) {
        if (!command) continue;
        if (command->isRemove) RemoveChildAtDepth(command->depth);
        else ApplyPlaceCommand(command, false);
    }
    if (sounds && owner) {
        for (const auto& sound : frame.startSounds) owner->StartTimelineSound(sound);
        if (frame.soundStreamBlock) owner->OnSoundStreamBlock(this, frame.soundStreamBlock, frameIndex);
    }
    if (actions && owner && !frame.actions.empty()) owner->QueueFrameActions(this, frame.actions);
}

void MovieClip::ApplyFrameRecords(const SwfFrame& frame, int32_t frameIndex, bool actions, bool sounds, bool places,
                                  const HashSet<int32_t>* keepSet, bool rewinding, bool skipPlaces,
                                  bool skipRemoves) {
    // Every entry's index is checked against its list: the record list comes from the file.
    for (size_t e = 0; e < frame.order.size(); ++e) {
        const SwfFrameItem item = frame.order[e];
        if (item.index < 0) continue;
        const size_t index = static_cast<size_t>(item.index);
        switch (item.kind) {
        case SwfFrameItem::PlaceCommand: {
            if (!places || index >= frame.placeCommands.size()) break;
            const std::shared_ptr<SwfPlaceCommand>& command = frame.placeCommands[index];
            if (!command) break;
            const bool inKeepSet = keepSet && keepSet->Contains(command->depth);
            if (command->isRemove) {
                if (skipRemoves) break;
                if (rewinding && inKeepSet) break;
                RemoveChildAtDepth(command->depth);
                break;
            }
            if (skipPlaces) break;
            if (inKeepSet) {
                if (rewinding && IsFreshPlacement(*command)) ApplyPlaceCommand(GetResetCommand(command), true);
                else ApplyPlaceCommand(command, true);
            } else {
                ApplyPlaceCommand(command, false);
            }
            break;
        }
        case SwfFrameItem::Action:
            if (actions && owner && index < frame.actions.size()) owner->QueueFrameActions(this, {frame.actions[index]});
            break;
        case SwfFrameItem::StartSound:
            if (sounds && owner && index < frame.startSounds.size()) owner->StartTimelineSound(frame.startSounds[index]);
            break;
        case SwfFrameItem::SoundStream:
            if (sounds && owner && frame.soundStreamBlock)
                owner->OnSoundStreamBlock(this, frame.soundStreamBlock, frameIndex);
            break;
        case SwfFrameItem::InitAction:
            if (!actions || index >= frame.initActions.size()) break;
            if (IMovieClipInitActionHost* host = GetHosts().initAction) host->RunInitActions(this, frame.initActions[index]);
            break;
        default:
            break;
        }
    }
}

void MovieClip::Stop() {
    playing = 0;
    if (IMovieClipAudioHost* host = GetHosts().audio) host->StopStreamSound(this);
}

SwfFrame* MovieClip::GetCurrentFrameLabel() const {
    if (currentFrame < 0 || static_cast<size_t>(currentFrame) >= timeline->frames.size()) return nullptr;
    SwfFrame* frame = timeline->frames[static_cast<size_t>(currentFrame)].get();
    return frame && frame->label ? frame : nullptr;
}

SwfFrame* MovieClip::FindCurrentLabelFrame() const {
    const int32_t last = static_cast<int32_t>(timeline->frames.size()) - 1;
    for (int32_t i = std::min(currentFrame, last); i >= 0; --i) {
        SwfFrame* frame = timeline->frames[static_cast<size_t>(i)].get();
        if (frame && frame->label && !frame->label->empty()) return frame;
    }
    return nullptr;
}

std::optional<std::u16string> MovieClip::GetCurrentLabel() const {
    SwfFrame* frame = FindCurrentLabelFrame();
    if (!frame) return std::nullopt;
    return frame->label;
}

void MovieClip::RaiseUnloadTree(DisplayObject* object) {
    if (!object) return;
    MovieClip* clip = object->AsMovieClip();
    if (clip && clip->unloaded) return;
    if (DisplayObjectContainer* container = object->AsContainer()) {
        SnapshotScope snapshot(container->Children());
        for (size_t i = snapshot.Begin(); i < snapshot.End(); ++i) RaiseUnloadTree(SnapshotAt(i));
    }
    if (clip && !clip->unloaded) {
        clip->unloaded = 1;
        if (clip->owner) clip->owner->RaiseClipEvent(clip, MovieClipEvent::Unload);
    }
}

void MovieClip::MarkUnloadedTree() {
    unloaded = 1;
    for (DisplayObject* child : Children()) {
        if (MovieClip* clip = child->AsMovieClip()) clip->MarkUnloadedTree();
        else if (DisplayObjectContainer* container = child->AsContainer()) {
            std::vector<DisplayObjectContainer*> pending{container};
            while (!pending.empty()) {
                DisplayObjectContainer* next = pending.back();
                pending.pop_back();
                for (DisplayObject* inner : next->Children()) {
                    if (MovieClip* innerClip = inner->AsMovieClip()) innerClip->MarkUnloadedTree();
                    else if (DisplayObjectContainer* c = inner->AsContainer()) pending.push_back(c);
                }
            }
        }
    }
}

void MovieClip::OnRemoved() {
    if (scriptHooks) scriptHooks->CaptureRemovedPath();
    RaiseUnloadTree(this);
    removed = 1;
    if (UsesExecutionList() && maskee && maskee->mask == this) maskee->SetMask(nullptr);
    // The container's step also drops the stage focus when it lies in this clip.
    DisplayObjectContainer::OnRemoved();
    if (avm1HoldCount <= 0 && scriptHooks) scriptHooks->ReleaseRemovedClip();
}

void MovieClip::ReplaceTimeline(IMovieClipHost* newOwner, std::shared_ptr<SwfTimeline> newTimeline,
                                int32_t newMovieId, bool isMovieRoot) {
    if (IMovieClipAudioHost* host = GetHosts().audio) host->StopStreamSound(this);
    {
        std::vector<DisplayObject*> copy = Children();
        SnapshotScope snapshot(copy);
        for (size_t i = snapshot.End(); i-- > snapshot.Begin();) RemoveTimelineChild(SnapshotAt(i));
    }
    owner = newOwner;
    timeline = newTimeline ? std::move(newTimeline) : std::make_shared<SwfTimeline>();
    movieId = newMovieId;
    movieRoot = isMovieRoot ? 1 : 0;
    currentFrame = 0;
    if (movieRoot) {
        if (IMovieClipInitActionHost* host = GetHosts().initAction) {
            host->NoteFrameTargeted(0);
            host->NoteFrameEntered(0);
        }
    }
    ++frameChangeCount;
    if (IsAvm2MachineRunning()) MarkTreeChanged(this);
    playing = 1;
    constructed = 0;
    deferredConstruction = 0;
    ++timelineGeneration;
    NamesChanged();
}

void MovieClip::TakeRemovedClips(std::vector<MovieClip*>& out) {
    out = std::move(removedDuringGoto);
    removedDuringGoto.clear();
}

DisplayObject* MovieClip::FindPathRoot(DisplayObject* object) {
    DisplayObject* topmost = object;
    for (DisplayObject* up = object ? object->parent : nullptr; up; up = up->parent) {
        MovieClip* clip = up->AsMovieClip();
        if (!clip) continue;
        if (clip->movieRoot) return clip;
        topmost = clip;
    }
    return topmost;
}

DisplayObject* MovieClip::ResolvePath(const std::u16string& path, int32_t nameMatchMode) {
    if (path.empty()) return this;
    DisplayObject* current = this;
    size_t i = 0;
    if (path[0] == u'/') {
        current = FindPathRoot(this);
        i = 1;
    }
    // ".." at the start of a segment is a token of its own: a plain split at every "."
    // would turn it into two empty segments.
    std::vector<std::u16string> segments;
    std::u16string segment;
    while (i < path.size()) {
        const char16_t c = path[i];
        if (c == u'.' && segment.empty() && i + 1 < path.size() && path[i + 1] == u'.') {
            segments.push_back(u"..");
            i += 2;
        } else if (c == u'/' || c == u'.') {
            segments.push_back(std::move(segment));
            segment.clear();
            ++i;
        } else {
            segment.push_back(c);
            ++i;
        }
    }
    segments.push_back(std::move(segment));

    for (const std::u16string& name : segments) {
        if (name.empty() || name == u"." || name == u"this") continue;
        if (name == u".." || name == u"_parent") {
            if (current->parent) current = current->parent;
            continue;
        }
        if (name == u"_root") {
            current = FindPathRoot(this);
            continue;
        }
        DisplayObjectContainer* container = current->AsContainer();
        DisplayObject* child = container ? container->GetChildByName(name, nameMatchMode) : nullptr;
        if (!child) return nullptr;
        current = child;
    }
    return current;
}

// One place command turned into changes of a clip's children: creating an object for a
// character or an exported class, updating an object, swapping its character, refusing a
// placement on a depth the timeline already holds, and removing timeline children.

#include <optional>
#include <string>

#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "swf/SwfCharacter.h"

using namespace Display;

namespace {

// Restores a saved value when the scope ends, also when a host callback throws.
template <class T>
class RestoreOnExit {
public:
    RestoreOnExit(T& slot, T value) : slot_(slot), saved_(slot) { slot_ = value; }
    ~RestoreOnExit() { slot_ = saved_; }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

private:
    T& slot_;
    T saved_;
};

bool IsFreshPlacement(const SwfPlaceCommand& command) noexcept { return command.hasCharacter && !command.isMove; }

bool ShowsCharacter(const DisplayObject* object, uint16_t characterId) noexcept {
    uint16_t shown = 0;
    return MovieClip::GetShownCharacter(object, shown) && shown == characterId;
}

}  // namespace

bool MovieClip::GetShownCharacter(const DisplayObject* object, uint16_t& characterId) noexcept {
    if (!object || !object->characterRef) return false;
    characterId = object->characterId != 0 ? object->characterId : object->characterRef->id;
    return true;
}

void MovieClip::RemoveChildAtDepth(int32_t atDepth) {
    DisplayObject* child = GetChildAtDepth(atDepth);
    if (!child) return;
    if (child->placedByScript) {
        ForgetChildDepth(child);
        return;
    }
    RemoveTimelineChild(child);
}

void MovieClip::CheckRewindInstanceName(const std::shared_ptr<SwfPlaceCommand>& command) {
    if (!command || !IsFreshPlacement(*command) || command->hasName) return;
    if (!UsesExecutionList()) return;
    IMovieClipRewindReplayHost* host = GetHosts().rewindReplay;
    if (host && host->TakesInstanceName(this, command->characterId)) host->SkipInstanceNumber();
}

void MovieClip::ReportPlacementFailure(int32_t atDepth) {
    IMovieClipPlayerWarningHost* host = GetHosts().playerWarning;
    if (!host) return;
    const std::string text = "Warning: Failed to place object at depth " + std::to_string(atDepth) + ".";
    host->ReportPlayerWarning(std::u16string(text.begin(), text.end()));
}

void MovieClip::ApplyPlaceCommand(const std::shared_ptr<SwfPlaceCommand>& command, bool kept) {
    if (!command) return;
    const SwfPlaceCommand& c = *command;
    DisplayObject* existing = GetChildAtDepth(c.depth);

    if (c.isMove && !c.hasCharacter) {
        if (existing) ApplyPlaceProperties(existing, c, false);
        return;
    }

    if (!c.hasCharacter) {
        // Neither character nor move: only an exported class can be placed.
        const std::u16string& className = c.ExtensionOrDefault().placeClassName;
        if (!c.hasClassName || className.empty() || !owner) return;
        if (existing) {
            if (kept) {
                CheckRewindInstanceName(command);
                ApplyPlaceProperties(existing, c, false);
                return;
            }
            if (existing->swappedByScript || existing->createdByTimeline) return;
        }
        DisplayObject* object = owner->InstantiateExportedSymbol(className, this, command);
        if (!object) return;
        // The owner may have run script that moved or removed the occupant meanwhile.
        if (existing && existing->parent == this) RemoveTimelineChild(existing);
        object->createdByTimeline = 1;
        ApplyPlaceProperties(object, c, true);
        PlaceChildAtDepth(object, c.depth);
        OnChildPlaced(object);
        return;
    }

    if (existing) {
        if (ShowsCharacter(existing, c.characterId)) {
            if (c.isMove || kept) {
                if (kept) CheckRewindInstanceName(command);
                ApplyPlaceProperties(existing, c, false);
                return;
            }
        } else if (c.isMove) {
            if (IMovieClipCharacterReplacementHost* host = GetHosts().characterReplacement)
                host->ReplaceCharacter(existing, c.characterId, this, command);
            ApplyPlaceProperties(existing, c, false);
            return;
        } else if (kept) {
            CheckRewindInstanceName(command);
            ApplyPlaceProperties(existing, c, false);
            return;
        }
    } else if (c.isMove) {
        return;  // nothing to move
    }

    // A fresh placement that is not kept: a new object.
    if (existing && existing->swappedByScript) return;
    const bool timelineOccupant = existing && existing->createdByTimeline;
    bool stacked = false;
    if (timelineOccupant) {
        IMovieClipStackedPlacementHost* host = GetHosts().stackedPlacement;
        stacked = host && host->UsesStackedPlacement();
        if (!stacked) {
            ReportPlacementFailure(c.depth);
            return;
        }
    }
    if (!owner) return;
    DisplayObject* object = owner->InstantiateFrom(c.characterId, this, command);
    if (!object) return;
    if (!stacked && existing && existing->parent == this) RemoveTimelineChild(existing);
    object->createdByTimeline = 1;
    ApplyPlaceProperties(object, c, true);
    // Stacked: the new object shares the depth below the old one, which keeps the index.
    if (stacked) PlaceChildBelowAtDepth(object, c.depth);
    else PlaceChildAtDepth(object, c.depth);
    OnChildPlaced(object);
}

void MovieClip::ApplyPlaceProperties(DisplayObject* object, const SwfPlaceCommand& command, bool newPlacement) {
    if (!object) return;
    if (!newPlacement && object->scriptMoved) return;
    const SwfPlaceCommand::Extension& extension = command.ExtensionOrDefault();

    if (command.hasMatrix) object->SetMatrix(command.matrix);
    else if (newPlacement) object->SetMatrix(Matrix2D{});

    if (command.hasColorTransform) object->SetColorTransform(command.colorTransform ? *command.colorTransform : ColorTransform{});
    else if (newPlacement) object->SetColorTransform(ColorTransform{});

    if (command.hasRatio && command.ratio != object->ratio) {
        // Lets a morph record the ratio it showed before the change.
        object->NoteDrawn();
        object->ratio = command.ratio;
    }

    if (command.hasFilterList) {
        DisplayFilterList list;
        list.reserve(extension.filters.size());
        for (const auto& filter : extension.filters) {
            auto record = std::make_shared<DisplayFilter>();
            record->filter = filter;
            list.push_back(std::move(record));
        }
        object->filters = std::move(list);
    }

    if (command.hasBlendMode) object->blendMode = command.blendMode;
    if (command.hasCacheAsBitmap) object->cacheAsBitmap = command.cacheAsBitmap ? 1 : 0;
    if (command.hasVisible) object->SetVisible(command.visible);

    if (command.hasBackgroundColor) {
        const auto& rgba = extension.opaqueBackground;
        // Red in the lowest byte, alpha in the top one.
        const uint32_t color = uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 |
                               uint32_t(rgba[3]) << 24;
        if (rgba[3] != 0) object->SetOpaqueBackground(color);
        else object->SetOpaqueBackground(std::nullopt);
    }

    if (!newPlacement) return;

    if (command.hasName) {
        object->AssignName(extension.placeName);
        object->nameFromTimeline = 1;
    }
    object->clipDepth = command.hasClipDepth ? static_cast<int32_t>(command.clipDepth) : 0;
    if (command.setsTabIndex) {
        object->tabIndex = static_cast<int32_t>(extension.tabIndex);
        object->hasTabIndex = 1;
    }
    if (command.hasClipActions) {
        if (MovieClip* clip = object->AsMovieClip()) {
            clip->clipActions = extension.clipActions;
            clip->clipEventMask = extension.allEventFlags;
        }
    }
}

void MovieClip::OnChildPlaced(DisplayObject* child) {
    if (!child) return;
    if (scriptHooks) scriptHooks->OnChildInstanceCreated(child);
    const MovieClipHostTable& hosts = GetHosts();
    if (hosts.timelineBinding) hosts.timelineBinding->BindTimelineChild(this, child);
    if (hosts.timelineLifecycle) hosts.timelineLifecycle->OnTimelineChildAdded(this, child);
    if (MovieClip* clip = child->AsMovieClip()) {
        if (owner) {
            owner->RaiseClipEvent(clip, MovieClipEvent::Initialize);
            owner->RaiseClipEvent(clip, MovieClipEvent::Construct);
            owner->RaiseClipEvent(clip, MovieClipEvent::Load);
        }
        if (hosts.immediateInitialization) hosts.immediateInitialization->InitializeImmediately(this, clip);
    } else if (ButtonObject* button = child->AsButton(); button && UsesExecutionList()) {
        button->ConstructStateChildren();
    }
}

bool MovieClip::RemoveTimelineChild(DisplayObject* child) {
    if (!child || child->parent != this) return false;
    const MovieClipHostTable& hosts = GetHosts();
    if (hosts.timelineLifecycle) {
        RestoreOnExit<int32_t> frame(removalFrame, frameBeingLeft >= 0 ? frameBeingLeft : removalFrame);
        hosts.timelineLifecycle->OnTimelineChildRemoved(this, child);
    }
    if (child->parent != this) return true;  // the host detached it

    if (MovieClip* clip = child->AsMovieClip()) {
        if (collectRemoved) removedDuringGoto.push_back(clip);
        if (clip->TryDeferRemoval(false)) {
            if (loopingGoto) clip->unloadDeferredWhileLooping = 1;
            return true;
        }
    }
    if (DisplayObject* masked = child->GetMaskee(); masked && masked->GetMask() == child) masked->SetMask(nullptr);
    {
        const bool captures = hosts.removedSubtree && hosts.removedSubtree->CapturesRemovedSubtree(this);
        RestoreOnExit<uint8_t> keep(KeepSubtreeFlag(), captures ? 1 : 0);
        child->OnRemoved();
    }
    return RemoveChild(child);
}

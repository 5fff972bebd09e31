#include "display/movieclip/PlaceCommandMerge.h"

#include <utility>

#include "base/core/Exception.h"

namespace {

// True when every member has the value of a command without extras.
bool IsDefault(const SwfPlaceCommand::Extension& ext) {
    return ext.placeName.empty() && ext.placeClassName.empty() && ext.clipActions.empty() && ext.filters.empty() &&
           !ext.placeObject4Data && ext.allEventFlags == 0 && ext.tabIndex == 0 &&
           ext.opaqueBackground == std::array<uint8_t, 4>{};
}

}  // namespace

std::shared_ptr<SwfPlaceCommand> MergePlaceCommands(const SwfPlaceCommand& base, const SwfPlaceCommand& update) {
    auto merged = std::make_shared<SwfPlaceCommand>();
    SwfPlaceCommand& m = *merged;
    const SwfPlaceCommand::Extension& baseExt = base.ExtensionOrDefault();
    const SwfPlaceCommand::Extension& updateExt = update.ExtensionOrDefault();

    m.kind = update.kind != SwfPlaceCommand::KindOther ? update.kind : base.kind;
    m.depth = base.depth;
    m.isMove = base.isMove;

    // Picks the command that supplies a property: update when it has the property.
    auto from = [&](bool updateHas) -> const SwfPlaceCommand& { return updateHas ? update : base; };
    auto extFrom = [&](bool updateHas) -> const SwfPlaceCommand::Extension& {
        return updateHas ? updateExt : baseExt;
    };

    m.hasCharacter = base.hasCharacter || update.hasCharacter;
    m.characterId = from(update.hasCharacter).characterId;
    m.hasMatrix = base.hasMatrix || update.hasMatrix;
    m.matrix = from(update.hasMatrix).matrix;
    m.hasColorTransform = base.hasColorTransform || update.hasColorTransform;
    if (const auto& source = from(update.hasColorTransform).colorTransform) m.SetColorTransform(*source);
    m.hasRatio = base.hasRatio || update.hasRatio;
    m.ratio = from(update.hasRatio).ratio;
    m.hasName = base.hasName || update.hasName;
    m.hasClipDepth = base.hasClipDepth || update.hasClipDepth;
    m.clipDepth = from(update.hasClipDepth).clipDepth;
    m.hasFilterList = base.hasFilterList || update.hasFilterList;
    m.hasBlendMode = base.hasBlendMode || update.hasBlendMode;
    m.blendMode = from(update.hasBlendMode).blendMode;
    m.hasCacheAsBitmap = base.hasCacheAsBitmap || update.hasCacheAsBitmap;
    m.cacheAsBitmap = from(update.hasCacheAsBitmap).cacheAsBitmap;
    m.hasVisible = base.hasVisible || update.hasVisible;
    m.visible = from(update.hasVisible).visible;
    m.hasClipActions = base.hasClipActions || update.hasClipActions;
    m.setsTabIndex = base.setsTabIndex || update.setsTabIndex;
    m.hasBackgroundColor = base.hasBackgroundColor || update.hasBackgroundColor;
    m.hasClassName = base.hasClassName || update.hasClassName;
    m.hasImage = base.hasImage || update.hasImage;

    // Extras are gathered apart so the record gets them only when one is not empty.
    SwfPlaceCommand::Extension ext;
    ext.placeName = extFrom(update.hasName).placeName;
    ext.placeClassName = extFrom(update.hasClassName).placeClassName;
    ext.filters = extFrom(update.hasFilterList).filters;
    ext.clipActions = extFrom(update.hasClipActions).clipActions;
    ext.allEventFlags = extFrom(update.hasClipActions).allEventFlags;
    ext.tabIndex = extFrom(update.setsTabIndex).tabIndex;
    ext.opaqueBackground = extFrom(update.hasBackgroundColor).opaqueBackground;
    ext.placeObject4Data = updateExt.placeObject4Data ? updateExt.placeObject4Data : baseExt.placeObject4Data;
    if (!IsDefault(ext)) m.extension = std::make_unique<SwfPlaceCommand::Extension>(std::move(ext));
    return merged;
}

std::shared_ptr<SwfPlaceCommand> MergePlaceCommands(const std::shared_ptr<SwfPlaceCommand>& base,
                                                    const std::shared_ptr<SwfPlaceCommand>& update) {
    if (!base) throw ArgumentNullException("base");
    if (!update) throw ArgumentNullException("update");
    return MergePlaceCommands(*base, *update);
}

std::shared_ptr<SwfPlaceCommand> GetResetCommand(const std::shared_ptr<SwfPlaceCommand>& command) {
    if (!command || !command->hasCharacter || command->isMove) return command;
    if (command->resetCommand) return command->resetCommand;

    // Every property a placement can set, at its neutral value. The names need no entry;
    // visibility does: an object kept across a rewind may have been hidden by a later
    // frame, and forward play would show it again.
    SwfPlaceCommand defaults;
    defaults.depth = command->depth;
    defaults.hasMatrix = true;
    defaults.hasColorTransform = true;
    defaults.hasRatio = true;
    defaults.hasFilterList = true;
    defaults.hasBlendMode = true;
    defaults.hasCacheAsBitmap = true;
    defaults.hasBackgroundColor = true;
    defaults.hasVisible = true;
    defaults.visible = true;
    command->resetCommand = MergePlaceCommands(defaults, *command);
    return command->resetCommand;
}

#include "display/movieclip/IMovieClipHost.h"

namespace Display {

const MovieClipHostTable& IMovieClipHost::ResolveHosts(IMovieClipHost* owner) {
    // Resolved and all null: nothing reads it as "not yet filled".
    static const MovieClipHostTable noOwner{.resolved = true};
    if (!owner) return noOwner;
    MovieClipHostTable& table = owner->hostTable_;
    if (!table.resolved) {
        table.characterReplacement = dynamic_cast<IMovieClipCharacterReplacementHost*>(owner);
        table.audio = dynamic_cast<IMovieClipAudioHost*>(owner);
        table.timelineBinding = dynamic_cast<IMovieClipTimelineBindingHost*>(owner);
        table.immediateInitialization = dynamic_cast<IMovieClipImmediateInitializationHost*>(owner);
        table.executionList = dynamic_cast<IMovieClipExecutionListHost*>(owner);
        table.playerWarning = dynamic_cast<IMovieClipPlayerWarningHost*>(owner);
        table.stackedPlacement = dynamic_cast<IMovieClipStackedPlacementHost*>(owner);
        table.timelineLifecycle = dynamic_cast<IMovieClipTimelineLifecycleHost*>(owner);
        table.removedSubtree = dynamic_cast<IMovieClipRemovedSubtreeHost*>(owner);
        table.frameOrder = dynamic_cast<IMovieClipFrameOrderHost*>(owner);
        table.avm1Removal = dynamic_cast<IMovieClipAvm1RemovalHost*>(owner);
        table.rewindReplay = dynamic_cast<IMovieClipRewindReplayHost*>(owner);
        table.initAction = dynamic_cast<IMovieClipInitActionHost*>(owner);
        table.resolved = true;
    }
    return table;
}

}  // namespace Display

#include "display/movieclip/MovieClip.h"

#include <mutex>
#include <utility>

#include "base/gc/GcTracer.h"
#include "display/stage/Stage.h"

MovieClip::MovieClip(Display::IMovieClipHost* clipOwner, std::shared_ptr<SwfTimeline> clipTimeline)
    : owner(clipOwner), timeline(clipTimeline ? std::move(clipTimeline) : std::make_shared<SwfTimeline>()) {
    // The stage records where a dragged clip was dropped; the clip keeps it.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!Stage::setClipDropTarget)
            Stage::setClipDropTarget = [](DisplayObject& clip, DisplayObject* dropTarget) {
                if (MovieClip* movieClip = clip.AsMovieClip()) movieClip->dropTarget = dropTarget;
            };
    });
}

MovieClip::~MovieClip() = default;

void MovieClip::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    tracer.Mark(nextInExecutionList);
    tracer.Mark(removedDuringGoto);
    tracer.Mark(avm1Object);
    tracer.Mark(dropTarget);
}

const Display::MovieClipHostTable& MovieClip::GetHosts() const {
    return Display::IMovieClipHost::ResolveHosts(owner);
}

bool MovieClip::UsesExecutionList() const {
    Display::IMovieClipExecutionListHost* host = GetHosts().executionList;
    return host && host->UsesExecutionList();
}

bool MovieClip::TryDeferRemoval(bool flag) {
    if (removedByScript) return false;
    Display::IMovieClipAvm1RemovalHost* host = GetHosts().avm1Removal;
    return host && host->RemoveAvm1Clip(this, flag);
}

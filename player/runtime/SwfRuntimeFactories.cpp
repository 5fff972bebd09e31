// The runtime's factories of managed objects of other subsystems. Each follows the heap's
// typed-allocation rule through GcNew: the type's size is registered once per process,
// the object is allocated, constructed and registered; a throwing constructor returns the
// memory and the exception goes on to the caller.

#include "player/runtime/SwfRuntime.h"

#include "audio/SwfAudioManager.h"
#include "avm2/Avm2NetworkRequest.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2SoundChannelHandle.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "media/SwfCaptureHub.h"
#include "player/services/SwfMovieContext.h"
#include "player/services/SwfWorkerHost.h"
#include "swf/SwfTimeline.h"

namespace Core {

Stage* SwfRuntime::NewStage() {
    Stage* stage = GcNew<Stage>();
    // The start state the runtime relies on, whatever the Stage's own defaults are.
    stage->frameRect = DisplayRect{0, 0, 0, 0};
    stage->scaleMode = Stage::ScaleShowAll;
    stage->overrideScaleMode = Stage::ScaleShowAll;
    stage->overrideActive = 0;
    stage->alignFlags = 0;
    stage->alignValue = 0;
    stage->alignLetterFlags = 0;
    stage->scaleX = 1.0f;
    stage->scaleY = 1.0f;
    stage->offsetX = 0;
    stage->offsetY = 0;
    stage->zoom = 1.0f;
    stage->zoomPointX = 0;
    stage->zoomPointY = 0;
    stage->panX = 0;
    stage->panY = 0;
    stage->showDefaultContextMenu = 1;
    stage->stageFocusRect = 1;
    stage->focus = nullptr;
    stage->dragState = nullptr;
    stage->hasViewport = 0;
    stage->isStage = 1;
    return stage;
}

MovieClip* SwfRuntime::NewMovieClip(SwfMovieContext* context, std::shared_ptr<SwfTimeline> timeline) {
    Display::IMovieClipHost* host = context;  // null without a movie context
    return GcNew<MovieClip>(host, std::move(timeline));
}

SwfMovieContext* SwfRuntime::NewMovieContext(const std::shared_ptr<SwfMovie>& movie, int32_t movieIndex) {
    return SwfMovieContext::Create(this, movie, movieIndex, static_cast<int32_t>(quality), diagnostics);
}

SwfMovieContext* SwfRuntime::NewMovieContext(std::shared_ptr<SwfMovie>&& movie, int32_t movieIndex) {
    return SwfMovieContext::Create(this, std::move(movie), movieIndex, static_cast<int32_t>(quality), diagnostics);
}

SwfCaptureHub* SwfRuntime::NewCaptureHub() {
    SwfCaptureHub* hub = GcNew<SwfCaptureHub>();
    hub->site = "localhost";
    hub->access = SwfCaptureHub::Access::Undecided;
    return hub;
}

SwfWorkerHost* SwfRuntime::NewWorkerHost() { return GcNew<SwfWorkerHost>(this); }

Avm2SoundChannelHandle* SwfRuntime::CreateAvm2SoundChannelHandle(SwfSoundChannel* channel) {
    // The callbacks hold the channel raw; the handle traces it, so it lives as long as they do.
    return GcNew<Avm2SoundChannelHandle>(
        channel, [channel]() -> double { return channel ? channel->GetPositionMs() : 0.0; },
        [channel]() -> bool { return SwfSoundChannel::IsPlaying(channel); },
        [channel]() {
            if (channel) channel->Stop();
        },
        [channel](float volume, float pan) {
            if (!channel) return;
            channel->SetVolume(volume);
            channel->SetPan(pan);
        });
}

Avm2NetworkRequest* SwfRuntime::NewNestedMovieRequest(
    Avm2Object* loader, const std::u16string& address, Bytes requestData,
    std::function<void(Bytes bytes, const std::u16string& finalAddress, int64_t status)> finished,
    std::function<void(const std::u16string& errorText)> failed) {
    return GcNew<Avm2NetworkRequest>(loader, address, std::move(requestData), std::move(finished), std::move(failed));
}

}  // namespace Core

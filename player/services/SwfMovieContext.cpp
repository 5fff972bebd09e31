#include "player/services/SwfMovieContext.h"

#include "audio/SwfAudioManager.h"
#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfMovie.h"

SwfMovieContext::SwfMovieContext(Core::SwfRuntime* runtime, std::shared_ptr<SwfMovie> movie, int32_t movieIndex,
                                 bool contextFlag, std::shared_ptr<SwfDiagnostics> diagnostics)
    : runtime(runtime), movie(std::move(movie)), movieIndex(movieIndex), movieId(movieIndex),
      contextFlag(contextFlag), diagnostics(std::move(diagnostics)) {}

SwfMovieContext::~SwfMovieContext() = default;

void SwfMovieContext::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(contentClip);
    tracer.Mark(audio);
    tracer.NotTraced(runtime);
}

SwfAudioManager* SwfMovieContext::CreateAudioManager() {
    if (!audio) audio = GcNew<SwfAudioManager>();
    return audio;
}

void SwfMovieContext::Dispose() {
    if (audio)
        for (SwfSoundChannel* channel : audio->channels)
            if (channel) channel->playing = false;
    audio = nullptr;
    disposed = true;
}

// Every host call goes to the runtime; a context whose runtime is gone answers as a
// clip without owner would.

DisplayObject* SwfMovieContext::InstantiateFrom(uint16_t characterId, MovieClip* parent,
                                                const std::shared_ptr<SwfPlaceCommand>& command) {
    return runtime ? runtime->InstantiateFrom(this, characterId, parent, command) : nullptr;
}

DisplayObject* SwfMovieContext::InstantiateExportedSymbol(const std::u16string& className, MovieClip* parent,
                                                          const std::shared_ptr<SwfPlaceCommand>& command) {
    return runtime ? runtime->InstantiateExportedSymbol(className, parent, command) : nullptr;
}

void SwfMovieContext::QueueFrameActions(MovieClip* clip, const std::vector<SwfByteBlock>& blocks) {
    if (runtime) runtime->QueueFrameActions(clip, blocks);
}

void SwfMovieContext::RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) {
    if (runtime) runtime->RaiseClipEvent(clip, eventFlag);
}

void SwfMovieContext::StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>& command) {
    if (runtime) runtime->StartTimelineSound(command);
}

void SwfMovieContext::OnSoundStreamBlock(MovieClip* clip, const SwfByteBlock& block, int frameIndex) {
    if (runtime) runtime->OnSoundStreamBlock(clip, block, frameIndex);
}

void SwfMovieContext::StopStreamSound(MovieClip* clip) {
    if (runtime) runtime->StopStreamSound(clip);
}

void SwfMovieContext::BindTimelineChild(MovieClip* parent, DisplayObject* child) {
    if (runtime) runtime->BindTimelineChild(parent, child);
}

void SwfMovieContext::ReplaceCharacter(DisplayObject* existing, uint16_t characterId, MovieClip* parent,
                                       const std::shared_ptr<SwfPlaceCommand>& command) {
    if (runtime) runtime->ReplaceCharacter(existing, characterId, parent, command);
}

void SwfMovieContext::InitializeImmediately(MovieClip* parent, MovieClip* child) {
    if (runtime) runtime->InitializeImmediately(parent, child);
}

void SwfMovieContext::OnTimelineChildAdded(MovieClip* clip, DisplayObject* child) {
    if (runtime) runtime->OnTimelineChildAdded(clip, child);
}

void SwfMovieContext::OnTimelineChildRemoved(MovieClip* clip, DisplayObject* child) {
    if (runtime) runtime->OnTimelineChildRemoved(clip, child);
}

bool SwfMovieContext::CapturesRemovedSubtree(MovieClip* clip) {
    return runtime && runtime->CapturesRemovedSubtree(clip);
}

void SwfMovieContext::AddToExecutionList(MovieClip* clip) {
    if (runtime) runtime->AddToExecutionList(clip);
}

bool SwfMovieContext::UsesExecutionList() { return runtime && runtime->UsesExecutionList(); }

void SwfMovieContext::ReportPlayerWarning(const std::u16string& text) {
    if (runtime) runtime->ReportPlayerWarning(text);
}

bool SwfMovieContext::RemoveAvm1Clip(MovieClip* clip, bool flag) {
    return runtime && runtime->RemoveAvm1Clip(clip, flag);
}

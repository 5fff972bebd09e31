// The runtime object itself: construction, trace, teardown, the display-list host
// interfaces that the runtime answers on its own, and the movie lookups.

#include "player/runtime/SwfRuntime.h"

#include <utility>

#include "audio/SwfAudioManager.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "avm2/IAvm2WorkerHost.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "media/SwfCaptureHub.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/services/SwfInputConfiguration.h"
#include "player/services/SwfMovieContext.h"
#include "player/services/SwfSoftKeyboard.h"
#include "player/services/SwfWorkerHost.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/media/SwfSoundRecords.h"
#include "swf/media/SwfVideoCharacter.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "swf/text/SwfTextCharacter.h"

namespace Core {


// ---- construction, trace, teardown ----

SwfRuntime::SwfRuntime(std::shared_ptr<SwfDiagnostics> diagnosticsArgument,
                       std::shared_ptr<Avm2ExecutionOptions> options)
    : diagnostics(diagnosticsArgument ? std::move(diagnosticsArgument) : std::make_shared<SwfDiagnostics>()),
      networkOwner(std::make_shared<NetworkOwner>()) {
    // The members made so far go with the exception; the weak table leaves the heap's list.
    if (!options) throw ArgumentNullException("avm2ExecutionOptions");
    avm2ExecutionOptions = std::move(options);
    playerVersion = 32;
    inputConfiguration = SwfInputConfiguration::CreateDefault();
    quality = SwfQuality::High;
    captureHub = NewCaptureHub();
    // Published last: from here on request callbacks may reach this runtime.
    std::lock_guard<std::mutex> hold(networkOwner->lock);
    networkOwner->runtime = this;
}

SwfRuntime::~SwfRuntime() {
    {
        std::lock_guard<std::mutex> hold(networkOwner->lock);
        networkOwner->runtime = nullptr;
    }
    CancelAllNetworkRequests();
    if (avm2Counted) Avm2RuntimeCount.fetch_sub(1, std::memory_order_relaxed);
    // The fields go in reverse declaration order: queued work is dropped without running,
    // the AVM2 machine is torn down, handles are released. Managed objects named by fields
    // are the heap's.
}

void SwfRuntime::TraceQueuedActions(GcTracer& tracer, const std::deque<SwfQueuedAction>& queue) {
    for (const SwfQueuedAction& record : queue) {
        tracer.Mark(record.clip);
        tracer.Mark(record.target);
        tracer.Mark(record.extra);
    }
}

void SwfRuntime::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);

    // 1. Single references, then what the AVM2 machine holds.
    tracer.Mark(stage);
    tracer.Mark(rootClip);
    tracer.Mark(avm1);
    tracer.Mark(input);
    tracer.Mark(documentObject);
    tracer.Mark(audio);
    tracer.Mark(softKeyboard);
    tracer.Mark(workerHost);
    if (workerSharedState) tracer.Mark(workerSharedState->ManagedObject());
    tracer.Mark(workerObject);
    tracer.Mark(captureHub);
    tracer.NotTraced(rootMovieSoundState);  // the root movie context holds it
    if (avm2) avm2->Trace(tracer);

    // 2. Movie contexts.
    tracer.Mark(movies);
    for (const auto& [address, record] : importedLibraries) tracer.Mark(record.context);

    // 3. Queued and held action records.
    TraceQueuedActions(tracer, initActionQueue);
    TraceQueuedActions(tracer, constructActionQueue);
    TraceQueuedActions(tracer, actionQueue);
    for (const auto& [content, records] : deferredActionsByContent) {
        tracer.Mark(content);
        for (const SwfQueuedAction& record : records) {
            tracer.Mark(record.clip);
            tracer.Mark(record.target);
            tracer.Mark(record.extra);
        }
    }

    // 4. AVM1 clip bookkeeping.
    for (MovieClip* clip : unloadedClips) tracer.Mark(clip);
    for (const auto& [clip, cls] : pendingClassByClip) {
        tracer.Mark(clip);
        tracer.Mark(cls);
    }
    for (MovieClip* clip : classAppliedClips) tracer.Mark(clip);
    for (const auto& [clip, attach] : pendingAttachByClip) {
        tracer.Mark(clip);
        tracer.Mark(attach.context);
    }
    for (const auto& [clip, cls] : pendingConstructorByClip) {
        tracer.Mark(clip);
        tracer.Mark(cls);
    }
    for (MovieClip* clip : onLoadAfterClassClips) tracer.Mark(clip);
    for (MovieClip* clip : onLoadAfterAttachClips) tracer.Mark(clip);

    // 5. Text bindings, AVM2 construction, sound.
    for (const auto& [field, binding] : textFieldVariableBindings) {
        tracer.Mark(field);
        if (binding) {
            tracer.Mark(binding->field);
            tracer.Mark(binding->owner);
            tracer.Mark(binding->target);
        }
    }
    for (const auto& [owner, bindings] : textFieldBindingsByOwner) {
        tracer.Mark(owner);
        for (const auto& binding : bindings) {
            if (!binding) continue;
            tracer.Mark(binding->field);
            tracer.Mark(binding->owner);
            tracer.Mark(binding->target);
        }
    }
    for (DisplayObject* field : unboundTextVariables) tracer.Mark(field);
    for (DisplayObject* parent : avm2ConstructedParents) tracer.Mark(parent);
    for (Avm2Object* object : avm2ChildrenBound) tracer.Mark(object);
    for (const auto& [object, sequence] : avm2PendingConstruction) tracer.Mark(object);
    for (DisplayObject* object : avm2ConstructionDue) tracer.Mark(object);
    for (const ChildConstruction& entry : childConstructionList) tracer.Mark(entry.object);
    for (const auto& [handle, target] : avm2SoundHandles) tracer.Mark(target.context);
    for (const auto& [clip, channel] : streamSoundChannels) {
        tracer.Mark(clip);
        tracer.Mark(channel);
    }

    // 6. Stream-sound sets and pointer state.
    for (MovieClip* clip : streamSoundClips) tracer.Mark(clip);
    for (MovieClip* clip : previousStreamSoundClips) tracer.Mark(clip);
    tracer.MarkAll(streamSoundScratch);
    tracer.MarkAll(streamSoundScratch2);
    tracer.Mark(rightMouseDownTarget);
    tracer.Mark(middleMouseDownTarget);
    tracer.Mark(pointerTarget);
    tracer.Mark(imeState.focusedField);
    tracer.Mark(hoverState.object);
    tracer.Mark(avm1ExecutionListHead);
    tracer.Mark(lastRootLoadClip);

    // 7. Loads and class caches.
    for (const auto& [clip, content] : loadedContentByClip) {
        tracer.Mark(clip);
        if (content) {
            tracer.Mark(content->previousHost);
            tracer.Mark(content->loadedContext);
        }
    }
    for (const auto& [target, load] : nestedLoadsByTarget) {
        tracer.Mark(target);
        tracer.MarkAll(load.objects);
    }
    if (startupWrapperWatch) startupWrapperWatch->Trace(tracer);
    for (const PendingContentLoad& load : pendingContentLoads) {
        tracer.Mark(load.target);
        tracer.Mark(load.scriptObject);
    }
    for (const FinishedLoaderLoad& load : finishedLoaderLoads)
        for (GcObject* object : load.objects) tracer.Mark(object);
    for (const auto& [owner, cache] : timelineClassCaches)
        if (cache) cache->Trace(tracer);
    if (lastClassCache.cache) lastClassCache.cache->Trace(tracer);

    // 8. Scratch and work lists.
    tracer.MarkAll(pointerScratch);
    tracer.MarkAll(pointerScratch2);
    tracer.Mark(stageChildrenScratch);
    tracer.Mark(parentlessClips);
    tracer.Mark(pendingRemovals);
    tracer.Mark(timelineClipsToFinish);
    tracer.Mark(newParentlessObjects);
    tracer.Mark(surroundingsState.objects);
    TraceLoading(tracer);
}

// ---- display-list host interfaces ----

void SwfRuntime::StartTimelineSound(const std::shared_ptr<SwfStartSoundCommand>& command) {
    TimelineSoundStarted.Invoke(command);
}

void SwfRuntime::OnSoundStreamBlock(MovieClip* clip, const SwfByteBlock& block, int frameIndex) {
    SoundStreamBlock.Invoke(clip, block, frameIndex);
}

void SwfRuntime::StopStreamSound(MovieClip* clip) {
    SwfAudioManager* manager = nullptr;
    if (streamSoundChannels.TryGetValue(clip, manager) && manager) manager->StopStreamVoice(clip);
    streamSoundChannels.Remove(clip);
}

void SwfRuntime::ReportPlayerWarning(const std::u16string& text) {
    if (rootMovie && rootMovie->header && rootMovie->header->version >= 7) return;
    diagnostics->ReportPlayerWarning(text);
}

// ---- loading and state ----

int32_t SwfRuntime::SwfVersionOf(const DisplayObject* object) const {
    // One rule for every version question, so the script machines' hooks and the
    // runtime's own tests never disagree.
    return GetDisplayObjectSwfVersion(object);
}

SwfMovieContext* SwfRuntime::FindMovieContext(int32_t movieId) const {
    for (SwfMovieContext* context : movies)
        if (context && context->movieId == movieId) return context;
    return nullptr;
}

}  // namespace Core

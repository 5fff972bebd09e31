// Emptying a runtime: everything that could still run is stopped, the last handlers run,
// the machines go, and every per-movie table is cleared, so that the next Load starts from
// nothing of the previous movie. The order is fixed: handlers that run in the middle may
// queue work, which the second round of cancellations drops.

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2Runtime.h"
#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "media/SwfCaptureHub.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"

namespace Core {

namespace {

// Queued and pending work of the movie: network answers, the AVM1 queues with the
// per-clip records they keep, held actions and loads waiting for the next update.
void DropPendingWork(SwfRuntime& runtime) {
    runtime.CancelAllNetworkRequests();
    runtime.deferredCompletions.clear();
    runtime.initActionQueue.clear();
    runtime.constructActionQueue.clear();
    runtime.actionQueue.clear();
    runtime.postActionCallbacks.clear();
    runtime.unloadedClips.Clear();
    runtime.pendingClassByClip.Clear();
    runtime.classAppliedClips.Clear();
    runtime.pendingAttachByClip.Clear();
    runtime.pendingConstructorByClip.Clear();
    runtime.onLoadAfterClassClips.Clear();
    runtime.onLoadAfterAttachClips.Clear();
    runtime.deferredActionsByContent.Clear();
    runtime.pendingContentLoads.clear();
    runtime.finishedLoaderLoads.clear();
    runtime.pendingRemovals.clear();
}

}  // namespace

void SwfRuntime::Shutdown() {
    // What the movie keeps (shared objects) is written first, while everything still stands.
    if (avm1) {
        try {
            avm1->GetContext()->RunFlushHandlers();
        } catch (const std::exception& failure) {
            if (diagnostics)
                diagnostics->ReportWarning(SwfDiagnostics::Category::Avm1,
                                           std::string("AVM1 flush handler failed: ") + failure.what());
        }
    }
    frameCostSamples.Reset();
    DropPendingWork(*this);

    workerHost = nullptr;
    workerObject = nullptr;

    // The display list leaves; unload handlers it queues run once more, then their
    // follow-up work is dropped with everything else.
    if (stage) stage->OnRemoved();
    RunQueuedActionsOfFrame();
    if (stage) {
        stage->focusRectCallback = nullptr;
        stage->objectVersionQuery = nullptr;
        stage->buttonFilter = nullptr;
        stage->buttonRemap = nullptr;
    }
    stage = nullptr;
    rootClip = nullptr;
    DropPendingWork(*this);

    SoundStreamBlock.Remove(soundStreamSubscription);
    soundStreamSubscription = 0;
    TimelineSoundStarted.Remove(timelineSoundSubscription);
    timelineSoundSubscription = 0;
    if (input) {
        // Slot 0 is the state-changed event, 1 to 3 the dispatch (InputDispatch.cpp);
        // the other slots stay 0 until their dispatchers exist.
        input->Changed.Remove(inputSubscriptions[0]);
        input->ClipEvent.Remove(inputSubscriptions[1]);
        input->BroadcastClipEvent.Remove(inputSubscriptions[2]);
        input->Wheel.Remove(inputSubscriptions[3]);
        inputSubscriptions.fill(0);
        input->HitTest = nullptr;
        input->Dispose();
        input = nullptr;
    }

    openMenu.reset();
    pendingMenuActions.clear();
    if (captureHub) captureHub->access = SwfCaptureHub::Access::Undecided;

    pointerInsideStage = true;
    rightMouseDownTarget = nullptr;
    middleMouseDownTarget = nullptr;
    pointerTarget = nullptr;
    hoverState.object = nullptr;
    imeState.focusedField = nullptr;
    imeState.composition.reset();
    keyPressCounts.Clear();
    streamSoundChannels.Clear();
    streamSoundClips.Clear();
    previousStreamSoundClips.Clear();
    streamSoundClipCount = 0;
    streamExpectedFrame.Clear();
    streamLastBlockTick.Clear();

    textFieldVariableBindings.Clear();
    textFieldBindingsByOwner.Clear();
    unboundTextVariables.Clear();
    caretMemoryField = nullptr;
    if (stage) stage->textSelectionProvider = nullptr;

    avm1ExecutionListHead = nullptr;
    lastRootLoadClip = nullptr;
    if (avm1) {
        Avm1Context* context = avm1->GetContext();
        context->Shutdown();
        context->SetInputMethod(nullptr);
    }
    avm1 = nullptr;
    avm1PrecompileListBuilt = false;
    avm1PrecompileList.clear();
    avm1PrecompileScratch.clear();
    avm1PrecompileCursor = 0;

    documentObject = nullptr;
    avm2.reset();
    if (avm2Counted) {
        Avm2RuntimeCount.fetch_sub(1, std::memory_order_relaxed);
        avm2Counted = false;
    }
    {
        // Work posted for the old machine must not run against the next movie.
        std::lock_guard<std::mutex> hold(mainThreadMutex);
        mainThreadActions.clear();
    }
    avm2ConstructedParents.Clear();
    avm2ChildrenBound.Clear();
    avm2PendingConstruction.Clear();
    avm2ConstructionDue.Clear();
    childConstructionList.clear();
    avm2SoundHandles.Clear();
    avm2SoundHandleByKey.Clear();
    nextAvm2SoundHandle = 65535;

    abcLoadState = AbcLoadState{};
    movieClockEnabled = false;
    movieClock.Stop();

    for (SwfMovieContext* context : movies)
        if (context) context->Dispose();
    movies.clear();
    movieContextsByUrl.Clear();
    importedLibraries.Clear();
    failedImports.Clear();
    importsInProgress.Clear();
    timelineClassCaches.clear();
    lastClassCache = LastClassCache{};
    rootMovieSoundState = nullptr;
    audio = nullptr;
    loadedContentByClip.Clear();
    nestedLoadsByTarget.Clear();
    characterLookupCache.Clear();

    streamSoundScratch.clear();
    streamSoundScratch2.clear();
    pointerScratch.clear();
    pointerScratch2.clear();
    stageChildrenScratch.clear();
    parentlessClips.clear();
    timelineClipsToFinish.clear();
    newParentlessObjects.clear();
    surroundingsState.objects.clear();

    if (deviceFonts) deviceFonts->Shutdown();
    deviceFonts.reset();
    soundEnabled = false;
    soundActive = true;

    startupWrapperWatch.reset();
    keyScanSources.clear();
    keyScanCursor = 0;
    keyScanJob.reset();
    softKeyboardState = {};
    sourceBytes.reset();
    rootMovie.reset();
}

}  // namespace Core

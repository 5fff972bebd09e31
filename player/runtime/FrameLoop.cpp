// The frame loop: the admission of frames against the scheduler and the time budget, and
// the fixed order of steps of one movie frame that both script machines rely on. (Update
// and the frame allowance of one update: RuntimeUpdate.cpp.)
//
// Section markers: "---- process-wide state", "---- admission",
// "---- one frame", "---- steps", "---- construction", "---- loader steps".

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2FrameServices.h"
#include "avm2/Avm2Runtime.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"

namespace Core {

// ---------------------------------------------------------------- process-wide state

namespace {

constexpr int64_t NanosecondsPerSecond = 1000000000;

std::atomic<bool> insideFrame{false};
std::atomic<int32_t> currentMovieVersion{0};
std::atomic<bool> phaseTimingOn{false};
std::atomic<int64_t> phaseTotals[SwfRuntime::FramePhaseCount];

thread_local std::function<void(const char*)> frameStepObserver;

const char* const PhaseNames[SwfRuntime::FramePhaseCount] = {
    "pre-frame", "advanceFrame", "enterFrame",     "frameConstructed", "actions",
    "frameScripts", "exitFrame", "render+stage3d", "post-frame",       "",
};

// The movie clock's time source, so that a test can step the frame admission.
int64_t SteadyNanoseconds() { return Stopwatch::Now(); }

void NoteStep(const char* step) {
    if (frameStepObserver) frameStepObserver(step);
}

// The per-frame trace state belongs to the diagnostics' trace sink; until the sink
// exists there is nothing to reset.
template <class Diagnostics>
void ResetFrameTraceState(Diagnostics& diagnostics) {
    if constexpr (requires { diagnostics.ResetFrameTraceState(); }) diagnostics.ResetFrameTraceState();
}

// Sets the removed mark on the object, when it is a clip, and on every clip below it.
void MarkSubtreeRemoved(DisplayObject* object) {
    if (MovieClip* clip = object->AsMovieClip()) clip->removed = 1;
    DisplayObjectContainer* container = object->AsContainer();
    if (!container) return;
    if (ButtonObject* button = object->AsButton()) {
        for (DisplayObjectContainer* state : button->states)
            if (state && state->GetParent() == button) MarkSubtreeRemoved(state);
    }
    for (DisplayObject* child : container->Children())
        if (child) MarkSubtreeRemoved(child);
}

// A clip inside a button state that is neither showing nor the hit area does not play.
bool SitsInHiddenButtonState(const MovieClip* clip) {
    for (DisplayObject* ancestor = clip->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
        DisplayObjectContainer* parent = ancestor->GetParent();
        if (!parent) return false;
        ButtonObject* button = parent->AsButton();
        if (!button || !dynamic_cast<ButtonStateContainer*>(ancestor)) continue;
        if (ancestor != button->states[button->currentState] && ancestor != button->states[ButtonObject::StateHit])
            return true;
    }
    return false;
}

}  // namespace

const char* SwfRuntime::FramePhaseName(FramePhase phase) noexcept {
    const auto index = static_cast<int32_t>(phase);
    return index >= 0 && index < FramePhaseCount ? PhaseNames[index] : "";
}

void SwfRuntime::SetPhaseTiming(bool on) noexcept { phaseTimingOn.store(on, std::memory_order_relaxed); }

bool SwfRuntime::IsPhaseTimingOn() noexcept { return phaseTimingOn.load(std::memory_order_relaxed); }

int64_t SwfRuntime::PhaseTotalNanoseconds(FramePhase phase) noexcept {
    const auto index = static_cast<int32_t>(phase);
    return index >= 0 && index < FramePhaseCount ? phaseTotals[index].load(std::memory_order_relaxed) : 0;
}

void SwfRuntime::ResetPhaseTotals() noexcept {
    for (std::atomic<int64_t>& total : phaseTotals) total.store(0, std::memory_order_relaxed);
}

bool SwfRuntime::IsInsideFrame() noexcept { return insideFrame.load(std::memory_order_relaxed); }

int32_t SwfRuntime::CurrentMovieVersion() noexcept { return currentMovieVersion.load(std::memory_order_relaxed); }

void SwfRuntime::PublishCurrentMovieVersion(int32_t version) noexcept {
    currentMovieVersion.store(version, std::memory_order_relaxed);
}

void SwfRuntime::SetFrameStepObserver(std::function<void(const char* step)> observer) {
    frameStepObserver = std::move(observer);
}

namespace {

void EndPhase(std::chrono::steady_clock::time_point& stamp, SwfRuntime::FramePhase phase) {
    if (!SwfRuntime::IsPhaseTimingOn()) return;
    const auto now = std::chrono::steady_clock::now();
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - stamp).count();
    phaseTotals[static_cast<int32_t>(phase)].fetch_add(elapsed, std::memory_order_relaxed);
    stamp = now;
}

}  // namespace

// ---------------------------------------------------------------- admission

void SwfRuntime::RunFrames(FrameLoopBudget& budget) {
    for (;;) {
        if (budget.forcedFrames >= 0) {
            if (budget.framesRun >= budget.forcedFrames) return;
            frameScheduler.ForceConsumeTick();
        } else {
            if (budget.framesRun >= budget.maxFrames) return;
            if (budget.framesRun >= budget.softFrames && SteadyNanoseconds() - budget.startTime >= budget.budgetNs)
                return;
            if (!frameScheduler.TryConsumeTick()) return;
        }
        RunFrame(budget);
    }
}

void SwfRuntime::RunFramesGuarded(FrameLoopBudget& budget) {
    const auto leave = [&]() noexcept {
        insideFrame.store(false, std::memory_order_relaxed);
        frameScheduler.EndAdvance();
        frameScheduler.maxTicks = budget.softFrames;
    };
    try {
        RunFrames(budget);
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

// ---------------------------------------------------------------- one frame

void SwfRuntime::RunFrame(FrameLoopBudget& budget) {
    const int64_t frameStart = budget.measureFrameCost ? SteadyNanoseconds() : 0;
    ++budget.framesRun;
    ++frameCounter;
    insideFrame.store(true, std::memory_order_relaxed);
    EndPhase(phaseStamp, FramePhase::PreFrame);

    if (diagnostics) ResetFrameTraceState(*diagnostics);
    NoteStep("traceReset");
    if (avm1) {
        avm1->ResetFrameState();
        NoteStep("avm1Reset");
    }

    const DisplayPoint pointer = input ? input->GetPointerPosition() : DisplayPoint{0, 0};
    ThrowIfNull(stage)->UpdateDrag(pointer);
    NoteStep("drag");

    FinishPendingRemovals();

    if (avm2) {
        NoteStep("advanceAvm2Timelines");
        AdvanceAvm2Timelines();
    } else if (avm1) {
        AdvanceAvm1ExecutionList();
    } else {
        ThrowIfNull(rootClip)->AdvanceFrame();
        NoteStep("advanceRoot");
    }
    EndPhase(phaseStamp, FramePhase::AdvanceFrame);

    if (avm2) {
        const DisplayPoint position = input ? input->GetPointerPosition() : DisplayPoint{0, 0};
        avm2->SetPointerPosition(position.x, position.y);
        avm2->BroadcastEnterFrame();
        EndPhase(phaseStamp, FramePhase::EnterFrame);
        ConstructFrameChildren();
        RunFrameConstruction();
        RunAvm2FrameScripts();
        EndPhase(phaseStamp, FramePhase::Construction);
        avm2->BroadcastFrameConstructed();
        EndPhase(phaseStamp, FramePhase::FrameConstructed);
    }

    RunQueuedActionsOfFrame();
    UpdateStreamSounds();
    RunSurfaceUpkeep();

    if (avm1) {
        avm1->AdvanceIntervals(budget.frameIntervalMs, [this] { RunQueuedActionsIfAny(); });
        RunQueuedActionsOfFrame();
        if (Avm1Context::AdvanceNetStreams(avm1->GetContext(), budget.frameIntervalMs)) {
            NotifyStateChanged();
            RunQueuedActionsOfFrame();
        }
    }
    EndPhase(phaseStamp, FramePhase::Actions);

    if (avm2) {
        Avm2Runtime& machine = *avm2;
        machine.PushFrameScope();
        try {
            RunPendingConstruction();
        } catch (...) {
            machine.PopFrameScope();
            throw;
        }
        machine.PopFrameScope();
        if (machine.FrameScopeDepth() == 0) machine.FinishDeferredClips();
        EndPhase(phaseStamp, FramePhase::FrameScripts);

        machine.BroadcastExitFrame();
        DispatchLoaderEvents();
        EndPhase(phaseStamp, FramePhase::ExitFrame);

        if (machine.AdvanceNetStreams(budget.frameIntervalMs)) NotifyStateChanged();

        Avm2Stage3D::DispatchPendingTextureEvents();
        Avm2PixelBender::FinishPendingJobs();
        machine.RunEndOfFrameCallbacks();
        machine.BroadcastRender();
        Avm2DisplayBuiltins::RunFrameStep();
        EndPhase(phaseStamp, FramePhase::RenderStage3D);
    }

    RetryPendingBindings();
    if (startupWrapperWatch) {
        startupWrapperWatch->CheckFrame(rootClip, avm1TransportMode);
        NoteStep("startupWatch");
    }
    frameScheduler.AddDelay(avm1 ? avm1->GetContext()->blockedMilliseconds : 0u);
    NoteStep("schedulerDelay");

    if (budget.measureFrameCost)
        frameCostSamples.AddSample(static_cast<double>(SteadyNanoseconds() - frameStart) / NanosecondsPerSecond);
    EndPhase(phaseStamp, FramePhase::PostFrame);

    insideFrame.store(false, std::memory_order_relaxed);
    DisplayObject::AdvanceDisplayTick(true);
}

// ---------------------------------------------------------------- steps

void SwfRuntime::FinishPendingRemovals() {
    NoteStep("removals");
    size_t index = 0;
    // The length is read again after each object: a removal may queue more.
    while (index < pendingRemovals.size()) {
        DisplayObject* object = pendingRemovals[index];
        if (object && object->GetParent() && HasPendingUnload(object)) {
            ++index;
            continue;
        }
        pendingRemovals.erase(pendingRemovals.begin() + static_cast<std::ptrdiff_t>(index));
        if (!object) continue;
        MarkSubtreeRemoved(object);
        object->OnRemoved();
        if (DisplayObjectContainer* parent = object->GetParent()) parent->RemoveChild(object);
    }
}

void SwfRuntime::AdvanceAvm1ExecutionList() {
    NoteStep("executionList");
    if (rootClip && !rootClip->onExecutionList) AddToExecutionList(rootClip);
    MovieClip* previous = nullptr;
    MovieClip* clip = avm1ExecutionListHead;
    while (clip) {
        // Taken first: clips appended by this clip's step wait for the next frame when
        // this clip was the tail.
        MovieClip* next = clip->nextInExecutionList;
        if (clip->removed) {
            if (previous) previous->nextInExecutionList = next;
            else avm1ExecutionListHead = next;
            clip->nextInExecutionList = nullptr;
            clip->onExecutionList = 0;
            clip = next;
            continue;
        }
        if (!SitsInHiddenButtonState(clip)) clip->RunOwnTimeline();
        if (clip == rootClip && rootClip->constructed && clip != lastRootLoadClip) {
            lastRootLoadClip = clip;
            RaiseClipEvent(clip, Display::MovieClipEvent::Load);
        }
        previous = clip;
        clip = next;
    }
}

void SwfRuntime::RunQueuedActionsOfFrame() {
    if (runningActions) return;
    if (initActionQueue.empty() && constructActionQueue.empty() && actionQueue.empty() && postActionCallbacks.empty())
        return;
    Avm1Interpreter* interpreter = avm1;
    if (interpreter) interpreter->BeginUpdate();
    try {
        RunQueuedActions();
    } catch (...) {
        if (interpreter) interpreter->EndUpdate();
        throw;
    }
    if (interpreter) interpreter->EndUpdate();
}

void SwfRuntime::RunSurfaceUpkeep() {
    ++surfaceUpkeepCounter;
    if (surfaceUpkeepCounter % static_cast<int64_t>(BitmapSurfaces::UpkeepFrameInterval) == 0 ||
        BitmapSurfaces::IsOverBudget() || BitmapSurfaces::IsUpkeepDue()) {
        BitmapSurfaces::Upkeep();
    }
}

// ---------------------------------------------------------------- construction

void SwfRuntime::RunPendingConstruction() {
    Avm2Runtime& machine = *ThrowIfNull(avm2.get());
    ConstructDetachedClips();
    ConstructStageChildren();

    for (size_t i = 0; i < timelineClipsToFinish.size(); ++i) {
        MovieClip* clip = timelineClipsToFinish[i];
        if (clip && !clip->GetParent()) CollectFrameScripts(clip);
    }
    timelineClipsToFinish.clear();

    if (newParentlessObjects.empty()) machine.CollectNewParentlessObjects(newParentlessObjects);
    int32_t rounds = 0;
    while (!newParentlessObjects.empty()) {
        if (rounds == MaxParentlessConstructionRounds) {
            // The last find stays listed: the next frame's pass starts with it.
            if (diagnostics)
                diagnostics->ReportWarning(SwfDiagnostics::Category::Avm2,
                                           "The end-of-frame construction stopped after " +
                                               std::to_string(MaxParentlessConstructionRounds) +
                                               " rounds; constructors keep making clips without a parent.");
            break;
        }
        ++rounds;
        try {
            for (size_t i = 0; i < newParentlessObjects.size(); ++i) {
                DisplayObject* object = newParentlessObjects[i];
                MovieClip* clip = object ? object->AsMovieClip() : nullptr;
                if (clip && !clip->GetParent()) CollectFrameScripts(clip);
            }
        } catch (...) {
            newParentlessObjects.clear();
            throw;
        }
        newParentlessObjects.clear();
        machine.CollectNewParentlessObjects(newParentlessObjects);
    }

    machine.RunFrameScripts();
}

void SwfRuntime::RunImmediateConstructionStep(MovieClip* clip, bool inStageTree) {
    Avm2Runtime& machine = *ThrowIfNull(avm2.get());
    ThrowIfNull(clip);
    ConstructStageChildren();
    ConstructDetachedClips();
    // Script-created clips are not registered as detached yet, so the mark is clear.
    if (!inStageTree) CollectFrameScripts(clip);
    // Timeline children waiting for AS3 construction are not tracked per clip yet; the
    // clip's own children stand for them.
    const std::vector<DisplayObject*> children = clip->Children();
    for (DisplayObject* child : children)
        if (MovieClip* childClip = child ? child->AsMovieClip() : nullptr) CollectFrameScripts(childClip);
    machine.RunFrameScripts();
}

void SwfRuntime::ConstructFrameImmediately(MovieClip* clip, bool inStageTree) {
    if (!avm2 || !clip) return;
    if (immediateConstruction.depth >= MaxImmediateConstructionDepth) return;
    Avm2Runtime& machine = *avm2;
    ++immediateConstruction.depth;
    ++immediateConstruction.runs;
    machine.PushFrameScope();
    try {
        RunImmediateConstructionStep(clip, inStageTree);
    } catch (...) {
        machine.PopFrameScope();
        --immediateConstruction.depth;
        throw;
    }
    machine.PopFrameScope();
    --immediateConstruction.depth;
}

// ---------------------------------------------------------------- loader steps
// Least forms: the AS3 object construction, frame-script collection, stream sounds,
// text-field bindings and Loader events are not built yet. Each reports itself to the
// step observer so the frame's order stays visible.

void SwfRuntime::ConstructFrameChildren() { NoteStep("constructFrameChildren"); }

void SwfRuntime::RunFrameConstruction() { NoteStep("runFrameConstruction"); }

void SwfRuntime::RunAvm2FrameScripts() {
    NoteStep("runAvm2FrameScripts");
    if (avm2) avm2->RunFrameScripts();
}

void SwfRuntime::ConstructDetachedClips() {
    NoteStep("constructDetachedClips");
    for (size_t i = 0; i < parentlessClips.size(); ++i) {
        MovieClip* clip = parentlessClips[i] ? parentlessClips[i]->AsMovieClip() : nullptr;
        if (clip && !clip->GetParent() && !clip->constructed) clip->ConstructFrame();
    }
}

void SwfRuntime::ConstructStageChildren() {
    NoteStep("constructStageChildren");
    if (!stage) {
        if (rootClip && !rootClip->constructed) rootClip->ConstructFrame();
        return;
    }
    const std::vector<DisplayObject*> children = stage->Children();
    for (DisplayObject* child : children) {
        MovieClip* clip = child ? child->AsMovieClip() : nullptr;
        if (clip && clip->GetParent() == stage && !clip->constructed) clip->ConstructFrame();
    }
}

void SwfRuntime::CollectFrameScripts(DisplayObject* object) {
    if (object) NoteStep("collectFrameScripts");
}

void SwfRuntime::UpdateStreamSounds() { NoteStep("updateStreamSounds"); }

void SwfRuntime::RetryPendingBindings() { NoteStep("retryPendingBindings"); }

void SwfRuntime::DispatchLoaderEvents() { NoteStep("dispatchLoaderEvents"); }

}  // namespace Core

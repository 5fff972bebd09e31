// One host update of the runtime: host-frame stamps and the caret blink, the drains of the
// main-thread queues and the per-update upkeep, the frame allowance of the update
// (slow-host catch-up within a time budget, frame-cost limiting, fixed steps, the frames
// a replayed record dictates) handed to the frame loop, and the spare-time work after it.
// Also the player's controls of the movie clock and the upkeep of AVM1 text-field bindings.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/SwfAudioManager.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/objects/Avm1Object.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2Runtime.h"
#include "base/core/DescribeException.h"
#include "base/core/PerfZone.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "input/SwfRecordSession.h"
#include "media/SwfCaptureHub.h"
#include "player/controller/SwfRecordCallScope.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "render/cache/SwfMeshCache.h"
#include "render/textures/SwfTextureCache.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"

namespace Core {

namespace {

constexpr double NanosecondsPerSecond = 1e9;
// Drains repeated while the player reports more posted work, per update.
constexpr int32_t MaxExtraDrainRounds = 16;
// Slow-host catch-up never grants more than this many ticks in one advance.
constexpr int32_t MaxCatchUpTicks = 32;
// Id of SetPaused among the player's recordable calls.
constexpr uint8_t CallSetPaused = 6;

// Spare-time work: never closer than this to the next frame, at least the first, never
// beyond the second; after frames ran, none when less than the third is left.
constexpr int64_t IdleMarginBeforeFrameNs = 3000000;
constexpr int64_t IdleLeastAheadNs = 2000000;
constexpr int64_t IdleMostAheadNs = 16666666;
constexpr int64_t IdleSkipBelowNs = 500000;

// The steady clock behind the preparation services; a test's replacement of the runtime's
// clock (Stopwatch::Now) only shifts the origin of the deadlines handed to them.
int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

float ClampFrameRate(float rate) { return std::isnan(rate) ? 12.0f : std::clamp(rate, 0.01f, 1000.0f); }

// Whether a binding's field and target object are still on the stage.
bool IsOnStage(GcObject* object) {
    if (!object) return false;
    DisplayObject* display = dynamic_cast<DisplayObject*>(object);
    if (!display) {
        auto* scripted = dynamic_cast<Avm1Object*>(object);
        // A plain script object (no display object behind it) never leaves the stage.
        if (!scripted) return false;
        display = Avm1DisplayObjectWrapper::DisplayObjectOf(scripted);
        if (!display) return true;
    }
    if (MovieClip* clip = display->AsMovieClip(); clip && clip->removed) return false;
    return display->GetStage() != nullptr;
}

}  // namespace

// ---- update ----

int32_t SwfRuntime::Update(float elapsedSeconds) {
    PerfZone zone(PerfZoneKind::RuntimeUpdate);
    if (halted) return 0;
    previousHostStamp = hostStamp;
    hostStamp = Stopwatch::Now();

    if (elapsedSeconds > 0.0f) {
        const double before = caretClock;
        caretClock += static_cast<double>(elapsedSeconds);
        // Only a focused input field draws the caret, so only then does a blink redraw.
        if (stage && IsCaretVisible(before, caretBase) != IsCaretVisible(caretClock, caretBase)) {
            auto* field = dynamic_cast<TextFieldObject*>(stage->GetFocus());
            if (field && field->ShowsCaret()) NotifyStateChanged();
        }
    }
    // The AVM1 ahead-of-time compiler, once it exists, fills its warm-up queue here
    // (FillAvm1WarmupQueue) and gets up to 2 ms after the frames (RunAvm1Warmup); neither
    // in a worker.

    Avm1Interpreter* interpreter = avm1;
    if (interpreter) interpreter->BeginUpdate();
    const int32_t frames = UpdateGuarded(this, elapsedSeconds);
    if (interpreter) interpreter->EndUpdate();

    if (input) input->AdvanceFrame(frames);

    if (!isWorker && !movies.empty()) {
        const int64_t now = Stopwatch::Now();
        const double period = 1.0 / static_cast<double>(frameRate);
        double progress = 0.0;
        if (!frameScheduler.InAlternateMode() && period > 0.0) {
            const double owed = frameScheduler.accumulator / period;
            progress = owed > 0.0 ? std::min(owed, 1.0) : 0.0;
        }
        const std::optional<int64_t> deadline = IdleWorkDeadline(now, frames, movieRunning && rootClip != nullptr,
                                                                 period, progress, hostStamp, previousHostStamp);
        // A menu action or loaded content of this update may have paused the movie.
        if (deadline && !halted) RunIdleWork(SteadyNow() + (*deadline - now));
        // AVM2's idle work (only when no frame ran, at most 4 ms ahead, at least 1 ms
        // left) joins here with the AVM2 machine's idle step.
    }
    // AS3 workers get their turns here (SwfWorkerHost::RunWorkers) once worker hosts run.
    return frames;
}

bool SwfRuntime::IsCaretVisible(double caretSeconds, double caretBase) noexcept {
    const double phase = caretSeconds - caretBase;
    if (!std::isfinite(phase)) return true;
    return phase - std::floor(phase) < 0.5;
}

std::optional<int64_t> SwfRuntime::IdleWorkDeadline(int64_t now, int32_t framesRun, bool movieRuns, double period,
                                                    double progress, int64_t hostStamp, int64_t previousHostStamp) {
    const double periodNs = std::isfinite(period) && period > 0.0 ? period * NanosecondsPerSecond : 0.0;
    if (framesRun > 0) {
        const int64_t deadline = std::min(now + IdleLeastAheadNs, hostStamp + static_cast<int64_t>(periodNs / 3.0));
        if (deadline - now < IdleSkipBelowNs) return std::nullopt;
        return deadline;
    }
    if (!movieRuns) return now + IdleLeastAheadNs;
    // The next frame falls due once the rest of its period has passed; the next host frame
    // is expected one host interval after this one.
    const int64_t due = now + static_cast<int64_t>(periodNs * (1.0 - std::clamp(progress, 0.0, 1.0)));
    const int64_t projected = previousHostStamp > 0 ? 2 * hostStamp - previousHostStamp : 0;
    const int64_t deadline = std::max(due, projected) - IdleMarginBeforeFrameNs;
    return std::clamp(deadline, now + IdleLeastAheadNs, now + IdleMostAheadNs);
}

void SwfRuntime::RunIdleWork(int64_t deadline) {
    // The process-wide sound-clip predecoding runs first here, and each context's sound
    // manager predecodes (high priority before the meshes, normal priority last), once the
    // sound services offer it.
    for (size_t i = 0; i < movies.size(); ++i) {
        SwfMovieContext* context = movies[i];
        if (!context) continue;
        if (context->textureCache) context->textureCache->RunBetweenFrames(deadline);
        // Mesh building ahead, after the bitmaps its meshes may wait for. The update's own
        // spare time may let one preparation step run past the deadline.
        if (context->meshCache) context->meshCache->BetweenFrames(deadline, true);
        context->ParseSpritesAhead(deadline);
    }
}

int32_t SwfRuntime::UpdateGuarded(SwfRuntime* runtime, float elapsedSeconds) {
    try {
        if (runtime->rootMovie) PublishCurrentMovieVersion(ThrowIfNull(runtime->rootMovie->header.get())->version);
        return runtime->UpdateCore(elapsedSeconds);
    } catch (...) {
        // Update's own boundary; the frame's inner boundaries were closed on the way out.
        Avm1Interpreter* interpreter = runtime->avm1;
        if (interpreter && interpreter->UpdateDepth() > 0) {
            try {
                interpreter->EndUpdate();
            } catch (...) {
                // The original failure is the one worth reporting.
            }
        }
        throw;
    }
}

int32_t SwfRuntime::UpdateCore(float elapsedSeconds) {
    TextFieldObject::ApplyPendingRelayouts();
    TextFieldObject::FlushLayoutQueue();
    if (IsPhaseTimingOn()) phaseStamp = std::chrono::steady_clock::now();
    UpdateSurroundings(elapsedSeconds);
    // The AVM2 timers advance here (by one period in fixed steps) with the AVM2 machine's
    // timer step.

    // Main-thread queues; posted work may post more, so the player may ask for more rounds.
    // The AVM1 asynchronous callbacks join the drain with the AVM1 machine's queue of them.
    if (avm1) avm1->GetContext()->PruneWrappers();
    const auto drain = [this] {
        DrainNetworkResults();
        if (avm2 || avm1) DrainMainThreadActions();
        if (avm1) avm1->GetContext()->DrainAsyncCallbacks();
    };
    drain();
    for (int32_t round = 0; round < MaxExtraDrainRounds && pendingWorkProbe && pendingWorkProbe(); ++round) drain();

    if (!pendingContentLoads.empty()) {
        // Loads queued while these run wait for the next update.
        std::vector<PendingContentLoad> loads = std::exchange(pendingContentLoads, {});
        OrderPendingContentLoads(loads.begin(), loads.end());
        for (const PendingContentLoad& load : loads) LoadNestedMovieFromBytes(load.target, load.bytes, load.scriptObject);
        NotifyStateChanged();
    }

    RunUpdateUpkeep();
    // The AS3 stage's "mouseLeave", and the "sampleData" requests of AS3 dynamic sounds,
    // come here with the AS3 input dispatch and sound.

    for (SwfMovieContext* context : movies)
        if (context && context->audio) {
            context->audio->useVirtualTime = audioUpdateMode;
            context->audio->Update(elapsedSeconds);
        }

    RunQueuedActionsOfFrame();
    PruneTextFieldBindings();

    if (!rootClip || !movieRunning) return 0;

    frameRate = ClampFrameRate(ThrowIfNull(stage)->frameRate);
    frameScheduler.SetFrameRate(frameRate);
    const double period = 1.0 / static_cast<double>(frameRate);

    FrameLoopBudget budget;
    budget.frameIntervalMs = period * 1000.0;
    budget.measureFrameCost = rootMovie && rootMovie->isActionScript3 && avm2 && avm2ExecutionOptions &&
                              avm2ExecutionOptions->measureFrameCost;
    const int32_t baseMaxTicks = frameScheduler.maxTicks;
    budget.softFrames = baseMaxTicks;

    // Stream-sound catch-up needs the lead of each stream voice, which the sound managers
    // do not report yet: no extra frames.
    const int32_t extra = 0;
    double advance = static_cast<double>(elapsedSeconds);

    // A non-finite elapsed time counts as the shortest host frame in the average.
    const double sample = std::isfinite(elapsedSeconds) ? std::clamp(static_cast<double>(elapsedSeconds), 0.001, 0.1) : 0.001;
    smoothedUpdateSeconds = smoothedUpdateSeconds > 0.0 ? 0.9 * smoothedUpdateSeconds + 0.1 * sample : sample;

    int32_t catchUp = 0;
    if (extra < 1 && smoothedUpdateSeconds > 0.0) {
        const double ratio = smoothedUpdateSeconds / period;
        if (ratio >= 1.5) {
            const int32_t wanted = static_cast<int32_t>(std::min(std::ceil(ratio), static_cast<double>(MaxCatchUpTicks)));
            catchUp = wanted - baseMaxTicks;
            if (catchUp >= 1)
                frameScheduler.maxTicks = baseMaxTicks + catchUp;
            else
                catchUp = 0;
        }
    }

    budget.budgetNs = static_cast<int64_t>(smoothedUpdateSeconds * 0.5 * NanosecondsPerSecond);
    if (extra >= 1) {
        budget.startTime = Stopwatch::Now();
        budget.budgetNs = 50000000;
        advance += extra * period;
    } else if (catchUp >= 1) {
        budget.startTime = Stopwatch::Now();
    } else {
        budget.startTime = 0;
    }

    budget.maxFrames = budget.measureFrameCost && catchUp == 0
                           ? frameCostSamples.FramesPerInterval(period, frameScheduler.maxTicks)
                           : std::numeric_limits<int32_t>::max();
    if (fixedStep) {
        budget.maxFrames = 1;
        if (movieClockEnabled) movieClock.accumulated += static_cast<int64_t>(period * NanosecondsPerSecond);
    }
    // A replayed record dictates the frames of each update; otherwise the scheduler decides.
    const int32_t expected = isWorker ? -1 : SwfRecordSession::GetExpectedFrames();
    budget.forcedFrames = expected;

    try {
        frameScheduler.BeginAdvance(static_cast<float>(advance));
    } catch (...) {
        frameScheduler.maxTicks = baseMaxTicks;
        throw;
    }
    RunFramesGuarded(budget);
    CheckReplayedFrames(budget.framesRun, expected);
    return budget.framesRun;
}

void SwfRuntime::CheckReplayedFrames(int32_t framesRun, int32_t expected) {
    if (expected < 0 || framesRun == expected) return;
    SwfRecordSession::ReportDivergence("the movie ran " + std::to_string(framesRun) + " frames, the record " +
                                       std::to_string(expected));
}

void SwfRuntime::OrderPendingContentLoads(std::vector<PendingContentLoad>::iterator first,
                                          std::vector<PendingContentLoad>::iterator last) {
    std::stable_partition(first, last, [](const PendingContentLoad& load) {
        for (DisplayObject* object = load.target; object; object = object->GetParent())
            if (object->isStage) return true;
        return false;
    });
}

bool SwfRuntime::LoadNestedMovieFromBytes(DisplayObject* target, const Bytes& bytes, Avm2Object* loaderInfo) {
    if (!target || !bytes || bytes->empty()) return false;
    return nestedBytesLoader ? nestedBytesLoader(target, bytes, loaderInfo) : false;
}

void SwfRuntime::RunUpdateUpkeep() {
    // The first report of the application's activation only sets both values, so a change
    // is one that came after it.
    if (activationKnown && activationLatest != activationDelivered) {
        activationDelivered = activationLatest;
        // An AS3 movie hears "activate" or "deactivate" here once the AS3 machine
        // broadcasts activation.
    }
    ThrowIfNull(captureHub)->DeliverStatus();
    CheckFullScreenChange();

    for (int32_t ran = 0; ran < MaxMenuActionsPerUpdate && !pendingMenuActions.empty(); ++ran) {
        Callback action = std::move(pendingMenuActions.front());
        pendingMenuActions.pop_front();
        try {
            if (action) action();
        } catch (const std::exception& failure) {
            if (diagnostics)
                diagnostics->ReportError(SwfDiagnostics::Category::Input, "Context menu item failed: " +
                                                                              DescribeException(failure) + ": " +
                                                                              failure.what());
        }
        NotifyStateChanged();
    }
}

void SwfRuntime::NotifyStateChanged() {
    ++stateVersion;
    if (!IsInsideFrame()) DisplayObject::AdvanceDisplayTick(false);
    StateChanged.Invoke();
}

// ---- movie clock ----

void SwfRuntime::SetPaused(bool paused) {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallSetPaused);
    scope.WriteVarint(paused ? 1 : 0);  // the flag's byte
    if (scope.IsSuppressed()) return;
    halted = paused;
    if (!movieClockEnabled) return;
    if (paused)
        movieClock.Stop();
    else if (!startPaused)
        movieClock.Start();
}

void SwfRuntime::SetSpeed(double newSpeed) {
    if (!(newSpeed > 0.0) || !std::isfinite(newSpeed)) newSpeed = 1.0;
    requestedSpeed = newSpeed;
    if (movieClockEnabled) movieClock.SetRate(newSpeed);
}

// ---- text-field bindings ----

void SwfRuntime::PruneTextFieldBindings() {
    if (!avm1) return;
    if (textFieldVariableBindings.Count() > 0) {
        std::vector<std::shared_ptr<Avm1TextFieldVariableBinding>> stale;
        for (const auto& [field, binding] : textFieldVariableBindings)
            if (binding && (!IsOnStage(binding->field) || !IsOnStage(binding->owner))) stale.push_back(binding);
        for (const auto& binding : stale) {
            DropTextFieldBinding(binding);
            if (IsOnStage(binding->field)) unboundTextVariables.Add(binding->field);
        }
    }
    if (unboundTextVariables.Count() > 0) {
        std::vector<DisplayObject*> fields;
        for (DisplayObject* field : unboundTextVariables) fields.push_back(field);
        for (DisplayObject* field : fields) {
            if (field && IsOnStage(field)) {
                if (BindTextFieldVariable(field, false)) unboundTextVariables.Remove(field);
            } else {
                unboundTextVariables.Remove(field);
            }
        }
    }
}

void SwfRuntime::DropTextFieldBinding(const std::shared_ptr<Avm1TextFieldVariableBinding>& binding) {
    if (!binding) return;
    std::shared_ptr<Avm1TextFieldVariableBinding> current;
    if (textFieldVariableBindings.TryGetValue(binding->field, current) && current == binding)
        textFieldVariableBindings.Remove(binding->field);
    if (!binding->owner) return;
    auto* owner = dynamic_cast<DisplayObject*>(binding->owner);
    std::vector<std::shared_ptr<Avm1TextFieldVariableBinding>>* list = nullptr;
    if (owner) list = textFieldBindingsByOwner.FindValue(owner);
    if (!list) return;
    list->erase(std::remove(list->begin(), list->end(), binding), list->end());
    if (list->empty()) textFieldBindingsByOwner.Remove(owner);
}

}  // namespace Core

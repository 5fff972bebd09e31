// One host update of the runtime: host-frame stamps and the caret clock, the drains of the
// main-thread queues, and the frame allowance of the update (slow-host catch-up within a
// time budget, frame-cost limiting, fixed steps) handed to the frame loop. Also the
// player's controls of the movie clock and the upkeep of AVM1 text-field bindings.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "audio/SwfAudioManager.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2Runtime.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "display/stage/Stage.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"

namespace Core {

namespace {

constexpr double NanosecondsPerSecond = 1e9;
// Drains repeated while the player reports more posted work, per update.
constexpr int32_t MaxExtraDrainRounds = 16;
// Slow-host catch-up never grants more than this many ticks in one advance.
constexpr int32_t MaxCatchUpTicks = 32;

// Frames the measured frame cost allows in one update: all of `maxTicks` without
// samples, else as many average frames as fit in a period (at least 1).
int32_t AllowedFrames(const FrameCostSamples& cost, double period, int32_t maxTicks) {
    if (maxTicks < 2) return 1;
    if (cost.count <= 0) return maxTicks;
    double total = 0.0;
    for (int32_t i = 0; i < cost.count; ++i) total += cost.samples[static_cast<size_t>(i)];
    const double average = total / cost.count;
    if (!(average > 0.0)) return maxTicks;
    const double fit = period / average;
    if (!(fit >= 1.0)) return 1;
    if (fit >= maxTicks) return maxTicks;
    return static_cast<int32_t>(fit);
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
        if (!scripted->displayObject) return true;
        display = scripted->displayObject;
    }
    if (MovieClip* clip = display->AsMovieClip(); clip && clip->removed) return false;
    return display->GetStage() != nullptr;
}

}  // namespace

// ---- update ----

int32_t SwfRuntime::Update(float elapsedSeconds) {
    if (halted) return 0;
    previousHostStamp = hostStamp;
    hostStamp = Stopwatch::Now();

    if (elapsedSeconds > 0.0f) caretClock += static_cast<double>(elapsedSeconds);

    Avm1Interpreter* interpreter = avm1;
    if (interpreter) interpreter->BeginUpdate();
    const int32_t frames = UpdateGuarded(this, elapsedSeconds);
    if (interpreter) interpreter->EndUpdate();
    return frames;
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
    if (IsPhaseTimingOn()) phaseStamp = std::chrono::steady_clock::now();

    // Main-thread queues; posted work may post more, so the player may ask for more rounds.
    const auto drain = [this] {
        DrainNetworkResults();
        if (avm2) DrainMainThreadActions();
    };
    drain();
    for (int32_t round = 0; round < MaxExtraDrainRounds && pendingWorkProbe && pendingWorkProbe(); ++round) drain();

    for (SwfMovieContext* context : movies)
        if (context && context->audio) context->audio->updateMode = audioUpdateMode;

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
                           ? AllowedFrames(frameCostSamples, period, frameScheduler.maxTicks)
                           : std::numeric_limits<int32_t>::max();
    if (fixedStep) {
        budget.maxFrames = 1;
        if (movieClockEnabled) movieClock.accumulated += static_cast<int64_t>(period * NanosecondsPerSecond);
    }
    // No input record replays on this thread: the scheduler decides.
    budget.forcedFrames = -1;

    try {
        frameScheduler.BeginAdvance(static_cast<float>(advance));
    } catch (...) {
        frameScheduler.maxTicks = baseMaxTicks;
        throw;
    }
    RunFramesGuarded(budget);
    return budget.framesRun;
}

void SwfRuntime::NotifyStateChanged() {
    ++stateVersion;
    if (!IsInsideFrame()) DisplayObject::AdvanceDisplayTick(false);
    StateChanged.Invoke();
}

// ---- movie clock ----

void SwfRuntime::SetPaused(bool paused) {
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

#include "avm2/Avm2FrameServices.h"

#include <utility>
#include <vector>

namespace {

struct FrameServiceState {
    std::vector<std::function<void()>> textureEvents;
    std::vector<std::function<void()>> shaderJobs;
    std::vector<std::pair<int, std::function<void()>>> frameSteps;
    int nextStepId = 1;
};

FrameServiceState& State() {
    thread_local FrameServiceState state;
    return state;
}

// Work queued while the batch runs belongs to the next frame.
void RunBatch(std::vector<std::function<void()>>& queue) {
    std::vector<std::function<void()>> due;
    due.swap(queue);
    for (std::function<void()>& work : due) work();
}

}  // namespace

void Avm2Stage3D::DispatchPendingTextureEvents() { RunBatch(State().textureEvents); }

void Avm2Stage3D::QueueTextureEvent(std::function<void()> dispatch) {
    if (dispatch) State().textureEvents.push_back(std::move(dispatch));
}

size_t Avm2Stage3D::PendingTextureEventCount() { return State().textureEvents.size(); }

void Avm2PixelBender::FinishPendingJobs() { RunBatch(State().shaderJobs); }

void Avm2PixelBender::QueueJob(std::function<void()> finish) {
    if (finish) State().shaderJobs.push_back(std::move(finish));
}

size_t Avm2PixelBender::PendingJobCount() { return State().shaderJobs.size(); }

void Avm2DisplayBuiltins::RunFrameStep() {
    // A copy: a step may add or remove steps.
    const std::vector<std::pair<int, std::function<void()>>> steps = State().frameSteps;
    for (const auto& entry : steps) entry.second();
}

int Avm2DisplayBuiltins::AddFrameStep(std::function<void()> step) {
    if (!step) return 0;
    FrameServiceState& state = State();
    const int id = state.nextStepId++;
    state.frameSteps.emplace_back(id, std::move(step));
    return id;
}

void Avm2DisplayBuiltins::RemoveFrameStep(int id) {
    std::erase_if(State().frameSteps, [id](const auto& entry) { return entry.first == id; });
}

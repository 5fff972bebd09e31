#include "avm1/loading/Avm1MovieLoadQueue.h"

#include <algorithm>

#include "avm1/network/Avm1Requests.h"
#include "base/gc/GcTracer.h"
#include "display/movieclip/MovieClip.h"

void Avm1MovieLoadQueue::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    for (const Load& load : loads_) {
        tracer.Mark(load.target);
        tracer.Mark(load.request);
    }
    tracer.NotTraced(context_);  // the context holds the queue
}

void Avm1MovieLoadQueue::AddLoad(MovieClip* target, Avm1DataRequest* request) {
    if (!target || !request) return;
    loads_.push_back(Load{target, request});
}

void Avm1MovieLoadQueue::Poll() {
    ++polls_;
    std::erase_if(loads_, [](const Load& load) { return load.request->GetState() != Avm1DataRequest::StatePending; });
}

void Avm1MovieLoadQueue::CancelAll() {
    std::vector<Load> loads = std::move(loads_);
    loads_.clear();
    for (const Load& load : loads) Avm1DataRequest::Cancel(load.request);
}

void Avm1MovieLoadQueue::CancelLoadsOf(MovieClip* clip) {
    std::vector<Load> kept;
    std::vector<Load> cancelled;
    for (const Load& load : loads_) (load.target == clip ? cancelled : kept).push_back(load);
    loads_ = std::move(kept);
    for (const Load& load : cancelled) Avm1DataRequest::Cancel(load.request);
}

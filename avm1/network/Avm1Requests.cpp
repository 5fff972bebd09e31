#include "avm1/network/Avm1Requests.h"

#include "avm1/context/Avm1Context.h"
#include "base/gc/GcTracer.h"
#include "display/object/DisplayObject.h"

Avm1DataRequest::Avm1DataRequest(Avm1Context* context) : owner(context) {
    if (owner) owner->AddActiveDataRequest(this);
}

void Avm1DataRequest::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(target);
    tracer.NotTraced(owner);  // the context keeps its registered requests, not the reverse
}

int32_t Avm1DataRequest::GetState() const {
    return state.load(std::memory_order_acquire);
}

void Avm1DataRequest::Complete(std::function<void()> onComplete) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state.load(std::memory_order_relaxed) != StatePending) return;
        state.store(StateCompleted, std::memory_order_release);
    }
    if (!owner) return;
    // Queued before the request leaves the register, so it is never unreachable between.
    owner->QueueAsyncCallback(std::move(onComplete), this);
    owner->RemoveActiveDataRequest(this);
}

bool Avm1DataRequest::Cancel(Avm1DataRequest* request) {
    if (!request) return false;
    {
        std::lock_guard<std::mutex> guard(request->lock_);
        if (request->state.load(std::memory_order_relaxed) != StatePending) return false;
        request->state.store(StateCancelled, std::memory_order_release);
    }
    if (request->owner) request->owner->RemoveActiveDataRequest(request);
    return true;
}

Avm1XmlSocketRequest::Avm1XmlSocketRequest(Avm1Context* context) : owner(context) {
    if (owner) owner->AddActiveSocketRequest(this);
}

void Avm1XmlSocketRequest::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.NotTraced(owner);
}

bool Avm1XmlSocketRequest::IsOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
}

bool Avm1XmlSocketRequest::Cancel(Avm1XmlSocketRequest* request) {
    if (!request) return false;
    {
        std::lock_guard<std::mutex> guard(request->lock_);
        if (!request->open_) return false;
        request->open_ = false;
    }
    if (request->owner) request->owner->RemoveActiveSocketRequest(request);
    return true;
}

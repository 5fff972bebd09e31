#include "avm1/network/Avm1Requests.h"

#include <algorithm>
#include <exception>

#include "avm1/context/Avm1Context.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/Utf.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayObject.h"
#include "player/diagnostics/SwfDiagnostics.h"

Avm1DataRequest::Avm1DataRequest(Avm1Context* context) : owner(context) {
    if (owner) owner->AddActiveDataRequest(this);
}

void Avm1DataRequest::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(target);
    for (GcObject* object : keepAlive) tracer.Mark(object);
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

bool Avm1DataRequest::Submit(Avm1Context* context, const std::u16string& url, int32_t method,
                             std::shared_ptr<std::vector<uint8_t>> body, const std::u16string& contentType,
                             MovieClip* clip, CompletionCallback onComplete, ProgressCallback onProgress,
                             const CreatedCallback& created,
                             const Dictionary<std::u16string, std::vector<std::u16string>>* headers, int32_t kind,
                             bool errorListener) {
    auto* request = GcNew<Avm1DataRequest>(context);
    // Pinned until the transport has it (or it failed); the register and the queued
    // callbacks keep it from then on.
    GcHeap& heap = GcHeap::Instance();
    heap.AddRoot(request);
    request->address = url;
    request->method = method;
    if (body) request->body = std::move(body);
    request->contentType = contentType;
    request->target = clip;
    if (headers)
        for (const auto& [name, values] : *headers) request->requestHeaders.Set(name, values);
    request->kind = kind;
    request->fromMovieLoadQueue = kind == KindMovieLoad;
    request->hasErrorListener = errorListener;
    request->onComplete = std::move(onComplete);
    request->onProgress = std::move(onProgress);
    if (created) created(request);
    bool accepted = false;
    if (context && context->dataTransport) {
        try {
            accepted = context->dataTransport(request);
        } catch (const std::exception& failure) {
            if (context->diagnostics)
                context->diagnostics->ReportWarning(
                    SwfDiagnostics::Category::Network,
                    "AVM1 transport rejected '" + Utf16ToUtf8(url) + "': " + failure.what());
            accepted = false;
        }
    }
    if (!accepted) request->Fail("No host data transport accepted the request.");
    heap.RemoveRoot(request);
    return accepted;
}

bool Avm1DataRequest::Complete(const Avm1DataResponse& response) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state.load(std::memory_order_relaxed) != StatePending) return false;
        result.store(response.success ? ResultSuccess : ResultFailure, std::memory_order_relaxed);
        state.store(StateCompleted, std::memory_order_release);
    }
    if (!owner) return true;
    owner->QueueAsyncCallback(
        [this, response] {
            if (onComplete) onComplete(response);
        },
        this);
    owner->RemoveActiveDataRequest(this);
    return true;
}

bool Avm1DataRequest::Succeed(std::shared_ptr<const std::vector<uint8_t>> data, const std::u16string& text,
                              int64_t length) {
    Avm1DataResponse response;
    response.success = true;
    if (data) response.body = std::move(data);
    response.total = length < 0 ? static_cast<int64_t>(response.body->size()) : length;
    response.text = text;
    return Complete(response);
}

bool Avm1DataRequest::Fail(const std::string& message) {
    Avm1DataResponse response;
    response.error = message;
    return Complete(response);
}

bool Avm1DataRequest::ReportProgress(int64_t loaded, int64_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (state.load(std::memory_order_relaxed) != StatePending) return false;
    if (owner) {
        const int64_t reportedLoaded = std::max<int64_t>(loaded, 0);
        const int64_t reportedTotal = std::max<int64_t>(length, 0);
        owner->QueueAsyncCallback(
            [this, reportedLoaded, reportedTotal] {
                if (GetState() == StateCancelled || !onProgress) return;
                onProgress(reportedLoaded, reportedTotal);
            },
            this);
    }
    return true;
}

void Avm1DataRequest::SetInstallResult(bool installed) {
    if (kind != KindMovieLoad) return;
    installOutcome.store(installed ? InstallDone : InstallFailed, std::memory_order_relaxed);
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

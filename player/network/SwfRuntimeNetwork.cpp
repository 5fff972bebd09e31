// The runtime's side of the network path: registering requests, handing finished ones
// to the result queue, cancelling them all, draining results on the main thread (in
// free order, or in the order an input record gives), and recorded HTTP exchanges.

#include <chrono>
#include <exception>
#include <thread>

#include "base/text/Utf.h"
#include "input/SwfRecordSession.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/network/HttpEventCodec.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

namespace {

// How long replay waits for a result the record says was delivered at this drain.
constexpr auto ReplyWaitLimit = std::chrono::microseconds(15001000);

}  // namespace

// ---- request tracking ----

SwfNetworkRequestContext SwfRuntime::RegisterNetworkRequest(std::string address, SwfNetworkResultCallbacks callbacks,
                                                            int64_t exchangeId, NetworkResultPoster::Wrapper wrap) {
    SwfNetworkRequestContext context;
    context.address = std::move(address);
    context.owner = networkOwner;
    context.cancellation = std::make_shared<NetworkCancellation>();
    context.callbacks = std::move(callbacks);
    context.exchangeId = exchangeId;
    context.wrap = std::move(wrap);
    context.recordedHttp = GetRecordedHttpTable();
    {
        std::lock_guard<std::mutex> hold(networkResultsLock);
        context.generation = requestGeneration;
        context.key = networkResults.DrawKey();
        inFlightRequests.Set(context.cancellation.get(), context.cancellation);
    }
    context.orderingKey = context.key;
    return context;
}

void SwfRuntime::CompleteNetworkRequest(const std::shared_ptr<NetworkCancellation>& request, int32_t generation,
                                        std::function<void()> action, int64_t orderingKey) {
    std::function<void()> dropped;
    {
        std::lock_guard<std::mutex> hold(networkResultsLock);
        if (request) inFlightRequests.Remove(request.get());
        const bool admitted = action && generation == requestGeneration && request && !request->IsCancelled();
        if (!admitted) {
            dropped = std::move(action);
        } else if (orderingKey < 1) {
            dropped = networkResults.Post(std::move(action));
        } else {
            dropped = networkResults.PostKeyed(orderingKey, std::move(action), true);
        }
    }
    // dropped is destroyed here, with no lock of the runtime's held.
}

void SwfRuntime::PostNetworkResult(std::function<void()> action) {
    std::function<void()> refused;
    {
        std::lock_guard<std::mutex> hold(networkResultsLock);
        refused = networkResults.Post(std::move(action));
    }
}

void SwfRuntime::DeferNetworkCompletion(int64_t frames, std::function<void()> completion) {
    deferredCompletions.push_back(DeferredCompletion{frameCounter + frames, std::move(completion)});
}

void SwfRuntime::CancelAllNetworkRequests() {
    std::vector<std::shared_ptr<NetworkCancellation>> requests;
    std::map<std::pair<int64_t, int64_t>, NetworkResultQueue::Entry> droppedResults;
    {
        std::lock_guard<std::mutex> hold(networkResultsLock);
        ++requestGeneration;
        requests.reserve(static_cast<size_t>(inFlightRequests.Count()));
        for (auto& entry : inFlightRequests) requests.push_back(entry.get<1>());
        inFlightRequests.Clear();
        networkResults.Clear(&droppedResults);
    }
    droppedResults.clear();  // posted completions die unrun, outside the lock
    {
        auto deferred = std::move(deferredCompletions);
        deferredCompletions.clear();
    }
    ClearRecordedHttp();
    for (const auto& request : requests) {
        request->cancelled.exchange(true, std::memory_order_acq_rel);
        std::shared_ptr<HttpTransfer> transfer;
        {
            std::lock_guard<std::mutex> hold(request->lock);
            transfer = request->transfer;
        }
        if (transfer) transfer->Cancel();
    }
}

size_t SwfRuntime::InFlightNetworkRequestCount() {
    std::lock_guard<std::mutex> hold(networkResultsLock);
    return static_cast<size_t>(inFlightRequests.Count());
}

// ---- the drain ----

namespace {

// Whatever a completion throws stays here: the program's own exceptions, the standard
// library's, and anything else.
template <class Report>
void RunCompletion(std::function<void()>& completion, const Report& report) {
    try {
        if (completion) completion();
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown exception");
    }
    completion = nullptr;
}

}  // namespace

void SwfRuntime::DrainNetworkResults() {
    bool ran = false;
    auto reportFailure = [this](const std::string& message) {
        diagnostics->ReportWarning(SwfDiagnostics::Category::Network, "Network completion failed: " + message);
    };

    // 1. Deferred completions that fell due, in their order; the rest keep theirs.
    if (!deferredCompletions.empty()) {
        std::vector<std::function<void()>> due;
        size_t kept = 0;
        for (size_t i = 0; i < deferredCompletions.size(); ++i) {
            if (deferredCompletions[i].dueFrame <= frameCounter) {
                due.push_back(std::move(deferredCompletions[i].callback));
            } else {
                if (kept != i) deferredCompletions[kept] = std::move(deferredCompletions[i]);
                ++kept;
            }
        }
        deferredCompletions.resize(kept);
        for (auto& completion : due) {
            RunCompletion(completion, reportFailure);
            ran = true;
        }
    }

    // 2. The mode.
    const bool followRecord = !isWorker && SwfRecordSession::IsReplaying() &&
                              SwfRecordSession::IsActiveOnThisThread() && !SwfRecordSession::HasLeftRecording();
    if (followRecord) {
        ReplayRecordedHttp();
        // 3. Recorded order: deliver exactly what the record names, waiting for late ones.
        int64_t key = 0;
        int64_t sequence = 0;
        while (SwfRecordSession::NextNetworkReply(key, sequence)) {
            if (key == 0) key = NetworkResultQueue::UnkeyedKey;
            const auto waitStart = std::chrono::steady_clock::now();
            std::function<void()> completion;
            bool found = false;
            for (;;) {
                {
                    std::lock_guard<std::mutex> hold(networkResultsLock);
                    found = networkResults.TakeMatching(key, sequence, completion);
                }
                if (found) break;
                if (std::chrono::steady_clock::now() - waitStart > ReplyWaitLimit) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!found) {
                SwfRecordSession::CheckStep("a network reply never came");
                break;
            }
            RunCompletion(completion, reportFailure);
            ran = true;
        }
    } else {
        // 4. Free order: lowest key first, then arrival.
        for (;;) {
            int64_t key = 0;
            int64_t sequence = 0;
            std::function<void()> completion;
            bool taken = false;
            {
                std::lock_guard<std::mutex> hold(networkResultsLock);
                taken = networkResults.TakeFirst(key, sequence, completion);
            }
            if (!taken) {
                if (!isWorker) {
                    SwfRecordSession::EndNetworkReplies();
                    SwfRecordSession::FlushPendingStep();
                }
                break;
            }
            if (!isWorker && SwfRecordSession::IsRecording()) {
                SwfRecordSession::RecordNetworkReply(key == NetworkResultQueue::UnkeyedKey ? 0 : key, sequence);
            }
            RunCompletion(completion, reportFailure);
            ran = true;
        }
    }

    if (ran) NotifyStateChanged();
}

// ---- recorded HTTP exchanges ----

std::shared_ptr<HttpTransfer> SwfRuntime::SendRecordedHttp(std::shared_ptr<RecordedHttpTable> table, int64_t exchangeId,
                                                           HttpRequest request, HttpCallbacks callbacks) {
    if (!table) return Platform::StartHttpTransfer(std::move(request), std::move(callbacks));
    if (SwfRecordSession::IsReplaying()) {
        auto shared = std::make_shared<HttpCallbacks>(std::move(callbacks));
        std::lock_guard<std::mutex> hold(table->lock);
        table->waiting[exchangeId] = std::move(shared);
        return nullptr;
    }
    if (SwfRecordSession::IsRecording()) {
        HttpCallbacks wrapped;
        if (callbacks.head) {
            wrapped.head = [exchangeId, inner = std::move(callbacks.head)](const HttpResponseHead& head) {
                SwfRecordSession::AddHttpEvent(exchangeId, HttpEventCodec::EncodeHead(head));
                return inner(head);
            };
        }
        if (callbacks.data) {
            wrapped.data = [exchangeId, inner = std::move(callbacks.data)](const uint8_t* bytes, int64_t count) {
                SwfRecordSession::AddHttpEvent(exchangeId, HttpEventCodec::EncodeData(bytes, count));
                return inner(bytes, count);
            };
        }
        if (callbacks.progress) {
            wrapped.progress = [exchangeId, inner = std::move(callbacks.progress)](int64_t received, int64_t total) {
                SwfRecordSession::AddHttpEvent(exchangeId, HttpEventCodec::EncodeProgress(received, total));
                inner(received, total);
            };
        }
        wrapped.done = [exchangeId, inner = std::move(callbacks.done)](HttpOutcome outcome, const std::string& message) {
            SwfRecordSession::AddHttpEvent(exchangeId, HttpEventCodec::EncodeDone(outcome, message));
            if (inner) inner(outcome, message);
        };
        return Platform::StartHttpTransfer(std::move(request), std::move(wrapped));
    }
    return Platform::StartHttpTransfer(std::move(request), std::move(callbacks));
}

std::shared_ptr<SwfRuntime::RecordedHttpTable> SwfRuntime::GetRecordedHttpTable() {
    if (isWorker) return nullptr;
    if (!recordedHttp) recordedHttp = std::make_shared<RecordedHttpTable>();
    return recordedHttp;
}

void SwfRuntime::ReplayRecordedHttp() {
    if (isWorker) return;
    const std::shared_ptr<RecordedHttpTable> table = GetRecordedHttpTable();
    const uint64_t count = SwfRecordSession::BeginHttpEvents();
    SwfRecordSession::HttpEventReader& reader = SwfRecordSession::EventReader();
    for (uint64_t i = 0; i < count; ++i) {
        if (reader.Failed()) break;
        const int64_t id = static_cast<int64_t>(reader.ReadVarint());
        if (reader.Failed()) {
            SwfRecordSession::CheckStep("the record's web answers are damaged");
            return;
        }
        HttpEventCodec::Event event;
        const HttpEventCodec::DecodeResult decoded = HttpEventCodec::Decode(reader, event);
        if (decoded == HttpEventCodec::DecodeResult::UnknownKind) {
            SwfRecordSession::CheckStep("the record's web answers are damaged");
            return;
        }
        std::shared_ptr<HttpCallbacks> callbacks;
        {
            std::lock_guard<std::mutex> hold(table->lock);
            auto at = table->waiting.find(id);
            if (at != table->waiting.end()) {
                callbacks = at->second;
                if (event.kind == HttpEventCodec::Kind::Done) table->waiting.erase(at);
            }
        }
        if (!callbacks) {
            SwfRecordSession::CheckStep("the game did not make a web request it made when recorded");
            return;
        }
        if (decoded == HttpEventCodec::DecodeResult::Damaged) {
            SwfRecordSession::CheckStep("the record's web answers are damaged");
            return;
        }
        switch (event.kind) {
        case HttpEventCodec::Kind::Head:
            if (callbacks->head) callbacks->head(event.head);
            break;
        case HttpEventCodec::Kind::Data:
            if (callbacks->data && event.bytes) callbacks->data(event.bytes, event.count);
            break;
        case HttpEventCodec::Kind::Progress:
            if (callbacks->progress) callbacks->progress(event.first, event.second);
            break;
        case HttpEventCodec::Kind::Done:
            if (callbacks->done) callbacks->done(event.outcome, event.message);
            break;
        }
    }
}

void SwfRuntime::ClearRecordedHttp() {
    const std::shared_ptr<RecordedHttpTable> table = recordedHttp;
    if (!table) return;
    std::unordered_map<int64_t, std::shared_ptr<HttpCallbacks>> dropped;
    {
        std::lock_guard<std::mutex> hold(table->lock);
        dropped.swap(table->waiting);
    }
}

}  // namespace Core

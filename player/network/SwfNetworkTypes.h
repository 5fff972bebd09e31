#pragma once
// The request layer's shared records. They are shared between a movie's runtime (its
// main thread) and the network threads serving its requests, so each says which lock
// guards what. Lock order: SwfNetworkOwner::lock, then the runtime's
// networkResultsLock. A SwfNetworkCancellation's lock is held only around its transfer
// handle and never while another lock is taken or taken inside it.

#include <atomic>
#include <functional>
#include <optional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/text/SwfCaseMapping.h"
#include "net/Http.h"

namespace Core {

class SwfRuntime;

// The one way back from a network thread into its runtime.
struct SwfNetworkOwner {
    std::mutex lock;
    // Null once the runtime is being destroyed; read and written only under lock.
    SwfRuntime* runtime = nullptr;
};

// One per request, shared by the runtime's in-flight table and the request's callbacks.
struct SwfNetworkCancellation {
    // Set once, never cleared; read by network threads without the lock.
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    // The current try's transfer; empty between tries and after the last one ended.
    std::shared_ptr<HttpTransfer> transfer;

    bool IsCancelled() const noexcept { return cancelled.load(std::memory_order_acquire); }
};

// Header names compare without case, as HTTP has them: "content-type" finds "Content-Type".
using SwfHttpHeaderDictionary = Dictionary<std::u16string, std::vector<std::u16string>, SwfCaseMapping::IgnoreCaseHash,
                                           SwfCaseMapping::IgnoreCaseEqual>;

struct SwfHttpStatusReport {
    int32_t status = 0;
    std::u16string url;
    // Names as the server first sent them, each with its values in arrival order; null
    // for answers made without HTTP.
    std::shared_ptr<const SwfHttpHeaderDictionary> headers;
};

// Exchanges started while an input record replays, waiting for their recorded events.
struct SwfRecordedHttpTable {
    std::mutex lock;
    std::unordered_map<int64_t, std::shared_ptr<HttpCallbacks>> waiting;
};

using SwfNetworkAction = std::function<void()>;
using SwfSharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The four result callbacks that a request's owner supplies. Status and progress are
// called on the network thread (under the owner's lock); done and error on the main
// thread.
struct SwfNetworkResultCallbacks {
    std::function<void(const SwfHttpStatusReport& report)> status;
    std::function<void(uint64_t received, uint64_t expected)> progress;
    std::function<void(const SwfSharedBytes& bytes, const std::u16string& contentType, int64_t size)> done;
    std::function<void(const std::u16string& message)> error;
};

// Runs a callback only while the owner's runtime exists, under the owner's lock and
// with the calling thread's network key set to the request's.
class GuardedNetworkCallback {
public:
    GuardedNetworkCallback() = default;
    GuardedNetworkCallback(std::shared_ptr<SwfNetworkOwner> owner, int64_t key)
        : owner(std::move(owner)), key(key) {}

    void Status(const std::function<void(const SwfHttpStatusReport&)>& callback, const SwfHttpStatusReport& report) const;
    void Progress(const std::function<void(uint64_t, uint64_t)>& callback, uint64_t received, uint64_t expected) const;

private:
    template <class F>
    void Run(F&& call) const;

    std::shared_ptr<SwfNetworkOwner> owner;
    int64_t key = 0;
};

// Hands a request's last action to its runtime (SwfRuntime::CompleteNetworkRequest),
// which queues it only when the request still belongs to it.
class NetworkResultPoster {
public:
    using Wrapper = std::function<SwfNetworkAction(SwfNetworkAction)>;

    NetworkResultPoster() = default;
    NetworkResultPoster(std::shared_ptr<SwfNetworkOwner> owner, std::shared_ptr<SwfNetworkCancellation> cancellation,
                        int32_t generation, int64_t orderingKey, Wrapper wrap = {})
        : owner(std::move(owner)), cancellation(std::move(cancellation)), generation(generation),
          orderingKey(orderingKey), wrap(std::move(wrap)) {}

    // An empty action only ends the request's bookkeeping.
    void Post(SwfNetworkAction action) const;

private:
    std::shared_ptr<SwfNetworkOwner> owner;
    std::shared_ptr<SwfNetworkCancellation> cancellation;
    int32_t generation = 0;
    int64_t orderingKey = 0;
    Wrapper wrap;
};

// The local interpreter of games' server scripts: (script source, request text, form
// text, flag) -> the page it outputs, or nothing when it cannot run the script.
using SwfServerScriptRunner = std::function<std::optional<std::string>(
    const std::string& script, const std::string& requestText, const std::string& formText, bool flag)>;

// Everything a request's answer paths need, fixed when the request is registered.
struct SwfNetworkRequestContext {
    std::string address;  // UTF-8; the request's own address
    std::shared_ptr<SwfNetworkOwner> owner;
    std::shared_ptr<SwfNetworkCancellation> cancellation;
    int64_t key = 0;  // the request's network key (1 and up)
    int32_t generation = 0;
    int64_t orderingKey = 0;
    NetworkResultPoster::Wrapper wrap;
    SwfNetworkResultCallbacks callbacks;
    std::shared_ptr<SwfRecordedHttpTable> recordedHttp;
    int64_t exchangeId = 0;

    GuardedNetworkCallback Guard() const { return GuardedNetworkCallback(owner, key); }
    NetworkResultPoster Poster() const { return NetworkResultPoster(owner, cancellation, generation, orderingKey, wrap); }
    bool IsCancelled() const noexcept { return cancellation && cancellation->IsCancelled(); }
};

}  // namespace Core

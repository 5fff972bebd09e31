#pragma once
// Requests that AVM1 code hands to the outside: getURL navigations and FSCommands (raised
// by the context as events), and data and XMLSocket requests in flight (registered with
// their context, which cancels what is left when it shuts down).
//
// The data and socket requests are their least form: registration, completion and
// cancellation. Submitting them to a transport comes with the network builtins.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/gc/GcObject.h"

class Avm1Context;
class DisplayObject;

// One getURL navigation, built by Avm1Context::GetUrl and passed by reference to the
// subscribers; it lives only while its event is raised.
struct Avm1NavigationRequest {
    using Headers = Dictionary<std::u16string, std::vector<std::u16string>>;

    // The target URL, with the script's variables appended as a query for GET.
    std::u16string url{};
    std::u16string window{};
    // 0 none, 1 GET, 2 POST.
    int32_t method = 0;
    // Loads into a level or clip (a movie, or with loadVariables the variables) rather than
    // opening a page.
    bool loadTarget = false;
    bool loadVariables = false;
    // Someone already dealt with the request; observers leave it alone.
    bool handled = false;
    bool fromGetUrl2 = false;
    // The clip whose code made the call; not traced.
    DisplayObject* clip = nullptr;
    // Never null once GetUrl built the request.
    std::shared_ptr<const std::vector<uint8_t>> postData = std::make_shared<const std::vector<uint8_t>>();
    std::u16string contentType{};
    Headers headers{};
    // The URL as the script wrote it, else the url field.
    std::u16string scriptUrl{};
    std::optional<std::u16string> variables{};
};

// An FSCommand: the text after "fscommand:" and the second getURL argument, unchanged.
struct Avm1FsCommandRequest {
    std::u16string command{};
    std::u16string arguments{};
    DisplayObject* clip = nullptr;
};

// What a data request brought back, copied into its queued completion.
struct Avm1DataResponse {
    bool success = false;
    // Never null; empty on failure.
    std::shared_ptr<const std::vector<uint8_t>> body = std::make_shared<const std::vector<uint8_t>>();
    // The body size when the transport gave no total; 0 on failure.
    int64_t total = 0;
    std::u16string text{};
    std::string error{};
};

class Avm1DataRequest;
class MovieClip;

// One data request of the AVM1 side (loadVariables, LoadVars, XML, loadMovie). Managed:
// every callback that holds it pins it; its context keeps it alive while it is registered.
class Avm1DataRequest : public GcObject {
public:
    static constexpr int32_t StatePending = 0;
    static constexpr int32_t StateCompleted = 1;
    static constexpr int32_t StateCancelled = 2;
    static constexpr int32_t ResultSuccess = 1;
    static constexpr int32_t ResultFailure = 2;
    static constexpr int32_t InstallUnknown = 0;
    static constexpr int32_t InstallDone = 1;
    static constexpr int32_t InstallFailed = 2;
    static constexpr int32_t MethodPost = 1;
    static constexpr int32_t KindMovieLoad = 1;

    // Registers the request with the context (nothing without one, or once it shuts down).
    explicit Avm1DataRequest(Avm1Context* owner = nullptr);

    void Trace(GcTracer& tracer) override;

    using CompletionCallback = std::function<void(const Avm1DataResponse&)>;
    using ProgressCallback = std::function<void(int64_t loaded, int64_t total)>;
    using CreatedCallback = std::function<void(Avm1DataRequest*)>;

    // Main thread: makes the request for `url` (left as the script gave it: the runtime's
    // transport resolves it against the clip's movie), tells `created` about it and offers
    // it to the context's transport. A request that no transport takes fails at once with
    // "No host data transport accepted the request."; the answer is whether one took it.
    static bool Submit(Avm1Context* context, const std::u16string& url, int32_t method,
                       std::shared_ptr<std::vector<uint8_t>> body, const std::u16string& contentType, MovieClip* clip,
                       CompletionCallback onComplete, ProgressCallback onProgress, const CreatedCallback& created,
                       const Dictionary<std::u16string, std::vector<std::u16string>>* headers, int32_t kind,
                       bool errorListener);

    // Any thread: unless finished, marks the request completed, unregisters it and queues
    // `onComplete` onto the context (pinning the request while it waits).
    void Complete(std::function<void()> onComplete);
    // Any thread: finishes a pending request with the response and queues its completion
    // callback; false when it was finished or cancelled already.
    bool Complete(const Avm1DataResponse& response);
    // A null body counts as empty; a negative total becomes the body's size.
    bool Succeed(std::shared_ptr<const std::vector<uint8_t>> data, const std::u16string& text, int64_t length);
    bool Fail(const std::string& message);
    // Any thread: queues one progress report (negative values as 0) while the request is
    // pending; a report that arrives after a cancel is dropped when it is delivered.
    bool ReportProgress(int64_t loaded, int64_t length);
    // Movie loads: whether the movie-load queue placed what the request brought.
    void SetInstallResult(bool installed);
    // Any thread: a pending request becomes cancelled and leaves its context's register;
    // true when this call cancelled it.
    static bool Cancel(Avm1DataRequest* request);
    int32_t GetState() const;

    Avm1Context* owner = nullptr;
    std::u16string address{};
    int32_t method = 0;
    // Never null.
    std::shared_ptr<std::vector<uint8_t>> body = std::make_shared<std::vector<uint8_t>>();
    std::u16string contentType;
    DisplayObject* target = nullptr;
    Dictionary<std::u16string, std::vector<std::u16string>> requestHeaders;
    int32_t kind = 0;
    // Set by the movie-load queue for the loads it starts.
    bool fromMovieLoadQueue = false;
    // A MovieClipLoader with an onLoadError listener started the load.
    bool hasErrorListener = false;
    CompletionCallback onComplete;
    ProgressCallback onProgress;
    // Objects that live at least as long as the request (a target while it loads); traced.
    std::vector<GcObject*> keepAlive;

    // The state changes under the request's lock; the result and installation words are
    // written by the transport side. The main thread reads all three without the lock.
    std::atomic<int32_t> state{StatePending};
    // Set on completion: ResultSuccess or ResultFailure; 0 before.
    std::atomic<int32_t> result{0};
    // Movie loads: whether the movie-load queue installed the loaded movie.
    std::atomic<int32_t> installOutcome{InstallUnknown};

private:
    mutable std::mutex lock_;
};

// One XMLSocket connection request: registered with its context while it is open.
class Avm1XmlSocketRequest : public GcObject {
public:
    explicit Avm1XmlSocketRequest(Avm1Context* owner = nullptr);
    void Trace(GcTracer& tracer) override;
    // Marks the request finished and unregisters it; true when this call finished it.
    static bool Cancel(Avm1XmlSocketRequest* request);
    bool IsOpen() const;

    Avm1Context* owner = nullptr;
    std::u16string host{};
    int32_t port = 0;

private:
    mutable std::mutex lock_;
    bool open_ = true;
};

#pragma once
// The host's HTTP client as the movie runtime sees it. A transfer runs on a worker of
// the client; its callbacks are called on worker threads, never on the caller's, and
// the done callback is called exactly once per started transfer (also after Cancel).
// On Linux the client will be libcurl behind IHttpClient; until one is installed,
// every transfer fails at once with a message saying so.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The values are part of recorded input: 0 completed, 1 failed, 2 timed out, 3 cancelled.
enum class HttpOutcome : uint8_t {
    Completed = 0,
    Failed = 1,
    TimedOut = 2,
    Cancelled = 3,
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // UTF-8
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<const std::vector<uint8_t>> body;  // may be null
};

struct HttpResponseHead {
    int32_t status = 0;
    std::string statusText;  // reason phrase, UTF-8
    std::string finalUrl;    // after redirects; may be empty
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    int64_t contentLength = -1;                                // -1 when the response gives none
};

// Each callback may be empty. Head and data answer whether to go on; false stops the
// transfer, which then ends with the done callback.
struct HttpCallbacks {
    std::function<bool(const HttpResponseHead&)> head;
    std::function<bool(const uint8_t* bytes, int64_t count)> data;
    std::function<void(int64_t received, int64_t total)> progress;
    std::function<void(HttpOutcome outcome, const std::string& message)> done;
};

class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // Stops a running transfer; its done callback then reports HttpOutcome::Cancelled.
    // Harmless on a finished transfer. May be called from any thread, with no lock
    // of the caller's held, since the done callback may run before Cancel returns.
    virtual void Cancel() = 0;
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    virtual std::shared_ptr<HttpTransfer> Start(HttpRequest request, HttpCallbacks callbacks) = 0;
};

namespace Platform {

// Starts the transfer through the installed client; never returns null.
std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request, HttpCallbacks callbacks);

// Installs the process's client (null: none). Returns the previous one.
std::shared_ptr<IHttpClient> SetHttpClient(std::shared_ptr<IHttpClient> client);

}  // namespace Platform

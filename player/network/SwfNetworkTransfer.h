#pragma once
// What happens to a network answer between the background thread that receives it and
// the completion action that waits for the main thread: judging HTTP answers (status,
// a web page served instead of a file, a server script's source), moving on along a
// fallback chain, answering a server script locally, answers made without HTTP, and
// delivery only while the runtime still exists.
//
// Threads: everything here runs on HTTP worker threads or on a detached thread of its
// own. Status and progress callbacks run under the owner's lock with the thread's
// network key set to the request's; done and error callbacks run later on the main
// thread, as queued actions.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Http.h"
#include "player/network/SwfNetworkTypes.h"

namespace Core {

struct SwfFallbackCandidate {
    std::string address;  // UTF-8
    bool reportRequestAddress = false;
    std::string message;  // logged before the try, followed by the request's address
};

// Present when the request has a fallback chain or may be a server script.
struct SwfNetworkRescue {
    std::vector<SwfFallbackCandidate> candidates;
    uint64_t nextCandidate = 0;
    HttpRequest request;
    bool reportRequestAddress = false;
    bool serverScriptCheck = false;
    std::string scriptRequestText;
    std::string scriptFormText;
    bool scriptFlag = false;
    SwfServerScriptRunner runServerScript;
};

// One HTTP request across its tries. Each try's callbacks are called one after the
// other by the client (head, data..., done), and a try starts only from the done
// callback of the one before, so the state needs no lock of its own.
class SwfNetworkTransfer : public std::enable_shared_from_this<SwfNetworkTransfer> {
public:
    SwfNetworkTransfer(SwfNetworkRequestContext context, std::optional<SwfNetworkRescue> rescue);

    // Starts the first try of request (through SwfRuntime::SendRecordedHttp) and keeps
    // its transfer in the request's cancellation record.
    static void Start(const std::shared_ptr<SwfNetworkTransfer>& transfer, HttpRequest request);

    // The callbacks of try number `tryNumber`; each holds the transfer alive until the try ends.
    HttpCallbacks MakeCallbacks(uint64_t tryNumber);

    bool TransferHeadCheck(const HttpResponseHead& head);
    bool TransferDataCheck(const uint8_t* bytes, int64_t count);
    void TransferDone(HttpOutcome outcome, const std::string& message) { TransferDone(0, outcome, message); }
    void TransferDone(uint64_t tryNumber, HttpOutcome outcome, const std::string& message);

    const SwfNetworkRequestContext& Context() const noexcept { return context; }

private:
    void DeliverHeldReport();
    void ReportProgress(uint64_t received, uint64_t expected);
    void PostError(const std::u16string& message);
    // Starts the next try when one is left; false when the try's result must be delivered.
    bool TryNextCandidate(HttpOutcome outcome);
    void Deliver(HttpOutcome outcome, const std::string& message);
    // Sends try `tryNumber` and keeps its transfer, unless the request was cancelled
    // meanwhile (then the new try is cancelled at once) or the try already ended.
    void SendTry(uint64_t tryNumber, HttpRequest request);

    SwfNetworkRequestContext context;
    std::optional<SwfNetworkRescue> rescue;
    std::vector<uint8_t> body;
    std::u16string contentType;
    int64_t expectedSize = 0;
    std::optional<std::u16string> errorText;
    std::optional<SwfHttpStatusReport> heldReport;
    // Tries are numbered from 1. A client may end a try before its start call returns
    // and that try may start the next one, so a late hand-back must not overwrite the
    // handle of a later try. Guarded by the cancellation record's lock.
    uint64_t lastEndedTry = 0;
    uint64_t triesStarted = 0;
};

// The answer paths that do not use HTTP. Each runs on the calling thread; the request
// layer gives each its own detached thread.
void ServeLocalFile(const SwfNetworkRequestContext& context, const std::string& path);
void ServeMemoryAnswer(const SwfNetworkRequestContext& context, const SwfSharedBytes& bytes);
void ServeDeadAdNetwork(const SwfNetworkRequestContext& context);
void ServeUnrunnableScript(const SwfNetworkRequestContext& context);
// A request refused before any answer was sought: only the error is posted.
void ServeFailure(const SwfNetworkRequestContext& context, const std::u16string& message);

namespace NetworkText {
inline constexpr const char* BadStatus = "Response status code does not indicate success: ";
inline constexpr const char* WebPage = "The answer is a web page, not the file.";
inline constexpr const char* UnrunnableScript = "The game's server is a script Vorbelin cannot run.";
inline constexpr const char* TimedOut = "The request timed out.";
inline constexpr const char* DeadAdNetwork = "A connection with the server could not be established";
inline constexpr const char* CouldNotOpen = "Could not open the file.";
inline constexpr const char* CouldNotRead = "Could not read the file.";
}  // namespace NetworkText

}  // namespace Core

#include "player/network/SwfNetworkTransfer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <filesystem>

#include "base/policy/UrlPolicy.h"
#include "base/text/Utf.h"
#include "host/log/Log.h"
#include "player/network/NetworkResultQueue.h"
#include "player/runtime/SwfRuntime.h"

namespace Core {

namespace {

// The largest byte array the runtime's script machines can hold.
constexpr uint64_t MaxLocalFileBytes = 2147483591;
// Room reserved up front for an announced body; a false Content-Length must not cost
// gigabytes before a byte has come.
constexpr int64_t MaxReserveBytes = 16 * 1024 * 1024;

const std::string& SiteLogSetting() {
    static const std::string value = [] {
        const char* text = std::getenv("VORBELIN_SITE_LOG");
        return std::string(text ? text : "");
    }();
    return value;
}

bool IsContentTypeName(std::u16string_view name) {
    static constexpr std::u16string_view wanted = u"CONTENT-TYPE";
    if (name.size() != wanted.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        // Upper-casing a unit outside ASCII never gives one of these letters.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != wanted[i]) return false;
    }
    return true;
}

SwfNetworkAction ErrorAction(const SwfNetworkResultCallbacks& callbacks, std::u16string message) {
    return [error = callbacks.error, message = std::move(message)] {
        if (error) error(message);
    };
}

SwfNetworkAction DoneAction(const SwfNetworkResultCallbacks& callbacks, SwfSharedBytes bytes, std::u16string contentType,
                            int64_t size) {
    return [done = callbacks.done, bytes = std::move(bytes), contentType = std::move(contentType), size] {
        if (done) done(bytes, contentType, size);
    };
}

// Answers made without HTTP report a plain 200, without headers, and full progress
// before their bytes.
void DeliverMadeAnswer(const SwfNetworkRequestContext& context, SwfSharedBytes bytes, std::u16string contentType) {
    const GuardedNetworkCallback guard = context.Guard();
    SwfHttpStatusReport report;
    report.status = 200;
    report.url = Utf8ToUtf16FromString(context.address);
    guard.Status(context.callbacks.status, report);
    const uint64_t length = bytes ? bytes->size() : 0;
    guard.Progress(context.callbacks.progress, length, length);
    context.Poster().Post(DoneAction(context.callbacks, std::move(bytes), std::move(contentType),
                                     static_cast<int64_t>(length)));
}

}  // namespace

// ---- guarded callbacks and the poster ----

template <class F>
void GuardedNetworkCallback::Run(F&& call) const {
    if (!owner) return;
    std::lock_guard<std::mutex> hold(owner->lock);
    if (!owner->runtime) return;
    NetworkResultQueue::KeyScope scope(key);
    call();
}

void GuardedNetworkCallback::Status(const std::function<void(const SwfHttpStatusReport&)>& callback,
                                    const SwfHttpStatusReport& report) const {
    if (!callback) return;
    Run([&] { callback(report); });
}

void GuardedNetworkCallback::Progress(const std::function<void(uint64_t, uint64_t)>& callback, uint64_t received,
                                      uint64_t expected) const {
    if (!callback) return;
    Run([&] { callback(received, expected); });
}

void NetworkResultPoster::Post(SwfNetworkAction action) const {
    if (!owner) return;
    std::unique_lock<std::mutex> hold(owner->lock);
    if (!owner->runtime) {
        hold.unlock();
        return;  // the action dies here, outside the lock
    }
    if (wrap && action) action = wrap(std::move(action));
    owner->runtime->CompleteNetworkRequest(cancellation, generation, std::move(action), orderingKey);
}

// ---- HTTP transfers ----

SwfNetworkTransfer::SwfNetworkTransfer(SwfNetworkRequestContext context, std::optional<SwfNetworkRescue> rescue)
    : context(std::move(context)), rescue(std::move(rescue)) {}

void SwfNetworkTransfer::Start(const std::shared_ptr<SwfNetworkTransfer>& transfer, HttpRequest request) {
    // The fallbacks repeat the caller's own request, which may differ from the first try's.
    if (transfer->rescue && transfer->rescue->request.url.empty()) transfer->rescue->request = request;
    transfer->SendTry(++transfer->triesStarted, std::move(request));
}

void SwfNetworkTransfer::SendTry(uint64_t tryNumber, HttpRequest request) {
    std::shared_ptr<HttpTransfer> started =
        SwfRuntime::SendRecordedHttp(context.recordedHttp, context.exchangeId, std::move(request), MakeCallbacks(tryNumber));
    bool cancelNow = false;
    {
        std::lock_guard<std::mutex> hold(context.cancellation->lock);
        if (context.cancellation->IsCancelled()) {
            cancelNow = true;
        } else if (lastEndedTry < tryNumber) {
            context.cancellation->transfer = started;
        }
    }
    // Outside the lock: a client may call the done callback, which takes it, from Cancel.
    if (cancelNow && started) started->Cancel();
}

HttpCallbacks SwfNetworkTransfer::MakeCallbacks(uint64_t tryNumber) {
    std::shared_ptr<SwfNetworkTransfer> self = shared_from_this();
    HttpCallbacks callbacks;
    callbacks.head = [self](const HttpResponseHead& head) { return self->TransferHeadCheck(head); };
    callbacks.data = [self](const uint8_t* bytes, int64_t count) { return self->TransferDataCheck(bytes, count); };
    callbacks.done = [self, tryNumber](HttpOutcome outcome, const std::string& message) {
        self->TransferDone(tryNumber, outcome, message);
    };
    return callbacks;
}

bool SwfNetworkTransfer::TransferHeadCheck(const HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299) {
        errorText = Utf8ToUtf16FromString(std::string(NetworkText::BadStatus) + std::to_string(head.status) + " (" +
                                          head.statusText + ").");
        return false;
    }
    auto headers = std::make_shared<SwfHttpHeaderDictionary>();
    for (const auto& [name, value] : head.headers) {
        std::u16string name16 = Utf8ToUtf16FromString(name);
        std::u16string value16 = Utf8ToUtf16FromString(value);
        if (IsContentTypeName(name16)) contentType = value16;
        headers->GetOrAddDefault(name16).push_back(std::move(value16));
    }
    expectedSize = head.contentLength >= 1 ? head.contentLength : 0;
    // The length is the server's claim: room is reserved up to a cap, the rest grows
    // as bytes really arrive.
    if (expectedSize >= 1 && expectedSize <= INT32_MAX) {
        body.reserve(static_cast<size_t>(std::min<int64_t>(expectedSize, MaxReserveBytes)));
    }

    SwfHttpStatusReport report;
    report.status = head.status;
    report.headers = std::move(headers);
    const bool tellRequestAddress = head.finalUrl.empty() || (rescue && rescue->reportRequestAddress);
    report.url = Utf8ToUtf16FromString(tellRequestAddress ? context.address : head.finalUrl);
    if (rescue) {
        heldReport = std::move(report);
    } else {
        context.Guard().Status(context.callbacks.status, report);
    }
    return !context.IsCancelled();
}

bool SwfNetworkTransfer::TransferDataCheck(const uint8_t* bytes, int64_t count) {
    if (context.IsCancelled()) return false;
    if (bytes && count > 0) body.insert(body.end(), bytes, bytes + count);
    if (rescue && rescue->serverScriptCheck) return true;
    if (heldReport) {
        size_t first = 0;
        while (first < body.size()) {
            const uint8_t b = body[first];
            if (b != '\t' && b != '\n' && b != '\r' && b != ' ' && b != 0xEF && b != 0xBB && b != 0xBF) break;
            ++first;
        }
        if (first == body.size()) return true;  // only blanks so far: judge on a later block
        const std::u16string address = Utf8ToUtf16FromString(context.address);
        if (UrlPolicy::LooksLikeWebPage(address, body.data(), body.size(), contentType)) {
            errorText = Utf8ToUtf16FromString(NetworkText::WebPage);
            return false;
        }
        DeliverHeldReport();
    }
    ReportProgress(body.size(), static_cast<uint64_t>(expectedSize));
    return true;
}

void SwfNetworkTransfer::TransferDone(uint64_t tryNumber, HttpOutcome outcome, const std::string& message) {
    {
        std::lock_guard<std::mutex> hold(context.cancellation->lock);
        context.cancellation->transfer.reset();
        if (tryNumber > lastEndedTry) lastEndedTry = tryNumber;
    }
    if (rescue && rescue->serverScriptCheck) {
        rescue->serverScriptCheck = false;
        if (outcome == HttpOutcome::Completed && !errorText && !context.IsCancelled() &&
            UrlPolicy::IsServerScriptSource(Utf8ToUtf16FromString(context.address), body.data(), body.size())) {
            std::optional<std::string> output;
            if (rescue->runServerScript) {
                const std::string script(body.begin(), body.end());
                output = rescue->runServerScript(script, rescue->scriptRequestText, rescue->scriptFormText,
                                                 rescue->scriptFlag);
            }
            if (output) {
                Log(0, "Answered by Flashpoint's stand-in for the game's server: " + context.address);
                body.assign(output->begin(), output->end());
                contentType = u"text/html";
                expectedSize = static_cast<int64_t>(body.size());
            } else {
                errorText = Utf8ToUtf16FromString(NetworkText::UnrunnableScript);
            }
        }
        // The held report of a failed try stays held: a later try or the failure speaks.
        if (!errorText && outcome == HttpOutcome::Completed) {
            DeliverHeldReport();
            ReportProgress(body.size(), body.size());
        }
    }
    if (TryNextCandidate(outcome)) return;
    Deliver(outcome, message);
}

bool SwfNetworkTransfer::TryNextCandidate(HttpOutcome outcome) {
    if (!rescue) return false;
    const bool failed = errorText || outcome == HttpOutcome::Failed || outcome == HttpOutcome::TimedOut;
    if (!failed || context.IsCancelled()) return false;
    if (rescue->nextCandidate >= rescue->candidates.size()) return false;
    const SwfFallbackCandidate candidate = rescue->candidates[rescue->nextCandidate++];

    if (!SiteLogSetting().empty()) {
        std::string why = errorText                          ? Utf16ToUtf8(*errorText)
                          : outcome == HttpOutcome::TimedOut ? std::string("timed out")
                                                             : std::string("no answer");
        Log(0, "[Vorbelin site] that try: " + why);
    }
    rescue->reportRequestAddress = candidate.reportRequestAddress;
    errorText.reset();
    heldReport.reset();
    body.clear();
    expectedSize = 0;
    contentType.clear();
    Log(0, candidate.message + context.address);

    HttpRequest next = rescue->request;
    next.url = candidate.address;
    SendTry(++triesStarted, std::move(next));
    return true;
}

void SwfNetworkTransfer::Deliver(HttpOutcome outcome, const std::string& message) {
    const NetworkResultPoster poster = context.Poster();
    if (errorText) {
        poster.Post(ErrorAction(context.callbacks, *errorText));
        return;
    }
    switch (outcome) {
    case HttpOutcome::Completed: {
        DeliverHeldReport();
        const int64_t received = static_cast<int64_t>(body.size());
        auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(body));
        body = {};
        poster.Post(DoneAction(context.callbacks, std::move(shared), contentType,
                               expectedSize >= 1 ? expectedSize : received));
        return;
    }
    case HttpOutcome::Failed:
        poster.Post(ErrorAction(context.callbacks, Utf8ToUtf16FromString(message)));
        return;
    case HttpOutcome::TimedOut:
        if (context.IsCancelled()) {
            poster.Post({});
        } else {
            poster.Post(ErrorAction(context.callbacks, Utf8ToUtf16FromString(NetworkText::TimedOut)));
        }
        return;
    case HttpOutcome::Cancelled:
        poster.Post({});
        return;
    }
}

void SwfNetworkTransfer::DeliverHeldReport() {
    if (!heldReport) return;
    SwfHttpStatusReport report = std::move(*heldReport);
    heldReport.reset();
    context.Guard().Status(context.callbacks.status, report);
}

void SwfNetworkTransfer::ReportProgress(uint64_t received, uint64_t expected) {
    context.Guard().Progress(context.callbacks.progress, received, expected);
}

// ---- answers made without HTTP ----

void ServeLocalFile(const SwfNetworkRequestContext& context, const std::string& path) {
    const NetworkResultPoster poster = context.Poster();
    if (context.IsCancelled()) {
        poster.Post({});
        return;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
        poster.Post(ErrorAction(context.callbacks, Utf8ToUtf16FromString("Could not find file '" + path + "'.")));
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        poster.Post(ErrorAction(context.callbacks, Utf8ToUtf16FromString(NetworkText::CouldNotOpen)));
        return;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const std::streamoff size = file.seekg(0, std::ios::end).tellg();
    bool ok = size >= 0 && static_cast<uint64_t>(size) <= MaxLocalFileBytes && file.seekg(0, std::ios::beg);
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        ok = size == 0 || file.read(reinterpret_cast<char*>(bytes->data()), size).gcount() == size;
    }
    if (!ok) {
        poster.Post(ErrorAction(context.callbacks, Utf8ToUtf16FromString(NetworkText::CouldNotRead)));
        return;
    }
    DeliverMadeAnswer(context, std::move(bytes), std::u16string());
}

void ServeMemoryAnswer(const SwfNetworkRequestContext& context, const SwfSharedBytes& bytes) {
    DeliverMadeAnswer(context, bytes ? bytes : std::make_shared<const std::vector<uint8_t>>(), u"text/html");
}

void ServeDeadAdNetwork(const SwfNetworkRequestContext& context) {
    // The failure shows three frames after the drain, as from a server that never answers.
    context.Poster().Post([owner = context.owner, error = context.callbacks.error] {
        SwfRuntime* runtime = nullptr;
        {
            std::lock_guard<std::mutex> hold(owner->lock);
            runtime = owner->runtime;
        }
        if (!runtime) return;
        runtime->DeferNetworkCompletion(3, [error] {
            if (error) error(Utf8ToUtf16FromString(NetworkText::DeadAdNetwork));
        });
    });
}

void ServeUnrunnableScript(const SwfNetworkRequestContext& context) {
    context.Poster().Post(ErrorAction(context.callbacks, Utf8ToUtf16FromString(NetworkText::UnrunnableScript)));
}

void ServeFailure(const SwfNetworkRequestContext& context, const std::u16string& message) {
    context.Poster().Post(ErrorAction(context.callbacks, message));
}

}  // namespace Core

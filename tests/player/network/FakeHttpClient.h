#pragma once
// An HTTP client for tests: every transfer plays a scripted answer on a thread of its
// own, optionally waiting at a gate first, so a test decides in which order transfers
// finish. Join() waits for every transfer thread started so far.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/Http.h"

namespace NetworkTest {

// A one-shot gate: Wait blocks until Open.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return open; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
};

struct ScriptedAnswer {
    std::optional<HttpResponseHead> head;
    std::vector<std::string> chunks;
    HttpOutcome outcome = HttpOutcome::Completed;
    std::string message;
    std::shared_ptr<Gate> gate;  // waited for before anything is answered
    bool synchronous = false;    // answered inside Start, before it returns
};

inline HttpResponseHead Head(int32_t status, std::string reason = "OK", int64_t length = -1,
                             std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpResponseHead head;
    head.status = status;
    head.statusText = std::move(reason);
    head.contentLength = length;
    head.headers = std::move(headers);
    return head;
}

inline ScriptedAnswer Answer(int32_t status, std::vector<std::string> chunks,
                             std::vector<std::pair<std::string, std::string>> headers = {}, int64_t length = -1) {
    ScriptedAnswer answer;
    answer.head = Head(status, status == 200 ? "OK" : status == 404 ? "Not Found" : "Status", length, std::move(headers));
    answer.chunks = std::move(chunks);
    return answer;
}

inline ScriptedAnswer Ending(HttpOutcome outcome, std::string message = {}) {
    ScriptedAnswer answer;
    answer.outcome = outcome;
    answer.message = std::move(message);
    return answer;
}

class FakeHttpClient : public IHttpClient {
public:
    class Transfer : public HttpTransfer {
    public:
        void Cancel() override {
            cancelled = true;
            cancelCalls++;
            if (gate) gate->Open();
        }
        std::atomic<bool> cancelled{false};
        std::atomic<int> cancelCalls{0};
        std::shared_ptr<Gate> gate;
        Gate finished;  // opened once the done callback has returned
    };

    // Called on the starting thread before the transfer begins.
    std::function<void(const HttpRequest&)> onStart;

    ~FakeHttpClient() override { Join(); }

    void SetAnswer(const std::string& url, ScriptedAnswer answer) {
        std::lock_guard<std::mutex> hold(lock);
        answers[url] = std::move(answer);
    }

    std::shared_ptr<HttpTransfer> Start(HttpRequest request, HttpCallbacks callbacks) override {
        auto transfer = std::make_shared<Transfer>();
        ScriptedAnswer answer;
        {
            std::lock_guard<std::mutex> hold(lock);
            requested.push_back(request.url);
            transfers.push_back(transfer);
            auto at = answers.find(request.url);
            if (at != answers.end()) {
                answer = at->second;
            } else {
                answer = Ending(HttpOutcome::Failed, "No such host is known.");
            }
        }
        transfer->gate = answer.gate;
        if (onStart) onStart(request);
        if (answer.synchronous) {
            Play(*transfer, answer, callbacks);
            transfer->finished.Open();
            return transfer;
        }
        std::lock_guard<std::mutex> hold(lock);
        threads.emplace_back([transfer, answer, callbacks = std::move(callbacks)] {
            Play(*transfer, answer, callbacks);
            transfer->finished.Open();
        });
        return transfer;
    }

    void Join() {
        for (;;) {
            std::vector<std::thread> batch;
            {
                std::lock_guard<std::mutex> hold(lock);
                batch.swap(threads);
            }
            if (batch.empty()) return;
            for (auto& t : batch) t.join();
        }
    }

    std::vector<std::string> Requested() {
        std::lock_guard<std::mutex> hold(lock);
        return requested;
    }
    std::vector<std::shared_ptr<Transfer>> Transfers() {
        std::lock_guard<std::mutex> hold(lock);
        return transfers;
    }

private:
    static void Play(Transfer& transfer, const ScriptedAnswer& answer, const HttpCallbacks& callbacks) {
        if (answer.gate) answer.gate->Wait();
        auto finish = [&](HttpOutcome outcome, const std::string& message) {
            if (callbacks.done) callbacks.done(outcome, message);
        };
        if (transfer.cancelled) return finish(HttpOutcome::Cancelled, "");
        if (answer.head) {
            if (callbacks.head && !callbacks.head(*answer.head)) return finish(HttpOutcome::Cancelled, "");
            for (const std::string& chunk : answer.chunks) {
                if (transfer.cancelled) return finish(HttpOutcome::Cancelled, "");
                const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
                if (callbacks.data && !callbacks.data(bytes, static_cast<int64_t>(chunk.size()))) {
                    return finish(HttpOutcome::Cancelled, "");
                }
            }
        }
        if (transfer.cancelled) return finish(HttpOutcome::Cancelled, "");
        finish(answer.outcome, answer.message);
    }

    std::mutex lock;
    std::map<std::string, ScriptedAnswer> answers;
    std::vector<std::string> requested;
    std::vector<std::shared_ptr<Transfer>> transfers;
    std::vector<std::thread> threads;
};

// Installs a fake client for a test's lifetime.
class ClientScope {
public:
    ClientScope() : client(std::make_shared<FakeHttpClient>()) { previous = Platform::SetHttpClient(client); }
    ~ClientScope() {
        client->Join();
        Platform::SetHttpClient(previous);
    }
    FakeHttpClient& operator*() { return *client; }
    FakeHttpClient* operator->() { return client.get(); }

    std::shared_ptr<FakeHttpClient> client;

private:
    std::shared_ptr<IHttpClient> previous;
};

}  // namespace NetworkTest

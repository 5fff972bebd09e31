#pragma once
// A movie runtime without a movie, pinned for the test, with helpers to register and
// start requests against it. Destroy() unpins and collects it (its destructor runs).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "base/text/Utf.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/network/SwfNetworkRequests.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/player/network/FakeHttpClient.h"

namespace NetworkTest {

// What a request's owner saw, in order; done and error run on the main thread.
struct Seen {
    std::vector<Core::SwfHttpStatusReport> statuses;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::string> bodies;
    std::vector<std::u16string> contentTypes;
    std::vector<int64_t> sizes;
    std::vector<std::u16string> errors;
    int Results() const { return static_cast<int>(bodies.size() + errors.size()); }
};

inline std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;  // keep warnings as issues
        runtime = GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>());
        GcHeap::Instance().AddRoot(runtime);
    }
    void TearDown() override {
        client->Join();
        Destroy();
    }

    void Destroy() {
        if (!runtime) return;
        GcHeap::Instance().RemoveRoot(runtime);
        runtime = nullptr;
        GcHeap::Instance().Collect(false);
    }

    // Callbacks that write into seen (status and progress from network threads).
    Core::SwfNetworkResultCallbacks Into(const std::shared_ptr<Seen>& seen) {
        auto guard = std::make_shared<std::mutex>();
        Core::SwfNetworkResultCallbacks callbacks;
        callbacks.status = [seen, guard](const Core::SwfHttpStatusReport& report) {
            std::lock_guard<std::mutex> hold(*guard);
            seen->statuses.push_back(report);
        };
        callbacks.progress = [seen, guard](uint64_t received, uint64_t expected) {
            std::lock_guard<std::mutex> hold(*guard);
            seen->progress.emplace_back(received, expected);
        };
        callbacks.done = [seen](const Core::SwfSharedBytes& bytes, const std::u16string& type, int64_t size) {
            seen->bodies.emplace_back(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
            seen->contentTypes.push_back(type);
            seen->sizes.push_back(size);
        };
        callbacks.error = [seen](const std::u16string& message) { seen->errors.push_back(message); };
        return callbacks;
    }

    Core::SwfNetworkRequestContext Register(const std::string& address, const std::shared_ptr<Seen>& seen,
                                            int64_t exchangeId = 0) {
        return runtime->RegisterNetworkRequest(address, Into(seen), exchangeId);
    }

    // Registers and starts a plain HTTP request.
    Core::SwfNetworkRequestContext Get(const std::string& address, const std::shared_ptr<Seen>& seen,
                                       std::optional<Core::SwfNetworkRescue> rescue = std::nullopt,
                                       int64_t exchangeId = 0) {
        Core::SwfNetworkRequestContext context = Register(address, seen, exchangeId);
        Core::SwfNetworkRequestPlan plan;
        plan.request.url = address;
        plan.rescue = std::move(rescue);
        Core::StartNetworkRequest(context, std::move(plan));
        return context;
    }

    void FinishAndDrain() {
        client->Join();
        runtime->DrainNetworkResults();
    }

    ClientScope client;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    Core::SwfRuntime* runtime = nullptr;
};

}  // namespace NetworkTest

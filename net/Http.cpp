#include "net/Http.h"

#include <mutex>
#include <thread>

namespace {

std::mutex clientLock;
std::shared_ptr<IHttpClient> installedClient;

// Stands in while no client is installed: the transfer has already ended, so there is
// nothing to cancel; its done callback still comes from another thread, as the
// contract promises.
class UnavailableTransfer final : public HttpTransfer {
public:
    void Cancel() override {}
};

}  // namespace

namespace Platform {

std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request, HttpCallbacks callbacks) {
    std::shared_ptr<IHttpClient> client;
    {
        std::lock_guard<std::mutex> hold(clientLock);
        client = installedClient;
    }
    if (client) {
        auto transfer = client->Start(std::move(request), std::move(callbacks));
        if (transfer) return transfer;
        return std::make_shared<UnavailableTransfer>();
    }
    auto transfer = std::make_shared<UnavailableTransfer>();
    if (callbacks.done) {
        std::thread([done = std::move(callbacks.done)] {
            done(HttpOutcome::Failed, "No HTTP client is available.");
        }).detach();
    }
    return transfer;
}

std::shared_ptr<IHttpClient> SetHttpClient(std::shared_ptr<IHttpClient> client) {
    std::lock_guard<std::mutex> hold(clientLock);
    std::swap(installedClient, client);
    return client;
}

}  // namespace Platform

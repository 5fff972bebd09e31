#include "player/network/SwfNetworkRequests.h"

#include <thread>

namespace Core {

void StartNetworkRequest(const SwfNetworkRequestContext& context, SwfNetworkRequestPlan plan) {
    switch (plan.route) {
    case SwfNetworkRoute::Http: {
        auto transfer = std::make_shared<SwfNetworkTransfer>(context, std::move(plan.rescue));
        SwfNetworkTransfer::Start(transfer, std::move(plan.request));
        return;
    }
    case SwfNetworkRoute::LocalFile:
        std::thread([context, path = std::move(plan.localPath)] { ServeLocalFile(context, path); }).detach();
        return;
    case SwfNetworkRoute::MemoryAnswer:
        std::thread([context, bytes = std::move(plan.memoryAnswer)] { ServeMemoryAnswer(context, bytes); }).detach();
        return;
    case SwfNetworkRoute::DeadAdNetwork:
        std::thread([context] { ServeDeadAdNetwork(context); }).detach();
        return;
    case SwfNetworkRoute::UnrunnableScript:
        std::thread([context] { ServeUnrunnableScript(context); }).detach();
        return;
    case SwfNetworkRoute::Failure:
        std::thread([context, message = std::move(plan.failureMessage)] { ServeFailure(context, message); }).detach();
        return;
    }
}

}  // namespace Core

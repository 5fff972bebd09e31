#pragma once
// Starting a registered request on the path its caller chose: over HTTP (with an
// optional fallback chain or server-script check), from a local file, from bytes
// already made, as a dead advertising network, or as an unrunnable server script.
// Choosing the path (address map, game files, archives) is the caller's business.

#include <optional>
#include <string>
#include <utility>

#include "net/Http.h"
#include "player/network/SwfNetworkTransfer.h"

namespace Core {

enum class SwfNetworkRoute { Http, LocalFile, MemoryAnswer, DeadAdNetwork, UnrunnableScript, Failure };

struct SwfNetworkRequestPlan {
    SwfNetworkRoute route = SwfNetworkRoute::Http;
    HttpRequest request;                    // Http
    std::optional<SwfNetworkRescue> rescue;  // Http
    std::string localPath;                   // LocalFile, UTF-8
    SwfSharedBytes memoryAnswer;             // MemoryAnswer
    std::u16string failureMessage;           // Failure
};

// HTTP starts at once through the client (whose callbacks come on its workers); every
// other path runs on a detached thread of its own.
void StartNetworkRequest(const SwfNetworkRequestContext& context, SwfNetworkRequestPlan plan);

}  // namespace Core

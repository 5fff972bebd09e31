#pragma once
// Host of the AS3 workers that one movie starts. Worker threads are not built
// yet: this holds the owner and the start values the workers' bookkeeping uses.

#include <cstdint>

#include "base/gc/GcHeap.h"

namespace Core {
class SwfRuntime;
}

class SwfWorkerHost : public GcObject {
public:
    explicit SwfWorkerHost(Core::SwfRuntime* runtime) : runtime(runtime) {}

    // Not traced: the runtime holds the host, never the other way round.
    Core::SwfRuntime* runtime = nullptr;
    int32_t workerCount = 0;
    // -1 until the first turn is granted.
    int64_t lastTurn = -1;
    double lastTurnSeconds = -1.0;
};

#pragma once
// The AS3 machine of one movie runtime. Owned by that runtime (not a managed
// object); the runtime's trace asks it to mark what it holds. The machine proper
// is not built yet: this keeps the references the runtime's callers hand it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm2/Avm2RuntimeHooks.h"
#include "base/gc/GcTracer.h"
#include "base/gc/GcWeak.h"

class Avm2Runtime {
public:
    Avm2Runtime() = default;
    Avm2Runtime(const Avm2Runtime&) = delete;
    Avm2Runtime& operator=(const Avm2Runtime&) = delete;
    virtual ~Avm2Runtime();

    // Marks every managed object the machine holds (called from its owner's Trace).
    virtual void Trace(GcTracer& tracer);

    // Managed objects the machine keeps alive (classes, stage objects, handlers).
    std::vector<GcObject*> heldObjects;
    // Runs once, when the machine is torn down (tests observe the teardown order).
    std::function<void()> onTeardown;

    // The machine's share of one movie frame (declarations and their plain fields).
#include "avm2/Avm2RuntimeFrameSteps.inc"

    // Classes, display-object wrappers, errors and events.
#include "avm2/Avm2RuntimeClassServices.inc"

    // Timeline-placed display objects: wrappers, added/removed events, detached clips.
#include "avm2/Avm2RuntimeTimelineChildren.inc"

    // Settings, services, hooks and ABC blocks given by the movie runtime at set-up.
#include "avm2/Avm2RuntimeSetup.inc"
};

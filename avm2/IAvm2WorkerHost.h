#pragma once
// The state an AS3 worker shares with the runtime that runs its movie.

class GcObject;

class IAvm2WorkerHost {
public:
    virtual ~IAvm2WorkerHost() = default;
    // The managed object that implements the interface; its holders trace this.
    virtual GcObject* ManagedObject() noexcept = 0;
};

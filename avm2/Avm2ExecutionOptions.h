#pragma once
// Execution options of the AS3 machine, shared by a movie's runtime and every
// worker runtime it starts.

struct Avm2ExecutionOptions {
    // UpdateCore limits the frames of one update by the measured frame cost.
    bool measureFrameCost = false;
};

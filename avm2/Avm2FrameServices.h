#pragma once
// Per-frame services of the AS3 display side that the frame loop runs after
// "exitFrame": Stage3D texture events, Pixel Bender jobs and the display classes'
// own step. Each keeps its pending work per thread, since every runtime (the main
// movie's or an AS3 worker's) runs its frames on its own thread.

#include <functional>

class Avm2Stage3D {
public:
    // Updates video textures and dispatches "textureReady" for each pending texture, in
    // the order they became ready; work queued meanwhile waits for the next frame.
    static void DispatchPendingTextureEvents();
    static void QueueTextureEvent(std::function<void()> dispatch);
    static size_t PendingTextureEventCount();
};

class Avm2PixelBender {
public:
    // Completes every pending ShaderJob and dispatches its "complete", in start order.
    static void FinishPendingJobs();
    static void QueueJob(std::function<void()> finish);
    static size_t PendingJobCount();
};

class Avm2DisplayBuiltins {
public:
    // The display classes' per-frame step after "render": runs every registered step in
    // registration order.
    static void RunFrameStep();
    // Returns an id for RemoveFrameStep (0 for an empty step, which is not added).
    static int AddFrameStep(std::function<void()> step);
    static void RemoveFrameStep(int id);
};

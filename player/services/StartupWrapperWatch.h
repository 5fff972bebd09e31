#pragma once
// Watches root frame 1 of an AVM1 movie for a start-up wrapper that waits for a
// service that no longer exists, and resumes it. Without an AVM1 machine there is
// nothing to judge, so the first step decides and the watch ends.

class MovieClip;
class GcTracer;

class StartupWrapperWatch {
public:
    // Per frame; does nothing once decided.
    void Step(MovieClip* rootClip, bool usesExecutionList);
    void Trace(GcTracer& tracer);

    bool IsDone() const noexcept { return done; }

    MovieClip* watched = nullptr;
    bool done = false;
};

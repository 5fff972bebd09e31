#include "player/services/StartupWrapperWatch.h"

#include "base/gc/GcTracer.h"
#include "display/movieclip/MovieClip.h"

void StartupWrapperWatch::Step(MovieClip* rootClip, bool) {
    if (done) return;
    watched = rootClip;
    done = true;
    watched = nullptr;
}

void StartupWrapperWatch::Trace(GcTracer& tracer) { tracer.Mark(watched); }

#pragma once
// The queue of movie and image loads into clips and levels (loadMovie, loadMovieNum,
// MovieClipLoader.loadClip). Least form: the running loads with their target clips, their
// cancellation and the per-drain poll that hands finished loads' notifications on; the
// requests themselves and the MovieClipLoader events come with the interpreter's loading.

#include <functional>
#include <vector>

#include "base/gc/GcObject.h"

class Avm1Context;
class Avm1DataRequest;
class MovieClip;

class Avm1MovieLoadQueue : public GcObject {
public:
    explicit Avm1MovieLoadQueue(Avm1Context* context) : context_(context) {}

    void Trace(GcTracer& tracer) override;

    // A load aimed at the clip; its request is cancelled with the clip's loads.
    void AddLoad(MovieClip* target, Avm1DataRequest* request);
    // Per drain: forgets finished and cancelled loads.
    void Poll();
    // Cancels every load of the queue.
    void CancelAll();
    // Cancels the loads aimed at the clip.
    void CancelLoadsOf(MovieClip* clip);
    size_t PendingCount() const noexcept { return loads_.size(); }
    int32_t PollCount() const noexcept { return polls_; }

private:
    struct Load {
        MovieClip* target = nullptr;
        Avm1DataRequest* request = nullptr;
    };
    Avm1Context* context_ = nullptr;
    std::vector<Load> loads_;
    int32_t polls_ = 0;
};

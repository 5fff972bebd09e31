#pragma once
// The queue of movie and image loads into clips and levels (loadMovie, loadMovieNum,
// MovieClipLoader.loadClip and the unloads). Each load is submitted as a data request,
// stepped once per drain of the context's asynchronous callbacks, and ends with the
// runtime's hooks checking and installing the bytes; a MovieClipLoader hears
// "onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadError" and "onLoadInit".
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "avm1/network/Avm1Requests.h"
#include "avm1/values/Avm1Value.h"
#include "base/gc/GcObject.h"

class Avm1Context;
class Avm1Object;
class MovieClip;

class Avm1MovieLoadQueue : public GcObject {
public:
    struct Load {
        MovieClip* clip = nullptr;
        // As the script gave it (without the GET variables).
        std::u16string url;
        // The MovieClipLoader; null for loadMovie and the actions.
        Avm1Object* loader = nullptr;
        int64_t id = 0;
        bool started = false;
        bool cancelled = false;
        bool superseded = false;
        Avm1DataRequest* request = nullptr;
        Avm1DataResponse response;
        bool responded = false;
        int64_t bytesLoaded = -1;
        int64_t bytesTotal = -1;
        int64_t reportedLoaded = -1;
        int64_t reportedTotal = -1;
        uint32_t contentGeneration = 0;
        bool isUnload = false;
        std::unique_ptr<std::vector<std::pair<std::u16string, Avm1Value>>> savedMembers;
        std::optional<std::u16string> savedName;
        bool rootLoad = false;
        bool rootVersionActive = false;
        // Taken over by AddLoad: a request that another road made, dropped once it ends.
        bool adopted = false;
    };

    explicit Avm1MovieLoadQueue(Avm1Context* context) : context_(context) {}

    void Trace(GcTracer& tracer) override;

    // method: 0 GET, 1 POST. Every earlier load of the clip is superseded.
    void Start(MovieClip* clip, const std::u16string& url, const std::u16string& requestUrl, int32_t method,
               std::shared_ptr<std::vector<uint8_t>> body, const std::u16string& contentType, MovieClip* sourceClip,
               Avm1Object* loader, bool errorHandlerPresent);
    // Queues an unload of the clip's content; earlier loads of the clip are cancelled.
    void StartUnload(MovieClip* clip);
    // Cancels the clip's loads without queueing anything.
    void Cancel(MovieClip* clip);
    void CancelLoadsOf(MovieClip* clip) { Cancel(clip); }
    void CancelAll();
    // Per drain of the asynchronous callbacks.
    void Poll();
    // The newest live load of the clip that has had a progress report: (found, loaded, total).
    std::tuple<bool, int64_t, int64_t> FindProgress(MovieClip* clip) const;
    // A request made elsewhere that the clip's unload must cancel; it leaves the queue once
    // it is no longer pending.
    void AddLoad(MovieClip* target, Avm1DataRequest* request);

    size_t PendingCount() const noexcept { return active_.size(); }
    int32_t PollCount() const noexcept { return polls_; }

    // The version byte of bytes that start like a SWF file, else 0.
    static int32_t ReadSwfVersion(const std::vector<uint8_t>& bytes) noexcept;

private:
    using LoadRef = std::shared_ptr<Load>;

    bool Step(const LoadRef& load);
    void PrepareTarget(Load& load);
    void RestoreTarget(Load& load);
    void ReportProgress(Load& load, int64_t loaded, int64_t total, bool final);
    void Complete(Load& load);
    void MarkFailedUrl(Load& load);
    void ApplyUrlVariables(Load& load);
    void Broadcast(Load& load, const std::u16string& eventName, std::vector<Avm1Value> arguments);
    void AwaitInit(const LoadRef& load);
    void RunInitCallback();
    void UnloadClipContent(MovieClip* clip);
    Avm1Value TargetOf(MovieClip* clip);
    void Warn(const std::string& message);
    LoadRef FindActive(const Load& load) const;
    bool IsRoot(const MovieClip* clip) const;

    Avm1Context* context_ = nullptr;
    std::vector<LoadRef> active_;
    std::vector<LoadRef> awaitingInit_;
    uint64_t nextId_ = 0;
    // The loads whose "onLoadInit" is being sent, while their listeners run.
    const std::vector<LoadRef>* awaitingInitRunning_ = nullptr;
    bool initScheduled_ = false;
    bool polling_ = false;
    int32_t polls_ = 0;
};

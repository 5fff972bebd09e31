#pragma once
// Requests that AVM1 code hands to the outside: getURL navigations, fscommands and data
// loads (loadVariables, LoadVars, XML, loadMovie). The context raises the first two as
// events; data requests go to its transport hook.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/gc/GcObject.h"

class DisplayObject;
class MovieClip;

// A getURL navigation.
struct Avm1NavigationRequest {
    std::u16string address{};
    std::u16string window{};
    // 0 none, 1 GET, 2 POST.
    int32_t method = 0;
    // Set by a subscriber that dealt with the request; later ones leave it alone.
    bool handled = false;
    // The request loads a movie into a level or clip rather than opening a page.
    bool loadKind = false;
    // The request loads variables into a level or clip.
    bool loadVariables = false;
    // Not traced: the request lives only while its event is raised.
    MovieClip* sourceClip = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> postData{};
};

// An fscommand: the text after "FSCommand:" and its argument.
struct Avm1FsCommandRequest {
    std::u16string command{};
    std::u16string arguments{};
};

// One data request of the AVM1 side. Managed: every callback that holds it pins it.
//
// The state, result and installation words are written under the request's lock by the
// transport side and read without it on the main thread, hence atomic.
class Avm1DataRequest : public GcObject {
public:
    static constexpr int32_t StatePending = 0;
    static constexpr int32_t StateCompleted = 1;
    static constexpr int32_t StateCancelled = 2;
    static constexpr int32_t ResultSuccess = 1;
    static constexpr int32_t ResultFailure = 2;
    static constexpr int32_t InstallUnknown = 0;
    static constexpr int32_t InstallDone = 1;
    static constexpr int32_t InstallFailed = 2;
    static constexpr int32_t MethodPost = 1;
    static constexpr int32_t KindMovieLoad = 1;

    void Trace(GcTracer& tracer) override;

    std::atomic<int32_t> state{StatePending};
    // Set on completion: ResultSuccess or ResultFailure; 0 before.
    std::atomic<int32_t> result{0};
    // Movie loads: whether the movie-load queue installed the loaded movie.
    std::atomic<int32_t> installOutcome{InstallUnknown};
    std::u16string address{};
    int32_t method = 0;
    // Never null.
    std::shared_ptr<std::vector<uint8_t>> body = std::make_shared<std::vector<uint8_t>>();
    std::u16string contentType;
    DisplayObject* target = nullptr;
    Dictionary<std::u16string, std::vector<std::u16string>> requestHeaders;
    int32_t kind = 0;
    // Set by the movie-load queue for the loads it starts.
    bool fromMovieLoadQueue = false;
    // A MovieClipLoader with an onLoadError listener started the load.
    bool hasErrorListener = false;
};

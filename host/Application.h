#pragma once
// What the host drives: one application object, created by the entry, initialised
// once, then handed events and frames on the main thread until it shuts down.

#include <memory>
#include <string>
#include <vector>

namespace Platform {

class Host;
struct Event;

class Application {
public:
    virtual ~Application() = default;
    // false means start-up failed and the entry ends the process.
    virtual bool Initialize(Host& host, const std::vector<std::string>& args) = 0;
    virtual void HandleEvent(const Event& event) = 0;
    virtual void Frame() = 0;
    virtual void AfterPresent() = 0;
    // Called on the host's sound thread, possibly before and during Initialize.
    virtual void RenderAudio(float* interleavedStereo, int frames) = 0;
    virtual void SpareHook() {}
    virtual void Shutdown() = 0;
};

std::unique_ptr<Application> CreateApplication();

}  // namespace Platform

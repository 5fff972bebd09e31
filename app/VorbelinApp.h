#pragma once
// The application object the host drives. So far it wires the managed heap's probes
// and per-frame pacing to the host; the player, interface and library arrive later.

#include <cstdint>
#include <memory>
#include <string>

#include "host/Application.h"

class VorbelinApp final : public Platform::Application {
public:
    bool Initialize(Platform::Host& host, const std::vector<std::string>& args) override;
    void HandleEvent(const Platform::Event& event) override;
    void Frame() override;
    void AfterPresent() override;
    void RenderAudio(float* interleavedStereo, int frames) override;
    void Shutdown() override;

    int32_t RootCallbackId() const { return rootCallbackId_; }

private:
    bool OpenMovie(const std::string& path);

    Platform::Host* host_ = nullptr;
    std::shared_ptr<class SwfMovie> movie_;
    int32_t rootCallbackId_ = -1;
    uint64_t lastMovieFrames_ = 0;
};

// The process's private memory in bytes, 0 when it cannot be read.
int64_t ProcessMemoryProbe();

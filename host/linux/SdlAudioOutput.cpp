#include "host/linux/SdlAudioOutput.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <system_error>

#include "base/core/Exception.h"

namespace {

constexpr int kRetryPauseMs = 500;
// Bounds how long a Stop, or a device that went silent, can hold the thread.
constexpr int kWatchIntervalMs = 100;
constexpr int kBytesPerFrame = 2 * static_cast<int>(sizeof(float));

// The buffer asked of the device: the power of two nearest above 20 ms at its rate.
uint16_t BufferFramesFor(int32_t rate) {
    int32_t wanted = rate / 50;
    uint16_t frames = 256;
    while (frames < wanted && frames < 8192) frames = static_cast<uint16_t>(frames * 2);
    return frames;
}

}  // namespace

SdlAudioOutput::~SdlAudioOutput() { Stop(); }

void SdlAudioOutput::SetRenderCallback(AudioRenderCallback callback) {
    if (thread_.joinable()) throw InvalidOperationException("The render callback cannot change while sound plays.");
    renderCallback_ = std::move(callback);
}

void SdlAudioOutput::Start() {
    if (thread_.joinable()) throw InvalidOperationException("The sound output is already running.");
    // SDL's subsystem counts are not thread-safe, so the subsystem is brought up
    // here, on the thread that owns SDL; the output thread only opens devices.
    subsystemReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    running_.exchange(true);
    try {
        thread_ = std::thread(&SdlAudioOutput::ThreadMain, this);
    } catch (...) {
        running_.exchange(false);
        if (subsystemReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemReady_ = false;
        throw;
    }
}

void SdlAudioOutput::Stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        running_.exchange(false);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread();
    if (subsystemReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemReady_ = false;
}

bool SdlAudioOutput::WaitWhileRunning(int milliseconds) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return !running_.load(std::memory_order_acquire); });
}

void SdlAudioOutput::ThreadMain() {
    // SDL raises its own device thread to its highest priority, which stands in for
    // registering this work as pro audio.
    while (running_.load(std::memory_order_acquire)) {
        if (RunDeviceStream()) break;
        WaitWhileRunning(kRetryPauseMs);
    }
    // SDL keeps per-thread data (its error text) that only its own threads free.
    SDL_TLSCleanup();
}

bool SdlAudioOutput::RunDeviceStream() {
    if (!subsystemReady_) return false;

    // The default device's own rate when the driver can tell it; else the rate the
    // last device had (at first the default), which every driver can convert from.
    int32_t rate = mixRate_.load(std::memory_order_acquire);
    SDL_AudioSpec preferred{};
    if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0) rate = preferred.freq;

    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = BufferFramesFor(rate);
    wanted.callback = &SdlAudioOutput::FillDeviceBuffer;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts the stereo float stream to the device's format.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) return false;
    openCount_.fetch_add(1, std::memory_order_acq_rel);

    mixRate_.exchange(obtained.freq);
    bufferFrames_.store(obtained.samples, std::memory_order_release);
    // The device opens paused and plays silence until unpaused, so the first output
    // after each open is silence.
    SDL_PauseAudioDevice(device, 0);

    bool stopped = false;
    while (true) {
        if (!WaitWhileRunning(kWatchIntervalMs)) {
            stopped = true;
            break;
        }
        // A removed or failed device stops; its successor is opened after the pause.
        if (SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) break;
    }
    SDL_CloseAudioDevice(device);
    bufferFrames_.store(0, std::memory_order_release);
    return stopped;
}

void SdlAudioOutput::FillDeviceBuffer(void* self, uint8_t* stream, int length) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    if (length <= 0) return;
    int frames = length / kBytesPerFrame;
    int rest = length - frames * kBytesPerFrame;
    if (frames > 0 && output->renderCallback_) {
        output->renderCallback_(reinterpret_cast<float*>(stream), frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(frames) * kBytesPerFrame);
    }
    if (rest > 0) std::memset(stream + static_cast<size_t>(frames) * kBytesPerFrame, 0, static_cast<size_t>(rest));
}

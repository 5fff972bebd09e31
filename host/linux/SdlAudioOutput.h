#pragma once
// The host's sound output: keeps the default output device fed with interleaved
// stereo 32-bit float frames, every one of them from the render callback.
//
// A thread of our own owns the device: it opens the default device through SDL at
// the device's preferred rate (SDL converts to whatever the device mixes in),
// publishes that rate, and watches the device; a device that fails or goes away is
// closed and the then-default device is opened again 500 ms later, indefinitely,
// without logging. SDL's device thread pulls the frames: the render callback runs
// there, writing straight into the device buffer.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Must write exactly frames x 2 floats, left then right; the memory is the device's.
using AudioRenderCallback = std::function<void(float* interleavedStereo, int32_t frames)>;

class SdlAudioOutput {
public:
    static constexpr int32_t DefaultMixRate = 48000;

    SdlAudioOutput() = default;
    // Stops a thread still running (the owner should have called Stop).
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Only while stopped: the callback never changes under a running device.
    void SetRenderCallback(AudioRenderCallback callback);
    // Starts the output thread. A second Start before Stop is a usage error
    // (InvalidOperationException); a refused thread throws std::system_error.
    void Start();
    // Stops and joins the thread; at once when Start never ran. Not on the sound thread.
    void Stop();

    // The rate of the most recently opened device, DefaultMixRate until one opened.
    // Any thread; survives Stop.
    int32_t MixRate() const { return mixRate_.load(std::memory_order_acquire); }
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    // Frames of the open device's buffer (the most a callback is asked for); 0 when
    // no device is open.
    int32_t BufferFrames() const { return bufferFrames_.load(std::memory_order_acquire); }
    // Devices opened since construction.
    int32_t OpenCount() const { return openCount_.load(std::memory_order_acquire); }

private:
    void ThreadMain();
    // True when it ended because running was cleared, false on any failure.
    bool RunDeviceStream();
    // false when running was cleared during the wait.
    bool WaitWhileRunning(int milliseconds);
    static void FillDeviceBuffer(void* self, uint8_t* stream, int length);

    AudioRenderCallback renderCallback_;
    std::atomic<int32_t> mixRate_{DefaultMixRate};
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int32_t> bufferFrames_{0};
    std::atomic<int32_t> openCount_{0};
    bool subsystemReady_ = false;  // SDL's audio subsystem, initialised by Start on the caller's thread
    std::mutex wakeMutex_;
    std::condition_variable wake_;
};

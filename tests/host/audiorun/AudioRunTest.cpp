#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer/AudioMixer.h"
#include "host/linux/SdlAudioOutput.h"

namespace {

constexpr int32_t ClipRate = 48000;
constexpr double ToneHz = 440.0;  // a whole number of periods in the one-second clip: seamless loop
constexpr float Amplitude = 0.5f;
constexpr int RunSeconds = 5;

// What an underrun would show is a gap, silence or a repeated block in an
// otherwise continuous tone: frame i of the stream must be the tone at i / rate.
float ExpectedLeft(size_t frame, int32_t rate) {
    return Amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * ToneHz * static_cast<double>(frame) / rate));
}
float ExpectedRight(size_t frame, int32_t rate) {
    return Amplitude * static_cast<float>(std::cos(2 * std::numbers::pi * ToneHz * static_cast<double>(frame) / rate));
}

std::vector<float> ReadFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

int64_t FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<int64_t>(in.tellg()) : 0;
}

// Runs on SDL's device thread: no assertions there, only counts the test reads after.
struct CallbackRecord {
    static constexpr size_t MaxCallbacks = 4096;
    std::atomic<size_t> callbacks{0};
    std::atomic<int64_t> frames{0};
    std::vector<int32_t> sizes = std::vector<int32_t>(MaxCallbacks);
    std::atomic<int32_t> shortCallbacks{0};   // asked for fewer frames than the device buffer
    std::atomic<int32_t> unwrittenFloats{0};  // floats the mixer left as they were
    std::atomic<int32_t> rateMismatches{0};   // mixer rate differed from the device rate after a render
};

TEST(AudioRun, TheMixerFeedsTheDeviceFiveSecondsOfUnbrokenSound) {
    const std::string path = "/tmp/vorbelin-audiorun-" + std::to_string(::getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

    std::vector<float> tone(2 * static_cast<size_t>(ClipRate));
    for (size_t i = 0; i < static_cast<size_t>(ClipRate); ++i) {
        tone[2 * i] = ExpectedLeft(i, ClipRate);
        tone[2 * i + 1] = ExpectedRight(i, ClipRate);
    }
    auto clip = AudioClip::Create("tone", ClipRate, 2, ClipRate, false);
    ASSERT_TRUE(clip->SetData(tone, 0));
    auto object = GameObject::Create("audiorun");
    auto source = GameObject::AddAudioSource(object);
    source->SetClip(clip);
    source->SetLoop(true);
    source->Play();

    SdlAudioOutput output;
    CallbackRecord record;
    output.SetRenderCallback([&output, &record](float* samples, int32_t frames) {
        const float untouched = std::nanf("");
        std::fill_n(samples, 2 * static_cast<size_t>(frames), untouched);
        int32_t rate = output.MixRate();
        AudioMixer::Instance().Render(rate, samples, frames);
        int32_t unwritten = 0;
        for (int32_t i = 0; i < 2 * frames; ++i) unwritten += std::isnan(samples[i]) ? 1 : 0;
        record.unwrittenFloats += unwritten;
        if (frames < output.BufferFrames()) ++record.shortCallbacks;
        if (AudioMixer::Instance().GetOutputSampleRate() != rate) ++record.rateMismatches;
        size_t index = record.callbacks.fetch_add(1);
        if (index < CallbackRecord::MaxCallbacks) record.sizes[index] = frames;
        record.frames += frames;
    });
    output.Start();

    // Bounded wait for five seconds of sound written by the device; not a timing check.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool delivered = false;
    while (std::chrono::steady_clock::now() < limit) {
        int64_t wanted = static_cast<int64_t>(RunSeconds) * output.MixRate();
        // Leading silence (the device plays it until unpaused) is allowed for with one extra buffer.
        int64_t wantedBytes = (wanted + 2 * output.BufferFrames()) * 2 * static_cast<int64_t>(sizeof(float));
        if (output.BufferFrames() > 0 && record.frames.load() >= wanted && FileBytes(path) >= wantedBytes) {
            delivered = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int32_t rate = output.MixRate();
    const int32_t bufferFrames = output.BufferFrames();
    output.Stop();
    source->Stop();
    object->Destroy();
    std::vector<float> samples = ReadFloats(path);
    std::remove(path.c_str());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    ASSERT_TRUE(delivered) << "five seconds of sound were not delivered within 30 s: " << record.frames.load()
                           << " frames rendered, " << samples.size() / 2 << " frames written";
    EXPECT_EQ(output.OpenCount(), 1) << "the device failed and was reopened";
    EXPECT_EQ(AudioMixer::Instance().GetOutputSampleRate(), rate);
    EXPECT_EQ(record.rateMismatches.load(), 0);
    EXPECT_EQ(record.shortCallbacks.load(), 0);
    EXPECT_EQ(record.unwrittenFloats.load(), 0);
    size_t callbacks = std::min(record.callbacks.load(), CallbackRecord::MaxCallbacks);
    for (size_t i = 0; i < callbacks; ++i) ASSERT_EQ(record.sizes[i], bufferFrames) << "callback " << i;

    // The written stream: silence until the device was unpaused, then the tone from
    // its first frame (right channel cos(0) = amplitude) without a break.
    ASSERT_EQ(samples.size() % 2, 0u);
    const size_t frames = samples.size() / 2;
    size_t first = 0;
    while (first < frames && samples[2 * first] == 0.0f && samples[2 * first + 1] == 0.0f) ++first;
    ASSERT_LE(first + static_cast<size_t>(RunSeconds) * rate, frames) << "less than five seconds of tone written";
    // Resampling to a device rate other than the clip's interpolates linearly.
    const float tolerance = rate == ClipRate ? 1e-6f : 1e-3f;
    for (size_t i = 0; i < frames - first; ++i) {
        ASSERT_NEAR(samples[2 * (first + i)], ExpectedLeft(i, rate), tolerance) << "frame " << i;
        ASSERT_NEAR(samples[2 * (first + i) + 1], ExpectedRight(i, rate), tolerance) << "frame " << i;
    }
}

}  // namespace

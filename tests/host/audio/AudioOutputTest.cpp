#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/core/Exception.h"
#include "host/Application.h"
#include "host/linux/LinuxHost.h"

namespace {

// Stands in for the application: records every request and writes a ramp whose
// value is the running frame number, so gaps and repeats show in the output.
class RampApplication final : public Platform::Application {
public:
    bool Initialize(Platform::Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Platform::Event&) override {}
    void Frame() override {}
    void AfterPresent() override {}
    void RenderAudio(float* samples, int frames) override {
        for (int i = 0; i < frames; ++i) {
            float value = static_cast<float>(nextFrame_ % 100000 + 1);
            samples[2 * i] = value;
            samples[2 * i + 1] = -value;
            ++nextFrame_;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(frames);
    }
    void Shutdown() override {}

    std::vector<int> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    uint64_t nextFrame_ = 0;  // only the sound thread touches it
    std::mutex mutex_;
    std::vector<int> requests_;
};

// Installs the callback the way the entry does: forwarding to the application.
void Connect(SdlAudioOutput& output, Platform::Application& app) {
    output.SetRenderCallback([&app](float* samples, int32_t frames) { app.RenderAudio(samples, frames); });
}

// Polls (no timing is asserted) until `done` holds or a generous limit passes.
template <typename Condition>
bool WaitFor(Condition done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<float> ReadFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

class AudioOutputTest : public testing::Test {
protected:
    void UseDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
    void UseDiskFile() {
        path_ = "/tmp/vorbelin-audio-test-" + std::to_string(::getpid()) + ".raw";
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        UseDriver("disk");
    }
    void TearDown() override {
        output_.Stop();
        if (!path_.empty()) std::remove(path_.c_str());
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    SdlAudioOutput output_;
    std::string path_;
};

TEST_F(AudioOutputTest, StopWithoutStartReturnsAtOnceAndTheRateIsTheDefault) {
    output_.Stop();
    EXPECT_FALSE(output_.IsRunning());
    EXPECT_EQ(output_.MixRate(), 48000);
    EXPECT_EQ(output_.BufferFrames(), 0);
}

TEST_F(AudioOutputTest, FeedsTheApplicationWholeDeviceBuffersAtThePublishedRate) {
    UseDriver("dummy");
    RampApplication app;
    Connect(output_, app);
    output_.Start();
    EXPECT_TRUE(output_.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return app.Requests().size() >= 8; })) << "the device never asked for sound";
    int32_t bufferFrames = output_.BufferFrames();
    int32_t rate = output_.MixRate();
    output_.Stop();
    EXPECT_FALSE(output_.IsRunning());

    EXPECT_GT(rate, 0);
    // About 20 ms of sound per buffer, never less.
    EXPECT_GE(bufferFrames, rate / 50);
    EXPECT_LE(bufferFrames, rate / 10);
    for (int frames : app.Requests()) EXPECT_EQ(frames, bufferFrames);
    // One open, no failure: nothing was reopened.
    EXPECT_EQ(output_.OpenCount(), 1);
    // The rate survives the stop.
    EXPECT_EQ(output_.MixRate(), rate);
}

TEST_F(AudioOutputTest, WhatTheApplicationRendersReachesTheDeviceWithoutGaps) {
    UseDiskFile();
    RampApplication app;
    Connect(output_, app);
    output_.Start();
    ASSERT_TRUE(WaitFor([&] { return app.Requests().size() >= 10; }));
    output_.Stop();

    std::vector<float> samples = ReadFloats(path_);
    ASSERT_FALSE(samples.empty());
    ASSERT_EQ(samples.size() % 2, 0u);
    size_t frames = samples.size() / 2;
    // The device plays silence until it is started, then the ramp from its first value.
    size_t first = 0;
    while (first < frames && samples[2 * first] == 0.0f && samples[2 * first + 1] == 0.0f) ++first;
    ASSERT_LT(first, frames) << "only silence reached the device";
    for (size_t i = first; i < frames; ++i) {
        float expected = static_cast<float>((i - first) % 100000 + 1);
        ASSERT_EQ(samples[2 * i], expected) << "frame " << i - first;
        ASSERT_EQ(samples[2 * i + 1], -expected) << "frame " << i - first;
    }
    size_t rendered = 0;
    for (int count : app.Requests()) rendered += static_cast<size_t>(count);
    EXPECT_EQ(frames - first, rendered);
}

TEST_F(AudioOutputTest, WithoutACallbackTheDevicePlaysSilence) {
    UseDiskFile();
    output_.Start();
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return in && in.tellg() >= std::streamoff{4096 * 8};
    }));
    output_.Stop();
    std::vector<float> samples = ReadFloats(path_);
    ASSERT_GE(samples.size(), 4096u * 2);
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;
}

TEST_F(AudioOutputTest, WithoutAnyDeviceItKeepsTryingQuietlyAndStillStops) {
    UseDriver("no-such-driver");
    RampApplication app;
    Connect(output_, app);
    output_.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    output_.Stop();
    EXPECT_FALSE(output_.IsRunning());
    EXPECT_EQ(output_.OpenCount(), 0);
    EXPECT_EQ(output_.MixRate(), 48000);
    EXPECT_TRUE(app.Requests().empty());
}

TEST_F(AudioOutputTest, ADeviceThatFailsIsClosedAndTheDefaultOpenedAgain) {
    // The disk device fails on its first write to a full disk.
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    UseDriver("disk");
    RampApplication app;
    Connect(output_, app);
    output_.Start();
    ASSERT_TRUE(WaitFor([&] { return output_.OpenCount() >= 2; })) << "the failed device was not reopened";
    output_.Stop();
    EXPECT_FALSE(output_.IsRunning());
    EXPECT_EQ(output_.BufferFrames(), 0);
}

TEST_F(AudioOutputTest, StartsAgainAfterAStopButNotTwiceAndKeepsItsCallbackWhileRunning) {
    UseDriver("dummy");
    RampApplication app;
    Connect(output_, app);
    output_.Start();
    EXPECT_THROW(output_.Start(), InvalidOperationException);
    EXPECT_THROW(output_.SetRenderCallback({}), InvalidOperationException);
    ASSERT_TRUE(WaitFor([&] { return output_.OpenCount() == 1; }));
    output_.Stop();
    size_t before = app.Requests().size();
    output_.Start();
    ASSERT_TRUE(WaitFor([&] { return app.Requests().size() > before; }));
    output_.Stop();
    EXPECT_EQ(output_.OpenCount(), 2);
}

TEST(HostSound, PlaysOnlyInRunsThatProduceSound) {
    struct Case {
        const char* what;
        HostModes modes;
        const char* conform;
        bool wanted;
    } cases[] = {
        {"library", {}, nullptr, true},
        {"library, conformance switch empty", {}, "", true},
        {"conformance run", {}, "1", false},
        {"headless", {nullptr, nullptr, true, false, false}, nullptr, false},
        {"embedded", {nullptr, nullptr, false, true, false}, nullptr, true},
        {"desktop wallpaper", {nullptr, nullptr, false, false, true}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.conform) {
            setenv("VORBELIN_CONFORM", c.conform, 1);
        } else {
            unsetenv("VORBELIN_CONFORM");
        }
        LinuxHost host;
        host.SetModes(c.modes);
        EXPECT_EQ(host.WantsSoundOutput(), c.wanted);
        EXPECT_EQ(host.GetAudioSampleRate(), 48000);
    }
    unsetenv("VORBELIN_CONFORM");
}

TEST(HostSound, TheHostReportsItsOutputsRate) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LinuxHost host;
    host.AudioOutput().Start();
    ASSERT_TRUE(WaitFor([&] { return host.AudioOutput().OpenCount() == 1; }));
    EXPECT_EQ(host.GetAudioSampleRate(), host.AudioOutput().MixRate());
    // The host stops its output when it goes, even if the entry did not.
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

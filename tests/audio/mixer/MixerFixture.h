#pragma once
// The mixer is process-wide: each test builds its own sources under one root
// object, and tear-down destroys them and renders once so the mixer forgets them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer/AudioMixer.h"

class MixerTest : public testing::Test {
protected:
    void SetUp() override {
        AudioMixer& mixer = AudioMixer::Instance();
        mixer.SetSpeed(1.0);
        mixer.SetPaused(false);
        mixer.SetOutputRate(48000);
        root_ = GameObject::Create("test root");
    }
    void TearDown() override {
        root_->Destroy();
        Render(16);
    }

    // Float storage, so the samples read back exactly.
    static std::shared_ptr<AudioClip> Clip(int32_t frames, int32_t channels, int32_t rate,
                                           const std::function<float(int32_t frame, int32_t channel)>& value) {
        std::vector<float> samples(static_cast<size_t>(frames) * channels);
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t c = 0; c < channels; ++c) samples[static_cast<size_t>(f) * channels + c] = value(f, c);
        auto clip = AudioClip::Create("test clip", frames, channels, rate, false);
        EXPECT_TRUE(clip->SetData(samples, 0));
        return clip;
    }
    static std::shared_ptr<AudioClip> Constant(float left, float right, int32_t frames = 1000) {
        return Clip(frames, 2, 48000, [=](int32_t, int32_t c) { return c == 0 ? left : right; });
    }

    std::shared_ptr<AudioSource> Source(const std::shared_ptr<AudioClip>& clip, bool loop = false) {
        auto object = GameObject::Create("voice", root_);
        auto source = GameObject::AddAudioSource(object);
        source->SetClip(clip);
        source->SetLoop(loop);
        return source;
    }

    static std::vector<float> Render(int32_t frames, int32_t rate = 48000) {
        std::vector<float> block(2 * static_cast<size_t>(frames), -7.0f);
        AudioMixer::Instance().Render(rate, block.data(), frames);
        return block;
    }
    static int64_t Clock() {
        AudioMixer& mixer = AudioMixer::Instance();
        return std::llround(mixer.GetDspTime() * mixer.GetOutputSampleRate());
    }

    std::shared_ptr<GameObject> root_;
};

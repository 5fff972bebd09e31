#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/audio/mixer/MixerFixture.h"

namespace {

float Left(const std::vector<float>& block, size_t frame) { return block[2 * frame]; }
float Right(const std::vector<float>& block, size_t frame) { return block[2 * frame + 1]; }

bool IsSilent(const std::vector<float>& block) {
    return std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; });
}

using Mixing = MixerTest;

TEST_F(Mixing, SumsEveryPlayingSourceAndGivesAMonoClipToBothChannels) {
    auto stereo = Source(Constant(0.25f, -0.125f), true);
    auto mono = Source(Clip(1000, 1, 48000, [](int32_t, int32_t) { return 0.5f; }), true);
    stereo->Play();
    mono->Play();
    auto block = Render(256);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(Left(block, i), 0.75f) << "frame " << i;
        ASSERT_FLOAT_EQ(Right(block, i), 0.375f) << "frame " << i;
    }
}

TEST_F(Mixing, LimitsTheSumToFullScale) {
    Source(Constant(0.75f, -0.75f), true)->Play();
    Source(Constant(0.75f, -0.75f), true)->Play();
    auto block = Render(64);
    EXPECT_EQ(Left(block, 10), 1.0f);
    EXPECT_EQ(Right(block, 10), -1.0f);
}

TEST_F(Mixing, ResamplesA44100ClipToTheDeviceRateKeepingPitchAndLength) {
    // A ramp shows where the sampler reads: output frame i must be the clip read at
    // i x 44100 / 48000, linearly interpolated, and the clip must last one second.
    const int32_t length = 44100;
    auto ramp = Source(Clip(length, 1, 44100, [](int32_t f, int32_t) { return (f + 1) / 44100.0f; }));
    ramp->Play();
    std::vector<float> out;
    for (int block = 0; block < 101; ++block) {
        auto part = Render(480);
        out.insert(out.end(), part.begin(), part.end());
    }
    size_t sounding = 0;
    while (sounding < out.size() / 2 && Left(out, sounding) != 0.0f) ++sounding;
    EXPECT_NEAR(static_cast<double>(sounding), 48000.0, 1.0);
    for (size_t i = 0; i + 1 < sounding; i += 997) {
        double p = i * 44100.0 / 48000.0;
        double expected = (p + 1) / 44100.0;
        EXPECT_NEAR(Left(out, i), expected, 1e-5) << "frame " << i;
        EXPECT_EQ(Left(out, i), Right(out, i));
    }
    for (size_t i = sounding; i < out.size() / 2; ++i) ASSERT_EQ(Left(out, i), 0.0f) << "frame " << i;
    EXPECT_FALSE(ramp->IsPlaying());
}

TEST_F(Mixing, ANonLoopingClipEndsAfterItsLastSampleWithSilence) {
    auto source = Source(Clip(100, 2, 48000, [](int32_t f, int32_t c) { return c ? -f / 200.0f : f / 100.0f; }));
    source->Play();
    auto block = Render(256);
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_FLOAT_EQ(Left(block, i), i / 100.0f);
        ASSERT_FLOAT_EQ(Right(block, i), -(i / 200.0f));
    }
    for (size_t i = 100; i < 256; ++i) ASSERT_EQ(block[2 * i] + std::abs(block[2 * i + 1]), 0.0f) << "frame " << i;
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(IsSilent(Render(256)));
}

TEST_F(Mixing, ALoopingClipWrapsToItsStartInterpolatingTowardsItsFirstFrame) {
    // At half the device rate every other output frame lies between two clip frames.
    auto source = Source(Clip(100, 1, 24000, [](int32_t f, int32_t) { return (f + 1) / 100.0f; }), true);
    source->Play();
    auto block = Render(250);
    EXPECT_FLOAT_EQ(Left(block, 198), 1.0f);
    EXPECT_FLOAT_EQ(Left(block, 199), 0.505f);
    EXPECT_FLOAT_EQ(Left(block, 200), 0.01f);
    EXPECT_FLOAT_EQ(Left(block, 249), 0.255f);
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(Mixing, StopSilencesTheSourceAndTheNextPlayStartsFromTheBeginning) {
    auto source = Source(Clip(1000, 1, 48000, [](int32_t f, int32_t) { return (f + 1) / 1000.0f; }));
    source->Play();
    Render(300);
    EXPECT_EQ(source->GetTimeSamples(), 300);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetTimeSamples(), 0);
    EXPECT_TRUE(IsSilent(Render(128)));
    source->Play();
    EXPECT_FLOAT_EQ(Left(Render(8), 0), 0.001f);
}

TEST_F(Mixing, AChangeOfClipStopsPlaybackAndResetsThePosition) {
    auto first = Clip(1000, 1, 48000, [](int32_t, int32_t) { return 0.25f; });
    auto second = Clip(1000, 1, 48000, [](int32_t f, int32_t) { return (f + 1) / 1000.0f; });
    auto source = Source(first);
    source->Play();
    Render(200);
    source->SetClip(first);  // the same clip changes nothing
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->GetTimeSamples(), 200);

    source->SetClip(second);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetTimeSamples(), 0);
    EXPECT_TRUE(IsSilent(Render(64)));
    source->Play();
    EXPECT_FLOAT_EQ(Left(Render(8), 0), 0.001f);

    source->SetClip(nullptr);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();  // no clip and no filters: nothing to play
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(Mixing, ASetPositionIsKeptByTheNextPlayAndForgottenByStop) {
    auto source = Source(Clip(1000, 1, 48000, [](int32_t f, int32_t) { return (f + 1) / 1000.0f; }));
    source->SetTimeSamples(500);
    source->Play();
    EXPECT_FLOAT_EQ(Left(Render(4), 0), 0.501f);
    source->Stop();
    source->SetTimeSamples(5000);  // beyond the end: the last frame
    EXPECT_EQ(source->GetTimeSamples(), 999);
    source->Stop();
    source->Play();
    EXPECT_FLOAT_EQ(Left(Render(4), 0), 0.001f);
}

TEST_F(Mixing, PauseHoldsSourcesExceptThoseThatIgnoreIt) {
    auto held = Source(Constant(0.25f, 0.25f), true);
    auto free = Source(Constant(0.5f, 0.5f), true);
    free->SetIgnoreListenerPause(true);
    held->Play();
    free->Play();
    Render(100);
    AudioMixer::Instance().SetPaused(true);
    auto block = Render(100);
    EXPECT_FLOAT_EQ(Left(block, 50), 0.5f);
    EXPECT_EQ(held->GetTimeSamples(), 100);
    EXPECT_EQ(free->GetTimeSamples(), 200);
    AudioMixer::Instance().SetPaused(false);
    AudioMixer::Instance().SetSpeed(2.0);
    Render(100);
    EXPECT_EQ(held->GetTimeSamples(), 300);  // twice the step
    EXPECT_EQ(free->GetTimeSamples(), 300);  // normal speed
}

TEST_F(Mixing, AVolumeChangeIsRampedOverTheFirst64Frames) {
    auto source = Source(Constant(1.0f, 1.0f), true);
    source->Play();
    Render(128);
    source->SetVolume(0.0f);
    auto block = Render(128);
    for (size_t j = 0; j < 64; ++j) ASSERT_NEAR(Left(block, j), 1.0f - (j + 1) / 64.0f, 1e-6) << "frame " << j;
    for (size_t j = 64; j < 128; ++j) ASSERT_EQ(Left(block, j), 0.0f);
    source->SetVolume(1.0f);
    source->SetPanStereo(0.5f);
    block = Render(128);
    EXPECT_FLOAT_EQ(Left(block, 100), 0.5f);
    EXPECT_FLOAT_EQ(Right(block, 100), 1.0f);
}

TEST_F(Mixing, ScheduledStartsAndEndsFallOnTheirFrameInsideTheBlock) {
    auto late = Source(Constant(0.25f, 0.25f), true);
    auto early = Source(Constant(0.5f, 0.5f), true);
    double now = AudioMixer::Instance().GetDspTime();
    late->PlayScheduled(now + 100 / 48000.0);
    early->Play();
    early->SetScheduledEndTime(now + 200 / 48000.0);
    auto block = Render(480);
    for (size_t j : {0, 99}) EXPECT_FLOAT_EQ(Left(block, j), 0.5f) << j;
    for (size_t j : {100, 199}) EXPECT_FLOAT_EQ(Left(block, j), 0.75f) << j;
    for (size_t j : {200, 479}) EXPECT_FLOAT_EQ(Left(block, j), 0.25f) << j;
    EXPECT_FALSE(early->IsPlaying());
    EXPECT_TRUE(late->IsPlaying());
}

TEST_F(Mixing, OnlyThe32LoudestSourcesAreHeardTheRestAdvanceSilently) {
    // Volumes 0.01 .. 0.40 of a 0.01 signal: the eight quietest are virtual.
    std::vector<std::shared_ptr<AudioSource>> sources;
    for (int i = 1; i <= 40; ++i) {
        sources.push_back(Source(Constant(0.01f, 0.01f), true));
        sources.back()->SetVolume(i / 100.0f);
        sources.back()->Play();
    }
    auto block = Render(32);
    float heard = 0;
    for (int i = 9; i <= 40; ++i) heard += 0.01f * (i / 100.0f);
    EXPECT_NEAR(Left(block, 10), heard, 1e-6);
    for (auto& source : sources) EXPECT_EQ(source->GetTimeSamples(), 32);
}

// Records what the mixer hands to its observer.
struct RecordingTap : AudioTap {
    void Receive(const float* samples, int32_t frames, int32_t rate) override {
        received.assign(samples, samples + 2 * frames);
        lastRate = rate;
    }
    std::vector<float> received;
    int32_t lastRate = 0;
};

TEST_F(Mixing, UnderTheCaptureClockOnlyTheCaptureRenderMixesAndTheTapSeesTheLimitedBlock) {
    Source(Constant(0.75f, 0.5f), true)->Play();
    Source(Constant(0.75f, 0.5f), true)->Play();
    RecordingTap tap;
    AudioMixer& mixer = AudioMixer::Instance();
    mixer.SetTap(&tap);
    mixer.SetCaptureClock(true);
    int64_t clock = Clock();
    EXPECT_TRUE(IsSilent(Render(64)));
    EXPECT_EQ(Clock(), clock);
    EXPECT_TRUE(tap.received.empty());

    std::vector<float> block(2 * 64);
    mixer.RenderForCapture(48000, block.data(), 64);
    mixer.SetCaptureClock(false);
    mixer.SetTap(nullptr);
    EXPECT_EQ(Clock(), clock + 64);
    EXPECT_EQ(Left(block, 3), 1.0f);
    EXPECT_EQ(Right(block, 3), 1.0f);
    EXPECT_EQ(tap.received, block);
    EXPECT_EQ(tap.lastRate, 48000);
}

TEST_F(Mixing, RenderWritesExactlyTwoFloatsPerFrame) {
    Source(Constant(0.5f, -0.5f), true)->Play();
    const float guard = 12345.0f;
    for (int32_t frames : {1, 63, 480, 4096}) {
        std::vector<float> memory(2 * static_cast<size_t>(frames) + 32, guard);
        AudioMixer::Instance().Render(48000, memory.data() + 16, frames);
        for (size_t i = 0; i < 16; ++i) {
            ASSERT_EQ(memory[i], guard) << frames << " frames, before";
            ASSERT_EQ(memory[memory.size() - 1 - i], guard) << frames << " frames, after";
        }
        for (size_t i = 16; i < memory.size() - 16; ++i)
            ASSERT_EQ(std::abs(memory[i]), 0.5f) << frames << " frames, float " << i - 16;
    }
    std::vector<float> untouched(8, guard);
    AudioMixer::Instance().Render(48000, untouched.data(), 0);
    AudioMixer::Instance().Render(48000, nullptr, 4);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [&](float v) { return v == guard; }));
}

TEST_F(Mixing, PlayAndStopFromAnotherThreadWhileRendering) {
    auto clip = Constant(0.5f, 0.5f, 300);
    std::vector<std::shared_ptr<AudioSource>> sources;
    for (int i = 0; i < 4; ++i) sources.push_back(Source(clip, i % 2 == 0));
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> outOfRange{false};
    std::thread renderer([&] {
        std::vector<float> block(2 * 256);
        while (!done.load()) {
            AudioMixer::Instance().Render(48000, block.data(), 256);
            for (float v : block)
                if (!(std::abs(v) <= 1.0f)) outOfRange = true;
            blocks.fetch_add(1);
        }
    });
    auto other = Clip(50, 1, 22050, [](int32_t, int32_t) { return 0.1f; });
    for (int round = 0; round < 3000; ++round) {
        auto& source = sources[round % sources.size()];
        switch (round % 5) {
            case 0: source->Play(); break;
            case 1: source->Stop(); break;
            case 2: source->SetClip(round % 2 ? clip : other); source->Play(); break;
            case 3: source->PlayOneShot(other, 0.5f); source->SetVolume(round % 3 / 2.0f); break;
            case 4: {
                auto extra = Source(clip, true);
                extra->Play();
                extra->GetGameObject()->Destroy();
                break;
            }
        }
        if (round % 100 == 0) std::this_thread::yield();
    }
    while (blocks.load() < 50) std::this_thread::yield();
    done = true;
    renderer.join();
    EXPECT_FALSE(outOfRange.load());
    for (auto& source : sources) source->Stop();
    EXPECT_TRUE(IsSilent(Render(256)));
}

}  // namespace

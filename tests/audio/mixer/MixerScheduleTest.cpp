// Sample-exact cases of the mixer: where scheduled starts and ends fall inside a block at
// each speed, looping up to a scheduled end, pan and volume gains and their ramp, the
// sampler's step at each speed, and which sources the voice budget keeps.

#include "tests/audio/mixer/MixerFixture.h"

namespace {

using MixerSchedule = MixerTest;

constexpr int32_t kScheduleBlock = 480;

// Frames of the block that carry sound: the first and one past the last; {0, 0} for none.
std::pair<int32_t, int32_t> SoundingRange(const std::vector<float>& block) {
    int32_t first = -1;
    int32_t end = 0;
    for (int32_t j = 0; j < static_cast<int32_t>(block.size() / 2); ++j) {
        if (block[2 * static_cast<size_t>(j)] != 0.0f) {
            if (first < 0) first = j;
            end = j + 1;
        }
    }
    return first < 0 ? std::pair<int32_t, int32_t>{0, 0} : std::pair<int32_t, int32_t>{first, end};
}

TEST_F(MixerSchedule, AScheduledStartFallsOnItsFrameAtEverySpeed) {
    struct Case {
        double speed;
        int64_t offset;  // clock units after the block's start
        int32_t firstFrame;
    } cases[] = {
        {1.0, 100, 100}, {2.0, 100, 50}, {0.5, 100, 200}, {3.0, 100, 34}, {1.0, 0, 0},
        {2.0, 959, 480},  // ceil(959 / 2) = 480 is clamped to the block: it starts next block
        {1.0, 479, 479},
    };
    for (const Case& c : cases) {
        AudioMixer::Instance().SetSpeed(c.speed);
        Render(16);  // settle the clock at this speed
        auto source = Source(Constant(0.5f, 0.5f), true);
        const int64_t start = Clock();
        source->PlayScheduled(static_cast<double>(start + c.offset) / 48000.0);
        auto block = Render(kScheduleBlock);
        const auto range = SoundingRange(block);
        if (c.firstFrame >= kScheduleBlock) {
            EXPECT_EQ(range, (std::pair<int32_t, int32_t>{0, 0})) << "speed " << c.speed << " offset " << c.offset;
        } else {
            EXPECT_EQ(range, (std::pair<int32_t, int32_t>{c.firstFrame, kScheduleBlock}))
                << "speed " << c.speed << " offset " << c.offset;
            EXPECT_EQ(block[2 * static_cast<size_t>(c.firstFrame)], 0.5f);
        }
        EXPECT_TRUE(source->IsPlaying());
        source->Stop();
    }
}

TEST_F(MixerSchedule, AScheduledEndFallsOnItsFrameAtEverySpeed) {
    struct Case {
        double speed;
        int64_t offset;
        int32_t endFrame;  // one past the last sounding frame
        bool playingAfter;
    } cases[] = {
        {1.0, 200, 200, false}, {2.0, 300, 150, false}, {0.5, 100, 200, false}, {3.0, 100, 34, false},
        {2.0, 2000, kScheduleBlock, true},  // beyond this block
        {1.0, 0, 0, false},                 // already due: silent, stopped at once
    };
    for (const Case& c : cases) {
        AudioMixer::Instance().SetSpeed(c.speed);
        Render(16);
        auto source = Source(Constant(0.5f, 0.5f), true);
        source->Play();
        const int64_t start = Clock();
        source->SetScheduledEndTime(static_cast<double>(start + c.offset) / 48000.0);
        auto block = Render(kScheduleBlock);
        const auto expected = c.endFrame == 0 ? std::pair<int32_t, int32_t>{0, 0} : std::pair<int32_t, int32_t>{0, c.endFrame};
        EXPECT_EQ(SoundingRange(block), expected) << "speed " << c.speed << " offset " << c.offset;
        EXPECT_EQ(source->IsPlaying(), c.playingAfter) << "speed " << c.speed << " offset " << c.offset;
        source->Stop();
    }
}

TEST_F(MixerSchedule, ALoopingClipPlaysUpToItsScheduledEndAcrossWraps) {
    auto clip = Clip(100, 1, 48000, [](int32_t f, int32_t) { return (f + 1) / 128.0f; });
    auto source = Source(clip, true);
    source->Play();
    source->SetScheduledEndTime(static_cast<double>(Clock() + 250) / 48000.0);
    auto block = Render(kScheduleBlock);
    for (int32_t j = 0; j < kScheduleBlock; ++j) {
        const float expected = j < 250 ? ((j % 100) + 1) / 128.0f : 0.0f;
        ASSERT_EQ(block[2 * static_cast<size_t>(j)], expected) << "frame " << j;
        ASSERT_EQ(block[2 * static_cast<size_t>(j) + 1], expected) << "frame " << j;
    }
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetTimeSamples(), 0);
}

TEST_F(MixerSchedule, PanAndVolumeGiveEachSideItsGain) {
    struct Case {
        float pan;
        float volume;
        float left;
        float right;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f},  {0.5f, 1.0f, 0.5f, 1.0f},   {-1.0f, 1.0f, 1.0f, 0.0f},
        {1.0f, 0.5f, 0.0f, 0.5f},  {-0.25f, 0.8f, 0.8f, 0.6f}, {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        auto source = Source(Constant(0.5f, 0.25f), true);
        source->SetPanStereo(c.pan);
        source->SetVolume(c.volume);
        source->Play();  // a start takes the gains without a ramp
        auto block = Render(32);
        EXPECT_FLOAT_EQ(block[0], c.left * 0.5f) << "pan " << c.pan << " volume " << c.volume;
        EXPECT_FLOAT_EQ(block[1], c.right * 0.25f) << "pan " << c.pan << " volume " << c.volume;
        EXPECT_FLOAT_EQ(block[62], c.left * 0.5f);
        source->Stop();
    }
}

TEST_F(MixerSchedule, AGainChangeRampsOverAtMost64FramesOfTheNextBlock) {
    struct Case {
        int32_t frames;
        float pan;
        float volume;
    } cases[] = {{128, 0.0f, 0.5f}, {16, 0.0f, 0.0f}, {100, -1.0f, 1.0f}, {64, 0.5f, 0.25f}};
    for (const Case& c : cases) {
        auto source = Source(Constant(1.0f, 1.0f), true);
        source->Play();
        Render(32);
        source->SetPanStereo(c.pan);
        source->SetVolume(c.volume);
        auto block = Render(c.frames);
        const float left1 = c.volume * (c.pan > 0 ? 1 - c.pan : 1.0f);
        const float right1 = c.volume * (c.pan < 0 ? 1 + c.pan : 1.0f);
        const int32_t ramp = std::min(64, c.frames);
        for (int32_t j = 0; j < c.frames; ++j) {
            const float t = j < ramp ? static_cast<float>(j + 1) / static_cast<float>(ramp) : 1.0f;
            ASSERT_EQ(block[2 * static_cast<size_t>(j)], 1.0f + (left1 - 1.0f) * t) << "frame " << j;
            ASSERT_EQ(block[2 * static_cast<size_t>(j) + 1], 1.0f + (right1 - 1.0f) * t) << "frame " << j;
        }
        // Unchanged gains: no ramp in the block after.
        block = Render(8);
        EXPECT_EQ(block[0], left1);
        source->Stop();
    }
}

TEST_F(MixerSchedule, TheSpeedScalesEverySourcesStep) {
    auto clip = Clip(8192, 1, 48000, [](int32_t f, int32_t) { return f / 16384.0f; });
    for (double speed : {2.0, 0.5, 0.25, 3.0}) {
        AudioMixer::Instance().SetSpeed(speed);
        auto source = Source(clip);
        source->Play();
        auto block = Render(256);
        for (int32_t j = 0; j < 256; ++j) {
            ASSERT_NEAR(block[2 * static_cast<size_t>(j)], j * speed / 16384.0, 1e-7) << "speed " << speed << " frame " << j;
        }
        EXPECT_EQ(source->GetTimeSamples(), static_cast<int32_t>(256 * speed));
        source->Stop();
    }
}

TEST_F(MixerSchedule, BeyondTheVirtualVoicesTheLowestRankedSourcesAreStopped) {
    // 100 quiet sources first, then 500 loud ones: ranked by audibility the quiet ones
    // come last, and all but 12 of them fall beyond the 512 voices.
    std::vector<std::shared_ptr<AudioSource>> quiet;
    std::vector<std::shared_ptr<AudioSource>> loud;
    auto clip = Constant(0.001f, 0.001f);
    for (int i = 0; i < 100; ++i) {
        quiet.push_back(Source(clip, true));
        quiet.back()->SetVolume(0.1f);
        quiet.back()->Play();
    }
    for (int i = 0; i < 500; ++i) {
        loud.push_back(Source(clip, true));
        loud.back()->Play();
    }
    Render(16);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(quiet[i]->IsPlaying(), i < 12) << "quiet " << i;
    for (const auto& source : loud) EXPECT_TRUE(source->IsPlaying());
    // The twelve left are virtual: they advance without being heard.
    for (auto& source : loud) source->Stop();
    auto block = Render(16);
    EXPECT_NEAR(block[0], 12 * 0.1f * 0.001f, 1e-7);
    EXPECT_EQ(quiet[0]->GetTimeSamples(), 32);
}

}  // namespace

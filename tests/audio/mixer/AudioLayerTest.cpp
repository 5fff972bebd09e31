#include <cmath>
#include <limits>

#include "base/core/Exception.h"
#include "tests/audio/mixer/MixerFixture.h"

namespace {

using DspClock = MixerTest;

TEST_F(DspClock, AChangedOutputRateRescalesTheDspClockToTheNearestFrame) {
    AudioMixer& mixer = AudioMixer::Instance();
    Render(96000);
    Render(3);  // an odd clock makes the rounding visible
    int64_t before = Clock();
    double seconds = mixer.GetDspTime();
    mixer.SetOutputRate(44100);
    EXPECT_EQ(mixer.GetOutputSampleRate(), 44100);
    EXPECT_EQ(Clock(), std::llround(std::nearbyint(before * 44100.0 / 48000.0)));
    EXPECT_NEAR(mixer.GetDspTime(), seconds, 1.0 / 44100);

    for (int32_t ignored : {0, -48000}) {
        mixer.SetOutputRate(ignored);
        EXPECT_EQ(mixer.GetOutputSampleRate(), 44100);
    }
    // The device rate of a render is adopted the same way; a rate below 1 is not.
    int64_t at44100 = Clock();
    Render(10, 0);
    EXPECT_EQ(mixer.GetOutputSampleRate(), 44100);
    EXPECT_EQ(Clock(), at44100 + 10);
    Render(10, 48000);
    EXPECT_EQ(mixer.GetOutputSampleRate(), 48000);
    EXPECT_EQ(Clock(), std::llround(std::nearbyint((at44100 + 10) * 48000.0 / 44100.0)) + 10);
}

TEST_F(DspClock, AdvancesByTheFramesTimesTheSpeedCarryingTheFraction) {
    AudioMixer& mixer = AudioMixer::Instance();
    int64_t start = Clock();
    Render(480);
    EXPECT_EQ(Clock(), start + 480);
    mixer.SetSpeed(2.0);
    Render(480);
    EXPECT_EQ(Clock(), start + 480 + 960);
    mixer.SetSpeed(0.1);
    Render(475);  // 47.5 + 47.5: the half frame is carried
    Render(475);
    EXPECT_EQ(Clock(), start + 480 + 960 + 95);
}

TEST(MixerSpeed, OutOfRangeSpeedsAreReplacedOrClamped) {
    struct Case {
        double given, stored;
    } cases[] = {{0, 1}, {-5, 1}, {std::nan(""), 1}, {20, 10}, {0.01, 0.1}, {2.5, 2.5}};
    for (const Case& c : cases) {
        AudioMixer::Instance().SetSpeed(c.given);
        EXPECT_EQ(AudioMixer::Instance().GetSpeed(), c.stored) << c.given;
    }
    AudioMixer::Instance().SetSpeed(1.0);
}

using SourceProperties = MixerTest;

TEST_F(SourceProperties, SettersClampOrReplaceInvalidValues) {
    auto source = Source(nullptr);
    struct Case {
        float given, blend, volume, pan;
    } cases[] = {
        {std::nanf(""), 0, 0, 0}, {-0.5f, 0, 0, -0.5f}, {0.25f, 0.25f, 0.25f, 0.25f},
        {2.5f, 1, 1, 1},          {-3.0f, 0, 0, -1},
    };
    for (const Case& c : cases) {
        source->SetSpatialBlend(c.given);
        source->SetVolume(c.given);
        source->SetPanStereo(c.given);
        EXPECT_EQ(source->GetSpatialBlend(), c.blend) << c.given;
        EXPECT_EQ(source->GetVolume(), c.volume) << c.given;
        EXPECT_EQ(source->GetPanStereo(), c.pan) << c.given;
    }
    EXPECT_TRUE(source->GetPlayOnAwake());
    source->SetPlayOnAwake(false);
    EXPECT_FALSE(source->GetPlayOnAwake());
    source->SetIgnoreListenerPause(true);
    EXPECT_TRUE(source->GetIgnoreListenerPause());
}

TEST_F(SourceProperties, AOneShotPlaysOverTheMainClipAndKeepsTheSourcePlaying) {
    auto main = Clip(10, 1, 48000, [](int32_t, int32_t) { return 0.125f; });
    auto shot = Clip(100, 1, 48000, [](int32_t, int32_t) { return 0.25f; });
    auto source = Source(main);
    source->Play();
    source->PlayOneShot(shot, 3.0f);
    auto block = Render(128);
    EXPECT_FLOAT_EQ(block[2 * 5], 0.875f);
    EXPECT_FLOAT_EQ(block[2 * 50], 0.75f);
    EXPECT_EQ(block[2 * 100], 0.0f);
    EXPECT_FALSE(source->IsPlaying());

    source->PlayOneShot(shot, -1.0f);  // silent, but runs until the clip ends
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(Render(64)[20], 0.0f);
    EXPECT_TRUE(source->IsPlaying());
    Render(64);
    EXPECT_FALSE(source->IsPlaying());
}

TEST(AudioClipCreation, RejectsInvalidArgumentsWithTheirMessagesInOrder) {
    struct Case {
        int32_t length, channels, frequency;
        const char* message;
    } cases[] = {
        {0, 0, 0, "Number of channels in created clip must be greater than 0."},
        {0, 2, 0, "Length of created clip must be larger than 0."},
        {10, 2, 0, "Frequency in created clip must be greater than 0."},
        {10, 2, -1, "Frequency in created clip must be greater than 0."},
    };
    int64_t clips = SoundMemoryCounters::clipCount.load();
    for (const Case& c : cases) {
        try {
            AudioClip::Create("bad", c.length, c.channels, c.frequency, false);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const ArgumentException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(SoundMemoryCounters::clipCount.load(), clips);
}

TEST(AudioClipCreation, FloatSamplesAreStoredAs16BitRoundingHalfAwayFromZero) {
    struct Case {
        float given;
        int16_t stored;
    } cases[] = {{1.0f, 32767},           {-1.0f, -32768},          {0.49999f / 32768, 0}, {0.5f / 32768, 1},
                 {-0.5f / 32768, -1},     {std::nanf(""), -32768}, {2.0f, 32767},         {-0.25f, -8192}};
    for (const Case& c : cases) EXPECT_EQ(AudioClip::SampleToInt16(c.given), c.stored) << c.given;
    EXPECT_EQ(AudioClip::SampleToFloat(-32768), -1.0f);

    // 7 samples in 2 channels: 3 frames, the last sample dropped.
    auto clip = AudioClip::CreateFromFloat("float", {0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f, 0.125f}, 2, 22050);
    EXPECT_EQ(clip->GetLengthFrames(), 3);
    std::vector<float> back(8);
    ASSERT_TRUE(clip->GetData(back, 4));  // starts at 4 mod 3, wraps to the start
    std::vector<float> expected{0.25f, -0.25f, 32767 / 32768.0f, -1.0f, 0.5f, -0.5f, 0.25f, -0.25f};
    EXPECT_EQ(back, expected);
}

TEST(AudioClipCreation, CountsLiveClipsAndTheirSampleBytes) {
    int64_t clips = SoundMemoryCounters::clipCount.load();
    int64_t bytes = SoundMemoryCounters::pcmBytes.load();
    {
        auto floats = AudioClip::Create("floats", 100, 2, 44100, false);
        auto shorts = AudioClip::CreateFromPcm16("shorts", std::vector<int16_t>(300), 3, 8000);
        EXPECT_EQ(SoundMemoryCounters::clipCount.load(), clips + 2);
        EXPECT_EQ(SoundMemoryCounters::pcmBytes.load(), bytes + 800 + 600);
        EXPECT_FLOAT_EQ(floats->GetLength(), 100 / 44100.0f);
        floats->Destroy();
        EXPECT_EQ(floats->GetLength(), 0.0f);
        EXPECT_EQ(floats->GetLoadState(), 0);
        std::vector<float> out(4);
        EXPECT_FALSE(floats->GetData(out, 0));
        EXPECT_EQ(SoundMemoryCounters::pcmBytes.load(), bytes + 600);
        EXPECT_EQ(SoundMemoryCounters::clipCount.load(), clips + 2);
    }
    EXPECT_EQ(SoundMemoryCounters::clipCount.load(), clips);
    EXPECT_EQ(SoundMemoryCounters::pcmBytes.load(), bytes);
}

TEST_F(MixerTest, AStreamedClipIsPulledForwardAndSeeksOnlyOnAJump) {
    std::vector<int32_t> seeks;
    auto next = std::make_shared<int64_t>(0);
    auto clip = AudioClip::Create(
        "stream", 10000, 1, 48000, true,
        [next](std::span<float> out) {
            for (float& v : out) v = static_cast<float>((*next)++ % 1000) / 1000.0f;
        },
        [next, &seeks](int32_t frame) {
            seeks.push_back(frame);
            *next = frame;
        });
    auto source = Source(clip);
    source->Play();
    std::vector<float> all;
    for (int i = 0; i < 20; ++i) {
        auto block = Render(512);  // crosses the 4096-frame refills
        all.insert(all.end(), block.begin(), block.end());
    }
    EXPECT_EQ(seeks, std::vector<int32_t>{0});
    for (size_t i = 0; i < 10000; i += 37) ASSERT_FLOAT_EQ(all[2 * i], (i % 1000) / 1000.0f) << "frame " << i;
    EXPECT_EQ(all[2 * 10000], 0.0f);
    source->SetTimeSamples(3000);
    source->Play();
    EXPECT_FLOAT_EQ(Render(4)[0], 0.0f);  // frame 3000 is 0 of the ramp
    EXPECT_EQ(seeks, (std::vector<int32_t>{0, 3000}));
    source->Stop();
}

TEST(GameObjects, DestroyingAParentDestroysTheTreeAndLeavesItsParent) {
    auto top = GameObject::Create("top");
    auto middle = GameObject::Create("middle", top);
    auto sibling = GameObject::Create("sibling", top);
    auto leaf = GameObject::Create("leaf", middle);
    auto source = GameObject::AddAudioSource(leaf);
    EXPECT_EQ(source->GetName(), "leaf");
    EXPECT_NE(top->GetInstanceId(), 0);
    EXPECT_NE(top->GetInstanceId(), middle->GetInstanceId());

    middle->Destroy();
    EXPECT_FALSE(middle->IsAlive());
    EXPECT_FALSE(leaf->IsAlive());
    EXPECT_FALSE(source->IsAlive());
    EXPECT_EQ(source->GetGameObject(), nullptr);
    EXPECT_TRUE(middle->GetChildren().empty());
    EXPECT_TRUE(leaf->GetComponents().empty());
    ASSERT_EQ(top->GetChildren().size(), 1u);
    EXPECT_EQ(top->GetChildren()[0], sibling);
    middle->Destroy();  // no further effect
    EXPECT_EQ(top->GetChildren().size(), 1u);

    auto orphan = GameObject::Create("orphan", middle);  // a destroyed parent is ignored
    EXPECT_EQ(orphan->GetParent(), nullptr);
    top->Destroy();
}

TEST(GameObjects, AddingAComponentNeedsASharedOwner) {
    struct Loose : GameObject {};
    Loose loose;
    auto source = std::make_shared<AudioSource>();
    EXPECT_THROW(loose.AddComponent(source), std::bad_weak_ptr);
    EXPECT_TRUE(loose.GetComponents().empty());
    EXPECT_EQ(source->GetGameObject(), nullptr);
}

// Halves what passes through it, to show that filters run in the source's mix.
class HalvingFilter : public MonoBehaviour, public IAudioFilter {
public:
    HalvingFilter() { SetEnabled(true); }
    void Process(float* samples, int32_t count, int32_t channels) override {
        EXPECT_EQ(channels, 2);
        for (int32_t i = 0; i < count; ++i) samples[i] *= 0.5f;
    }
};

TEST_F(MixerTest, AFilterAddedToASourcesObjectTakesPartFromTheNextBlock) {
    auto source = Source(Constant(0.5f, 0.5f), true);
    source->Play();
    EXPECT_FLOAT_EQ(Render(8)[0], 0.5f);
    auto filter = std::make_shared<HalvingFilter>();
    source->GetGameObject()->AddComponent(filter);
    EXPECT_FLOAT_EQ(Render(8)[0], 0.25f);
    filter->SetEnabled(false);
    EXPECT_FLOAT_EQ(Render(8)[0], 0.5f);
    filter->SetEnabled(true);
    filter->Destroy();  // leaves the object and its source's filter list
    EXPECT_TRUE(source->GetGameObject()->GetComponents().size() == 1);
    EXPECT_FLOAT_EQ(Render(8)[0], 0.5f);
}

}  // namespace

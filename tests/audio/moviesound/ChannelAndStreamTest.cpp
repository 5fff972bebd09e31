// Script-side channels of the sound manager, timeline stream sound and MP3 sounds.

#include <chrono>
#include <thread>

#include "tests/audio/moviesound/MovieSoundFixture.h"
#include "tests/support/audio/LameEncoder.h"

namespace {

using namespace MovieSoundTest;

class SoundChannels : public MovieSoundTestBase {
protected:
    void LoadSound(const Sound& sound) {
        SwfBuilder builder;
        builder.Tags().Add(TagCode::DefineSound, DefineSoundBody(sound));
        builder.Tags().ShowFrame().End();
        Load(builder);
    }
};

TEST_F(SoundChannels, ChannelCompletesOnceWithItsLengthAndAStopCompletesNothing) {
    LoadSound(ConstantSound(1, kRate / 5, 0.5f));  // 200 ms
    int32_t completions = 0;
    SwfSoundChannel* played = manager_->PlaySoundById(1, 0, 1, 1, 0, nullptr, [&] { ++completions; });
    GcRoot<SwfSoundChannel> keepPlayed(played);
    SwfSoundChannel* stopped = manager_->PlaySoundById(1, 0, 1, 1, 0, nullptr, [&] { completions += 100; });
    GcRoot<SwfSoundChannel> keepStopped(stopped);
    EXPECT_TRUE(played->IsPlaying());
    EXPECT_EQ(played->durationMs, 200.0);
    stopped->Stop();
    stopped->Stop();
    EXPECT_FALSE(stopped->IsPlaying());
    EXPECT_EQ(stopped->GetPositionMs(), 0.0);
    RunFrames(0, 4);
    EXPECT_FALSE(played->IsPlaying());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(played->GetPositionMs(), 200.0);
    played->Finish(true, 5);
    EXPECT_EQ(completions, 1) << "a channel ends once";
}

TEST_F(SoundChannels, RefusedStartsGiveAFinishedChannel) {
    LoadSound(ConstantSound(1, kRate / 5, 0.5f));
    int32_t completions = 0;
    const auto count = [&] { ++completions; };
    std::vector<SwfSoundChannel*> refused = {
        manager_->PlaySoundById(1, 0, 0, 1, 0, nullptr, count),   // no plays
        manager_->PlaySoundById(9, 0, 1, 1, 0, nullptr, count),   // no such sound
        manager_->StartSound(AudioClip::Create("outsider", 10, 1, kRate, false), 0, 1, 1, 0, nullptr, count),
    };
    for (SwfSoundChannel* channel : refused) {
        EXPECT_FALSE(channel->active);
        EXPECT_FALSE(channel->IsPlaying());
        EXPECT_EQ(channel->GetPositionMs(), 0.0);
    }
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(manager_->liveChannels.IsEmpty());
}

TEST_F(SoundChannels, ChannelClampsItsArgumentsAndGainsFollowVolumeAndPan) {
    LoadSound(ConstantSound(1, kRate, 0.5f));
    SwfSoundChannel* channel = manager_->PlaySoundById(1, -2, 0, 1.5f, -3, nullptr, {});
    EXPECT_EQ(channel->volume, 1.0f);
    EXPECT_EQ(channel->pan, -1.0f);
    EXPECT_EQ(channel->startOffsetSeconds, 0.0f);
    EXPECT_EQ(channel->loops, 1);

    channel = manager_->PlaySoundById(1, 0, 1, 1, 0, nullptr, {});
    GcRoot<SwfSoundChannel> keep(channel);
    manager_->SetVolumeFactor(0.5f);
    manager_->SetMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(channel->voice->GetVolume(), 0.25f);
    manager_->SetMasterPan(0.5f);
    channel->SetPan(0.8f);
    EXPECT_FLOAT_EQ(channel->voice->GetPanStereo(), 1.0f);
    EXPECT_NEAR(RunFrame(1).right, 0.125f, 0.01f);
}

TEST_F(SoundChannels, VirtualTimeEndsSoundsByTheFrameClock) {
    LoadSound(ConstantSound(1, kRate, 0.5f));  // 1 s, played twice
    manager_->useVirtualTime = true;
    int32_t completions = 0;
    SwfSoundChannel* channel = manager_->PlaySoundById(1, 0, 2, 1, 0, nullptr, [&] { ++completions; });
    GcRoot<SwfSoundChannel> keep(channel);
    manager_->Update(1.9f);
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_EQ(channel->GetPositionMs(), 900.0);
    manager_->Update(0.06f);  // 1.96 s: within one mixing block of the end
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_EQ(completions, 1);
}

TEST_F(SoundChannels, OffsetAtTheEndCompletesWithoutAVoice) {
    LoadSound(ConstantSound(1, kRate / 2, 0.5f));
    int32_t completions = 0;
    SwfSoundChannel* channel = manager_->PlaySoundById(1, 0.5f, 1, 1, 0, nullptr, [&] { ++completions; });
    EXPECT_FALSE(channel->active);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(manager_->voices.empty());
}

TEST_F(SoundChannels, PcmClipsAreOwnedAndStopSoundDestroysThem) {
    LoadSound(ConstantSound(1, 10, 0.5f));
    EXPECT_EQ(manager_->CreatePcmClip(std::vector<float>(1, 0.5f), 2, kRate), nullptr);
    std::shared_ptr<AudioClip> clip = manager_->CreatePcmClip(std::vector<float>(7, 0.5f), 2, kRate);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetLengthFrames(), 3);
    SwfSoundChannel* channel = manager_->StartSound(clip, 0, 1, 1, 0, nullptr, {});
    EXPECT_TRUE(channel->IsPlaying());
    manager_->StopSound(clip);
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_TRUE(clip->IsDestroyed());
}

// ---- stream sound

class StreamSound : public MovieSoundTestBase {};

TEST_F(StreamSound, FollowsTheTimelineAndItsJumps) {
    // Frame f carries a block of one frame's samples at level 0.05 (f + 1).
    SwfBuilder builder;
    StreamHead head;
    head.format = 3;
    head.rateBits = 3;
    head.is16Bit = true;
    head.sampleCount = kFrameSamples;
    builder.Tags().Add(TagCode::SoundStreamHead, SoundStreamHeadBody(head));
    for (int32_t f = 0; f < 12; ++f) {
        std::vector<uint8_t> block;
        const auto value = static_cast<int16_t>(std::lround(0.05 * (f + 1) * 32767));
        for (int32_t i = 0; i < kFrameSamples; ++i) {
            block.push_back(static_cast<uint8_t>(value & 0xFF));
            block.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        }
        builder.Tags().Add(TagCode::SoundStreamBlock, block).ShowFrame();
    }
    builder.Tags().End();
    Load(builder);
    for (int32_t f = 0; f < 4; ++f) EXPECT_NEAR(RunFrame(f).left, 0.05f * (f + 1), 0.01f) << f;
    // A jump: the voice moves to the frame's samples.
    EXPECT_NEAR(RunFrame(9).left, 0.5f, 0.01f);
    manager_->StopStreamVoice(streamKey_.Get());
    EXPECT_FALSE(manager_->HasStreamVoice(streamKey_.Get()));
    EXPECT_LT(Render().Both(), 0.01f);
}

// ---- MP3 sounds

class Mp3Sound : public MovieSoundTestBase {
protected:
    // DefineSound MP3 data of a tone: seek samples 0, then the frames.
    static Sound Mp3Tone(uint16_t id, int32_t seconds) {
        std::vector<int16_t> pcm;
        for (int32_t i = 0; i < kRate * seconds; ++i)
            pcm.push_back(static_cast<int16_t>(std::lround(0.4 * 32767 * std::sin(2 * M_PI * 440.0 * i / kRate))));
        Sound sound;
        sound.id = id;
        sound.format = 2;
        sound.rateBits = 3;
        sound.is16Bit = true;
        sound.sampleCount = static_cast<uint32_t>(pcm.size());
        sound.data = {0, 0};
        const std::vector<uint8_t> mp3 =
            LameEncoder::Encode(pcm, kRate, 1, {"--cbr", "-b", "64"}, "moviesound" + std::to_string(seconds));
        sound.data.insert(sound.data.end(), mp3.begin(), mp3.end());
        return sound;
    }
};

TEST_F(Mp3Sound, ShortSoundsDecodeAtOnceAndLongOnesPlayWhenTheLoaderDelivers) {
    if (!LameEncoder::Available()) GTEST_SKIP() << "Debian's lame is missing at /usr/bin/lame";
    SwfBuilder builder;
    builder.Tags().Add(TagCode::DefineSound, DefineSoundBody(Mp3Tone(1, 1)));
    builder.Tags().Add(TagCode::DefineSound, DefineSoundBody(Mp3Tone(2, 9)));
    builder.Tags().Add(TagCode::StartSound, StartSoundBody(1, SoundInfo{}));
    builder.Tags().Add(TagCode::StartSound, StartSoundBody(2, SoundInfo{}));
    builder.Tags().ShowFrame().ShowFrame().End();
    Load(builder);
    RunFrame(0);
    ASSERT_TRUE(manager_->decodedClips.ContainsKey(1)) << "a 1 s MP3 decodes on the spot";
    EXPECT_FALSE(manager_->decodedClips.ContainsKey(2)) << "a 9 s MP3 goes to the loader";
    EXPECT_TRUE(manager_->mp3Loader->IsDecoding(2));
    EXPECT_TRUE(manager_->mp3Loader->HasHeldStarts(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (manager_->HasPendingMp3Decodes() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager_->Update(0);
    }
    ASSERT_TRUE(manager_->decodedClips.ContainsKey(2));
    const std::vector<SwfAudioManager::VoiceRef>* voices = manager_->voicesBySoundId.FindValue(2);
    ASSERT_TRUE(voices && voices->size() == 1) << "the held start played";
    EXPECT_GT(RunFrame(1).left, 0.1f);
    // The declared length cuts what the decoder adds past it.
    std::shared_ptr<AudioClip> clip = *manager_->decodedClips.FindValue(2);
    EXPECT_EQ(manager_->GetSoundEndSample(2, clip) + 1 - manager_->mp3Loader->GetLeadInSamples(clip), kRate * 9);
}

}  // namespace

namespace {

using namespace MovieSoundTest;

// ---- output snapshot

class SoundSnapshot : public MovieSoundTestBase {};

TEST_F(SoundSnapshot, RebuildsTheLastSamplesOfEachVoiceFromItsClip) {
    manager_ = GcRoot<SwfAudioManager>(GcNew<SwfAudioManager>());
    // A mono 22050 Hz ramp whose sample i is i / 4096: at sample 1000 the last four output
    // samples read clip positions 998.5, 999, 999.5 and 1000.
    std::vector<float> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 4096.0f;
    std::shared_ptr<AudioClip> clip = manager_->CreatePcmClip(ramp, 1, 22050);
    SwfSoundChannel* channel = manager_->StartSound(clip, 0, 1, 0.5f, 0, nullptr, {});
    GcRoot<SwfSoundChannel> keep(channel);
    channel->voice->SetTimeSamples(1000);
    std::vector<float> left(4, 0.0f);
    std::vector<float> right(4, 0.0f);
    manager_->AddRecentOutput(left, right);
    for (int j = 0; j < 4; ++j) {
        const float expected = 0.5f * (998.5f + 0.5f * j) / 4096.0f;
        EXPECT_NEAR(left[static_cast<size_t>(j)], expected, 1e-4f) << j;
        EXPECT_NEAR(right[static_cast<size_t>(j)], expected, 1e-4f) << j;
    }

    // A voice that does not loop, at sample 10 of a 44100 Hz clip: only the last 11 of 512
    // output samples have anything to add.
    std::shared_ptr<AudioClip> flat = manager_->CreatePcmClip(std::vector<float>(100, 0.25f), 1, kRate);
    SwfSoundChannel* second = manager_->StartSound(flat, 0, 1, 1, 0, nullptr, {});
    GcRoot<SwfSoundChannel> keepSecond(second);
    channel->Stop();
    second->voice->SetTimeSamples(10);
    std::vector<float> wide(512, 0.0f);
    std::vector<float> wideRight(512, 0.0f);
    manager_->AddRecentOutput(wide, wideRight);
    int32_t touched = 0;
    for (float value : wide) touched += value != 0.0f ? 1 : 0;
    EXPECT_EQ(touched, 11);
    EXPECT_NEAR(wide[511], 0.25f, 1e-4f);
}

}  // namespace

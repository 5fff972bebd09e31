// Timeline StartSound records played through the sound manager and heard in the mixer.

#include "tests/audio/moviesound/MovieSoundFixture.h"

namespace {

using namespace MovieSoundTest;

constexpr float kSilent = 0.01f;

class TimelineSound : public MovieSoundTestBase {
protected:
    // The sound is defined on frame 0; `starts` go on the frames given, in order.
    void BuildMovie(const Sound& sound, const std::vector<std::pair<int32_t, SoundInfo>>& starts, int32_t frames) {
        SwfBuilder builder;
        builder.Tags().Add(TagCode::DefineSound, DefineSoundBody(sound));
        for (int32_t f = 0; f < frames; ++f) {
            for (const auto& [frame, info] : starts)
                if (frame == f) builder.Tags().Add(TagCode::StartSound, StartSoundBody(sound.id, info));
            builder.Tags().ShowFrame();
        }
        builder.Tags().End();
        Load(builder);
    }
};

TEST_F(TimelineSound, StartsOnItsFrameAndEndsWithTheSound) {
    // 0.25 s at 0.5: starts on frame 2, still heard on frame 3, gone by frame 5.
    BuildMovie(ConstantSound(1, kRate / 4, 0.5f), {{2, SoundInfo{}}}, 8);
    const std::vector<Level> levels = RunFrames(0, 8);
    EXPECT_LT(levels[0].Both(), kSilent);
    EXPECT_LT(levels[1].Both(), kSilent);
    EXPECT_NEAR(levels[2].left, 0.5f, 0.02f);
    EXPECT_NEAR(levels[2].right, 0.5f, 0.02f);
    EXPECT_NEAR(levels[3].left, 0.5f, 0.02f);
    EXPECT_LT(levels[5].Both(), kSilent);
    EXPECT_EQ(manager_->CountPlayingVoices(), 0);
    EXPECT_TRUE(manager_->voiceStates.IsEmpty());
}

TEST_F(TimelineSound, LoopCountRepeatsTheSoundAndZeroPlaysNothing) {
    struct Case {
        std::optional<uint16_t> loops;
        int32_t heardFrames;  // frames of 0.1 s with sound, the sound lasting 0.1 s
    };
    for (const Case& c : {Case{std::nullopt, 1}, Case{3, 3}, Case{0, 0}}) {
        Restart();
        SoundInfo info;
        info.loopCount = c.loops;
        BuildMovie(ConstantSound(1, kFrameSamples, 0.5f), {{0, info}}, 6);
        const std::vector<Level> levels = RunFrames(0, 6);
        int32_t heard = 0;
        for (const Level& level : levels) heard += level.Both() > 0.25f ? 1 : 0;
        EXPECT_EQ(heard, c.heardFrames) << (c.loops ? *c.loops : -1);
        EXPECT_LT(levels.back().Both(), kSilent);
    }
}

TEST_F(TimelineSound, SyncStopEndsEveryVoiceOfTheSound) {
    SoundInfo stop;
    stop.syncStop = true;
    stop.syncNoMultiple = true;  // a stop record starts nothing even with this
    BuildMovie(ConstantSound(1, kRate * 2, 0.25f), {{0, SoundInfo{}}, {1, SoundInfo{}}, {3, stop}}, 6);
    const std::vector<Level> levels = RunFrames(0, 6);
    EXPECT_NEAR(levels[2].left, 0.5f, 0.02f) << "two voices of the sound";
    EXPECT_LT(levels[3].Both(), kSilent);
    EXPECT_LT(levels[5].Both(), kSilent);
    EXPECT_FALSE(manager_->voicesBySoundId.ContainsKey(1));
}

TEST_F(TimelineSound, NoMultipleSkipsAStartWhileTheSoundPlays) {
    SoundInfo once;
    once.syncNoMultiple = true;
    BuildMovie(ConstantSound(1, kRate, 0.25f), {{0, once}, {1, once}, {2, SoundInfo{}}}, 4);
    RunFrame(0);
    const Level afterSecond = RunFrame(1);
    EXPECT_NEAR(afterSecond.left, 0.25f, 0.02f) << "the second start was skipped";
    EXPECT_EQ(manager_->CountPlayingVoices(), 1);
    const Level afterThird = RunFrame(2);
    EXPECT_NEAR(afterThird.left, 0.5f, 0.02f) << "a start without the flag adds a voice";
}

TEST_F(TimelineSound, InAndOutPointsCutTheSound) {
    // In at 0.1 s, out at 0.2 s of a 1 s sound: one frame's worth.
    SoundInfo info;
    info.inPoint = kRate / 10;
    info.outPoint = kRate / 5;
    BuildMovie(ConstantSound(1, kRate, 0.5f), {{0, info}}, 4);
    const std::vector<Level> levels = RunFrames(0, 4);
    EXPECT_NEAR(levels[0].left, 0.5f, 0.02f);
    EXPECT_LT(levels[2].Both(), kSilent);

    Restart();
    SoundInfo backwards;
    backwards.inPoint = kRate / 5;
    backwards.outPoint = kRate / 10;
    BuildMovie(ConstantSound(1, kRate, 0.5f), {{0, backwards}}, 2);
    EXPECT_LT(RunFrame(0).Both(), kSilent) << "an out point before the in point plays nothing";
}

TEST_F(TimelineSound, EnvelopeShapesEachSide) {
    // Left only, then a ramp of both sides from silence to full over one second.
    SoundInfo leftOnly;
    leftOnly.envelope = std::vector<EnvelopePoint>{{0, 32768, 0}, {kRate * 10, 32768, 0}};
    BuildMovie(ConstantSound(1, kRate, 0.5f), {{0, leftOnly}}, 2);
    const Level left = RunFrame(0);
    EXPECT_NEAR(left.left, 0.5f, 0.02f);
    EXPECT_LT(left.right, kSilent);

    Restart();
    SoundInfo ramp;
    ramp.envelope = std::vector<EnvelopePoint>{{0, 0, 0}, {kRate, 32768, 32768}};
    BuildMovie(ConstantSound(1, kRate, 0.5f), {{0, ramp}}, 10);
    const std::vector<Level> levels = RunFrames(0, 10);
    // Frame f's second half covers 0.1 f + 0.05 .. 0.1 f + 0.1 s: mean gain 0.1 f + 0.075.
    for (int32_t f : {0, 4, 8}) EXPECT_NEAR(levels[static_cast<size_t>(f)].left, 0.5f * (0.1f * f + 0.075f), 0.02f) << f;

    Restart();
    SoundInfo half;
    half.envelope = std::vector<EnvelopePoint>{{12345, 16384, 16384}};
    BuildMovie(ConstantSound(1, kRate, 0.5f), {{0, half}}, 2);
    EXPECT_NEAR(RunFrame(0).left, 0.25f, 0.02f) << "one equal-level point is a plain volume";
}

TEST_F(TimelineSound, TheThirtyThirdSoundRecyclesTheVoiceNearestItsEnd) {
    SwfBuilder builder;
    // Sound 1 lasts 0.5 s, sounds 2.. last 2 s; all start on frame 0, sound 1 first.
    builder.Tags().Add(TagCode::DefineSound, DefineSoundBody(ConstantSound(1, kRate / 2, 0.01f)));
    builder.Tags().Add(TagCode::DefineSound, DefineSoundBody(ConstantSound(2, kRate * 2, 0.01f)));
    builder.Tags().Add(TagCode::StartSound, StartSoundBody(1, SoundInfo{}));
    for (int i = 0; i < 32; ++i) builder.Tags().Add(TagCode::StartSound, StartSoundBody(2, SoundInfo{}));
    builder.Tags().ShowFrame().End();
    Load(builder);
    RunFrame(0);
    EXPECT_EQ(manager_->voices.size(), 32u);
    EXPECT_EQ(manager_->CountPlayingVoices(), 32);
    EXPECT_FALSE(manager_->voicesBySoundId.ContainsKey(1)) << "sound 1 was nearest its end";
    EXPECT_EQ(manager_->voicesBySoundId.FindValue(2)->size(), 32u);
    EXPECT_EQ(Warnings("All 32 audio voices were in use; the playback nearest completion was recycled for the new sound."), 1);
}

TEST_F(TimelineSound, SoundsThatDoNotDecodeAreReportedOnce) {
    Sound speex = ConstantSound(7, 100, 0.5f);
    speex.format = 11;
    BuildMovie(speex, {{0, SoundInfo{}}, {1, SoundInfo{}}}, 2);
    RunFrames(0, 2);
    EXPECT_EQ(manager_->CountPlayingVoices(), 0);
    EXPECT_EQ(Warnings("Sound 7 was not played because the Speex data holds no decodable frame."), 1);
    EXPECT_TRUE(manager_->failedSoundIds.Contains(7));
}

TEST_F(TimelineSound, SoundSwitchAndVolumesScaleWhatPlays) {
    BuildMovie(ConstantSound(1, kRate, 0.5f), {{0, SoundInfo{}}, {2, SoundInfo{}}}, 4);
    RunFrame(0);
    manager_->SetMasterVolume(0.5f);
    EXPECT_NEAR(RunFrame(1).left, 0.25f, 0.02f);
    manager_->SetMasterPan(1.0f);
    const Level panned = RunFrame(1);
    EXPECT_LT(panned.left, kSilent);
    EXPECT_NEAR(panned.right, 0.25f, 0.02f);
    manager_->SetSoundEnabled(false);
    EXPECT_LT(RunFrame(2).Both(), kSilent) << "off stops everything and starts nothing";
}

}  // namespace

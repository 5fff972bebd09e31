// The "[audio] " trace lines of the sound manager. The switch is process-wide and stays on
// once set, so these tests only add lines to whatever runs after them.

#include "tests/audio/moviesound/MovieSoundFixture.h"

namespace {

using namespace MovieSoundTest;

class AudioTraceLines : public MovieSoundTestBase {
protected:
    // Starts sound 1 (0.1 s) from a timeline record with `info`, plays two frames and
    // returns what the trace wrote.
    std::string TraceOfStart(const SoundInfo& info) {
        SwfBuilder builder;
        builder.Tags().Add(TagCode::DefineSound, DefineSoundBody(ConstantSound(1, kFrameSamples, 0.25f)));
        builder.Tags().Add(TagCode::StartSound, StartSoundBody(1, info));
        builder.Tags().ShowFrame().ShowFrame().ShowFrame().End();
        Load(builder);
        SwfAudioManager::EnableAudioTrace();
        testing::internal::CaptureStderr();
        RunFrames(0, 3);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(AudioTraceLines, AWholeClipPlayedOnceHasNoStateToTrace) {
    const std::string trace = TraceOfStart(SoundInfo{});
    EXPECT_NE(trace.find("[audio] played sound 1 from 0: playing=True vol=1 mute=False"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("[audio] start sound "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("[audio] release voice "), std::string::npos) << trace;
}

TEST_F(AudioTraceLines, ALoopedStartTracesItsStateAndRelease) {
    SoundInfo twice;
    twice.loopCount = 2;
    const std::string trace = TraceOfStart(twice);
    EXPECT_NE(trace.find("[audio] start sound 1 samples 0..4409 @44100 plays 2 virtual 0.0000 now 0.0000 segment 0.1000"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("[audio] release voice SwfSound1 natural=True deferred=False at "), std::string::npos) << trace;
    EXPECT_NE(trace.find(" of 0..4409"), std::string::npos) << trace;
}

}  // namespace

// The Sound class over a movie's sound service: attached library sounds, their channels,
// the global, per-clip and nested transforms as the service's voices receive them, and
// the argument conversions of start, setVolume, setPan and setTransform.

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/mixer/AudioMixer.h"
#include "tests/avm1/keysound/KeySoundMachine.h"
#include "tests/avm1/keysound/SoundScript.h"

namespace Avm1KeySoundTest {

class Avm1SoundClass : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }

    void Restart(MachineOptions options = {}) {
        machine.reset();
        if (options.movieBytes.empty()) options.movieBytes = SoundLibraryMovie(options.swfVersion);
        AudioMixer::Instance().SetOutputRate(44100);
        machine = std::make_unique<KeySoundMachine>(options);
    }

    SwfAudioManager& Audio() { return *machine->audio; }

    // The channels of the service that still play, oldest first.
    std::vector<SwfSoundChannel*> Playing() {
        std::vector<SwfSoundChannel*> list;
        for (SwfSoundChannel* channel : Audio().liveChannels)
            if (channel && channel->IsPlaying()) list.push_back(channel);
        return list;
    }

    MovieClip* PlaceClip(DisplayObjectContainer* parent, const std::u16string& name) {
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        clip->SetName(name);
        parent->PlaceChildAtDepth(clip, static_cast<int32_t>(parent->Children().size()) + 1);
        return clip;
    }

    std::unique_ptr<KeySoundMachine> machine;
};

TEST_F(Avm1SoundClass, TheGlobalTransformIsTheMasterVolumeAndPan) {
    EXPECT_EQ(machine->Run(NewSound("s") + Do("s", "setVolume", {"50"}) + Do("s", "setPan", {"-100"}) +
                           TraceOf("s", "getVolume") + TraceOf("s", "getPan")),
              (Lines{"50", "-100"}));
    EXPECT_FLOAT_EQ(Audio().masterVolume, 0.5f);
    EXPECT_FLOAT_EQ(Audio().masterPan, -1.0f);

    // Another untargeted object shares the transform; null counts as no target.
    EXPECT_EQ(machine->Run(NewSound("t", {"null"}) + TraceOf("t", "getVolume") + Do("t", "setVolume", {"-50"})),
              Lines{"50"});
    EXPECT_FLOAT_EQ(Audio().masterVolume, 0.5f);
    EXPECT_EQ(machine->Run(Do("t", "setVolume", {"150"}) + TraceOf("s", "getVolume")), Lines{"150"});
    EXPECT_FLOAT_EQ(Audio().masterVolume, 1.0f);
}

TEST_F(Avm1SoundClass, VolumePanAndTransformArgumentsConvert) {
    struct Row {
        int32_t playerVersion;
        std::string calls;
        Lines expected;  // volume, pan, ll, lr, rr, rl
    };
    const std::string big = "4294967396";  // 2^32 + 100
    const std::vector<Row> rows = {
        {32, Do("s", "setVolume", {"NaN"}), {"-2147483648", "0", "100", "0", "100", "0"}},
        {9, Do("s", "setVolume", {"NaN"}), {"0", "0", "100", "0", "100", "0"}},
        {32, Do("s", "setVolume", {"\"70\""}) + Do("s", "setPan", {"30"}), {"70", "30", "70", "0", "100", "0"}},
        {32, Do("s", "setPan", {"150"}), {"100", "50", "-50", "0", "100", "0"}},
        {32, Do("s", "setPan", {"-40"}), {"100", "-40", "100", "0", "60", "0"}},
        {32,
         "Push \"o\", \"ll\", 100, \"rr\", 40, \"lr\", " + big + "d, \"rl\", 2147483648d, 4\nInitObject\nSetVariable\n" +
             Do("s", "setTransform", {"$o"}),
         {"100", "-60", "100", "100", "40", "-2147483648"}},
        // Members inherited from a prototype are not read.
        {32,
         "Push \"p\", \"ll\", 20, 1\nInitObject\nSetVariable\nPush \"o\", 0\nInitObject\nSetVariable\n"
         "Push \"o\"\nGetVariable\nPush \"__proto__\", \"p\"\nGetVariable\nSetMember\n" +
             Do("s", "setTransform", {"$o"}),
         {"100", "0", "100", "0", "100", "0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.calls);
        Restart({.playerVersion = row.playerVersion});
        const std::string read = TraceOf("s", "getVolume") + TraceOf("s", "getPan") + "Push \"x\"\n" +
                                 Call("s", "getTransform") + "SetVariable\n" + TraceMember("x", "ll") +
                                 TraceMember("x", "lr") + TraceMember("x", "rr") + TraceMember("x", "rl");
        EXPECT_EQ(machine->Run(NewSound("s") + row.calls + read), row.expected);
    }
}

TEST_F(Avm1SoundClass, NestedClipTransformsMultiplyVolumeAndAddPan) {
    MovieClip* mc = PlaceClip(machine->root, u"mc");
    MovieClip* child = PlaceClip(mc, u"child");
    machine->Run(NewSound("outer", {"\"mc\""}) + NewSound("inner", {"\"mc.child\""}) + Do("outer", "setVolume", {"50"}) +
                 Do("inner", "setVolume", {"50"}) + Do("inner", "attachSound", {"\"beep\""}) + Do("inner", "start") +
                 NewSound("plain") + Do("plain", "attachSound", {"\"beep\""}) + Do("plain", "start"));
    std::vector<SwfSoundChannel*> playing = Playing();
    ASSERT_EQ(playing.size(), 2u);
    const auto targeted = std::find_if(playing.begin(), playing.end(), [&](SwfSoundChannel* c) { return c->target == child; });
    const auto untargeted = std::find_if(playing.begin(), playing.end(), [](SwfSoundChannel* c) { return !c->target; });
    ASSERT_NE(targeted, playing.end());
    ASSERT_NE(untargeted, playing.end());
    const float effect = SwfAudioManager::EffectGain();
    EXPECT_NEAR((*targeted)->voice->GetVolume(), 0.25f * effect, 1e-5);
    EXPECT_NEAR((*untargeted)->voice->GetVolume(), effect, 1e-5) << "the clip transforms stay with their clips";

    // A later change reaches the playing voice; pans add up and the sum is clamped.
    machine->Run(Do("outer", "setPan", {"-100"}) + Do("inner", "setPan", {"-60"}));
    EXPECT_FLOAT_EQ((*targeted)->voice->GetPanStereo(), -1.0f);
    machine->Run(Do("outer", "setPan", {"30"}));
    EXPECT_NEAR((*targeted)->voice->GetPanStereo(), -0.3f, 1e-5);
    EXPECT_NEAR((*untargeted)->voice->GetPanStereo(), 0.0f, 1e-5);

    // A target that names nothing makes the object inert.
    EXPECT_EQ(machine->Run(NewSound("gone", {"\"nosuch\""}) + TraceOf("gone", "getVolume") +
                           Do("gone", "attachSound", {"\"beep\""}) + Do("gone", "start") + TraceOf("gone", "getPosition") +
                           Do("gone", "stop")),
              (Lines{"undefined", "undefined"}));
    EXPECT_EQ(Playing().size(), 2u);
}

TEST_F(Avm1SoundClass, StartLayersChannelsAndStopEndsThem) {
    machine->Run(NewSound("s") + Do("s", "attachSound", {"\"beep\""}) + Do("s", "start") + Do("s", "start"));
    EXPECT_EQ(Playing().size(), 2u) << "a second start plays over the first";
    machine->Run(NewSound("other") + Do("other", "stop", {"\"BEEP\""}));
    EXPECT_TRUE(Playing().empty()) << "stop with a name stops that sound whoever started it";

    struct Row {
        std::vector<std::string> arguments;
        float offset;
        int32_t loops;
    };
    const std::vector<Row> rows = {
        {{"-5", "0"}, 0.0f, 1},
        {{"0", "100000"}, 0.0f, 65535},
        {{"\"0.5\"", "\"3\""}, 0.5f, 3},
        {{"0.25"}, 0.25f, 1},
        {{"NaN", "2.9"}, 0.0f, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[0]);
        machine->Run(Do("s", "start", row.arguments));
        const std::vector<SwfSoundChannel*> playing = Playing();
        ASSERT_EQ(playing.size(), 1u);
        EXPECT_FLOAT_EQ(playing[0]->startOffsetSeconds, row.offset);
        EXPECT_EQ(playing[0]->loops, row.loops);
        // Sound.prototype.stop on a plain object stops everything, as untargeted.
        machine->Run("Push 0, \"Sound\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"stop\"\nGetMember\n"
                     "Push \"call\"\nCallMethod\nPop\n");
        EXPECT_TRUE(Playing().empty());
    }
}

TEST_F(Avm1SoundClass, AttachSoundKeepsTheLastFoundSoundAndReportsMisses) {
    EXPECT_EQ(machine->Run(NewSound("s") + TraceOf("s", "getPosition") + TraceOf("s", "getDuration") +
                           Do("s", "attachSound", {"\"beep\""}) + TraceOf("s", "getPosition") +
                           TraceOf("s", "getDuration") + TraceMember("s", "duration") + TraceMember("s", "position") +
                           TraceOf("s", "getBytesLoaded")),
              (Lines{"undefined", "undefined", "0", "1000", "1000", "0", "undefined"}));
    machine->Run(Do("s", "attachSound", {"\"nothing\""}) + Do("s", "start"));
    EXPECT_TRUE(machine->Reported("attachSound('nothing') found no exported sound with that name."));
    ASSERT_EQ(Playing().size(), 1u);
    EXPECT_EQ(Playing()[0]->soundId, 1) << "the earlier attached sound plays";
    // The position and duration members are read-only and hidden.
    EXPECT_EQ(machine->Run("Push \"s\"\nGetVariable\nPush \"duration\", 5\nSetMember\n" + TraceMember("s", "duration") +
                           "Push \"s\"\nGetVariable\nPush \"duration\"\nDelete\nTrace\n"),
              (Lines{"1000", "false"}));
}

TEST_F(Avm1SoundClass, Swf5MoviesSeeNoLaterMembers) {
    Restart({.swfVersion = 5});
    std::string text = NewSound("s");
    for (const char* name : {"getDuration", "getPosition", "loadSound", "getBytesTotal", "setVolume", "areSoundsInaccessible"})
        text += "Push \"s\"\nGetVariable\nPush \"" + std::string(name) + "\"\nGetMember\nTypeOf\nTrace\n";
    EXPECT_EQ(machine->Run(text), (Lines{"undefined", "undefined", "undefined", "undefined", "function", "function"}));
}

TEST_F(Avm1SoundClass, EveryNaturalEndCallsOnSoundCompleteOnce) {
    const std::string handler = "Push \"s\"\nGetVariable\nPush \"onSoundComplete\"\n"
                                "DefineFunction \"\" () done\nPush \"complete\"\nTrace\ndone:\nSetMember\n";
    machine->Run(NewSound("s") + handler + Do("s", "attachSound", {"\"tick\""}) + Do("s", "start") + Do("s", "start") +
                 NewSound("quiet") + Do("quiet", "attachSound", {"\"beep\""}) + Do("quiet", "start") +
                 "Push \"quiet\"\nGetVariable\nPush \"onSoundComplete\", \"s\"\nGetVariable\nPush \"onSoundComplete\"\n"
                 "GetMember\nSetMember\n" + Do("quiet", "stop", {"\"beep\""}));
    std::vector<float> block(2 * 4410);
    Lines heard;
    for (int frame = 0; frame < 10 && heard.size() < 2; ++frame) {
        machine->traces.clear();
        AudioMixer::Instance().Render(44100, block.data(), 4410);
        Audio().Update(0.1f);
        EXPECT_TRUE(machine->traces.empty()) << "nothing runs inside the service's update";
        for (const std::string& line : machine->Drain()) heard.push_back(line);
    }
    EXPECT_EQ(heard, (Lines{"complete", "complete"}));
}

}  // namespace Avm1KeySoundTest

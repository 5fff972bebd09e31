// loadSound of local MP3 files: ID3 tags as the id3 object and onID3, onLoad, the byte
// counts, the frame-count duration, starts waiting for the decode, the streaming
// autostart, failures, and the silence after shutdown.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

#include "audio/mixer/AudioMixer.h"
#include "tests/avm1/keysound/KeySoundMachine.h"
#include "tests/avm1/keysound/SoundScript.h"
#include "tests/support/audio/LameEncoder.h"

namespace Avm1KeySoundTest {

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void AppendBigEndian(Bytes& out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A version 3 frame: id, 32-bit size, flags, then Latin-1 text (encoding byte 0).
Bytes Frame3(std::string_view id, std::string_view text, std::optional<uint32_t> declaredSize = {}) {
    Bytes frame;
    Append(frame, id);
    AppendBigEndian(frame, declaredSize.value_or(static_cast<uint32_t>(text.size() + 1)), 4);
    frame.insert(frame.end(), {0, 0, 0});
    Append(frame, text);
    return frame;
}

// COMM: encoding, language, empty description, text.
Bytes Comment3(std::string_view text) {
    Bytes frame;
    Append(frame, "COMM");
    AppendBigEndian(frame, static_cast<uint32_t>(text.size() + 5), 4);
    frame.insert(frame.end(), {0, 0, 0});
    Append(frame, "eng");
    frame.push_back(0);
    Append(frame, text);
    return frame;
}

// A version 2 frame: 3-byte id and size.
Bytes Frame2(std::string_view id, std::string_view text) {
    Bytes frame;
    Append(frame, id);
    AppendBigEndian(frame, static_cast<uint32_t>(text.size() + 1), 3);
    frame.push_back(0);
    Append(frame, text);
    return frame;
}

// The ID3v2 header (syncsafe size of the frames unless declared) and the frames.
Bytes Tag(uint8_t version, const std::vector<Bytes>& frames, std::optional<uint32_t> declaredSize = {}) {
    Bytes body;
    for (const Bytes& frame : frames) body.insert(body.end(), frame.begin(), frame.end());
    const uint32_t size = declaredSize.value_or(static_cast<uint32_t>(body.size()));
    Bytes tag;
    Append(tag, "ID3");
    tag.insert(tag.end(), {version, 0, 0});
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// `count` MPEG-1 Layer III frames at 128 kbit/s, 44100 Hz, without padding (417 bytes).
Bytes SilentFrames(int count) {
    Bytes frames;
    for (int i = 0; i < count; ++i) {
        const size_t at = frames.size();
        frames.resize(at + 417, 0);
        frames[at] = 0xFF;
        frames[at + 1] = 0xFB;
        frames[at + 2] = 0x90;
    }
    return frames;
}

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// An ID3v1 tag of 128 bytes with a track number (version 1.1).
Bytes Version1(std::string_view title, std::string_view artist, uint8_t track) {
    Bytes tag(128, 0);
    const auto put = [&](size_t at, std::string_view text) { std::copy(text.begin(), text.end(), tag.begin() + at); };
    put(0, "TAG");
    put(3, title);
    put(33, artist);
    put(93, "2001");
    put(97, "note");
    tag[126] = track;
    return tag;
}

// A sine tone encoded by lame; empty when lame is missing.
const Bytes& Tone() {
    static const Bytes bytes = [] {
        if (!LameEncoder::Available()) return Bytes{};
        std::vector<int16_t> pcm(44100 / 5);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(i) / 44100));
        return LameEncoder::Encode(pcm, 44100, 1, {"-b", "64"}, "keysound-tone");
    }();
    return bytes;
}

// Handlers of the Sound object in `s` that trace their calls.
const std::string Handlers =
    "Push \"s\"\nGetVariable\nPush \"onID3\"\nDefineFunction \"\" (\"v\") id3End\n"
    "Push \"id3 \", \"s\"\nGetVariable\nPush \"id3\"\nGetMember\nPush \"songname\"\nGetMember\nAdd2\nTrace\nid3End:\nSetMember\n"
    "Push \"s\"\nGetVariable\nPush \"onLoad\"\nDefineFunction \"\" (\"ok\") loadEnd\n"
    "Push \"load \", \"ok\"\nGetVariable\nAdd2\nTrace\nloadEnd:\nSetMember\n";

}  // namespace

class Avm1SoundLoading : public ::testing::Test {
protected:
    void SetUp() override {
        AudioMixer::Instance().SetOutputRate(44100);
        machine = std::make_unique<KeySoundMachine>(MachineOptions{.movieBytes = SoundLibraryMovie()});
        machine->context->readLocalFile = [this](const std::u16string& address, MovieClip*) -> Avm1Context::Bytes {
            const auto found = files.find(Utf16ToUtf8(address));
            return found == files.end() ? nullptr : std::make_shared<const Bytes>(found->second);
        };
    }

    // Runs the service's updates and the context's drains until `done` or about 5 s.
    template <class Done>
    bool PumpUntil(Done done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            machine->audio->Update(0.01f);
            for (const std::string& line : machine->Drain()) heard.push_back(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    size_t PlayingCount() {
        size_t count = 0;
        for (SwfSoundChannel* channel : machine->audio->liveChannels)
            if (channel && channel->IsPlaying()) ++count;
        return count;
    }

    std::unique_ptr<KeySoundMachine> machine;
    std::map<std::string, Bytes> files;
    Lines heard;
};

TEST_F(Avm1SoundLoading, ALocalFileReportsItsTagsAndLoadBeforeLoadSoundReturns) {
    files["song.mp3"] = Joined(Tag(3, {Frame3("TIT2", "Song"), Comment3("first"), Frame3("TPE1", "Artist"),
                                       Comment3("second")}),
                               SilentFrames(100));
    const std::string text = NewSound("s") + Handlers + Do("s", "loadSound", {"\"song.mp3\"", "false"}) +
                             "Push \"after\"\nTrace\n" + TraceOf("s", "getBytesLoaded") + TraceOf("s", "getBytesTotal") +
                             TraceMember("s", "duration") + "Push \"s\"\nGetVariable\nPush \"id3\"\nGetMember\n"
                             "StoreRegister 1\nPop\n" + "Push r1, \"TIT2\"\nGetMember\nTrace\n"
                             "Push r1, \"artist\"\nGetMember\nTrace\nPush r1, \"comment\"\nGetMember\nTrace\n"
                             "Push r1, \"COMM\"\nGetMember\nTrace\n";
    const std::string size = std::to_string(files["song.mp3"].size());
    // 100 frames of 1152 samples at 44100 Hz: 2612.24 ms.
    EXPECT_EQ(machine->Run(text), (Lines{"id3 Song", "load true", "after", size, size, "2612", "Song", "Artist", "second",
                                         "first,second"}));
}

TEST_F(Avm1SoundLoading, Id3TagsOfEveryShapeBecomeMembersOrNothing) {
    struct Row {
        const char* name;
        Bytes tag;
        Lines expected;  // onID3's songname, then songname, artist, track
    };
    const Bytes frames = SilentFrames(4);
    const std::vector<Row> rows = {
        {"no tag", {}, {"undefined", "undefined", "undefined"}},
        {"version 2 ids", Tag(2, {Frame2("TT2", "Two"), Frame2("TRK", "7")}), {"id3 Two", "Two", "undefined", "7"}},
        {"version 4", Tag(4, {Frame3("TIT2", "Four"), Frame3("TPE1", "Band")}), {"id3 Four", "Four", "Band", "undefined"}},
        // A frame that claims more than the tag holds ends the walk; earlier frames stay.
        {"oversized frame",
         Tag(3, {Frame3("TIT2", "Kept"), Frame3("TPE1", "Lost", 0x7FFFFFF0), Frame3("TRCK", "9")}),
         {"id3 Kept", "Kept", "undefined", "undefined"}},
        // A header that declares more than the data is cut at the end of the data.
        {"truncated tag", Tag(3, {Frame3("TIT2", "Short")}, 100000), {"id3 Short", "Short", "undefined", "undefined"}},
        {"empty frame", Tag(3, {Frame3("TIT2", "", 0), Frame3("TPE1", "After")}), {"undefined", "undefined", "undefined"}},
        {"version 1", Version1("Old", "Singer", 12), {"id3 Old", "Old", "Singer", "12"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool version1 = std::string(row.name) == "version 1";
        files["tag.mp3"] = version1 ? Joined(frames, row.tag) : Joined(row.tag, frames);
        const std::string text = NewSound("s") + Handlers + Do("s", "loadSound", {"\"tag.mp3\""}) +
                                 "Push \"s\"\nGetVariable\nPush \"id3\"\nGetMember\nStoreRegister 1\nPop\n"
                                 "Push r1, \"songname\"\nGetMember\nTrace\nPush r1, \"artist\"\nGetMember\nTrace\n"
                                 "Push r1, \"track\"\nGetMember\nTrace\n";
        Lines expected = row.expected;
        expected.insert(expected.begin() + (expected.size() == 4 ? 1 : 0), "load true");
        EXPECT_EQ(machine->Run(text), expected);
    }
}

TEST_F(Avm1SoundLoading, ASecondLoadKeepsTheFirstId3Member) {
    files["a.mp3"] = Joined(Tag(3, {Frame3("TIT2", "A")}), SilentFrames(2));
    files["b.mp3"] = Joined(Tag(3, {Frame3("TIT2", "B")}), SilentFrames(2));
    EXPECT_EQ(machine->Run(NewSound("s") + Handlers + Do("s", "loadSound", {"\"a.mp3\""}) +
                           Do("s", "loadSound", {"\"b.mp3\""}) +
                           "Push \"s\"\nGetVariable\nPush \"id3\", 1\nSetMember\n" + TraceMember("s", "id3") +
                           "Push \"s\"\nGetVariable\nPush \"id3\"\nGetMember\nPush \"songname\"\nGetMember\nTrace\n"),
              (Lines{"id3 A", "load true", "id3 A", "load true", "[type Object]", "A"}));
}

TEST_F(Avm1SoundLoading, AMissingFileFailsAtTheNextDrain) {
    EXPECT_EQ(machine->Run(NewSound("s") + Handlers + Do("s", "loadSound", {"\"nofile.mp3\""}) +
                           TraceOf("s", "getBytesLoaded") + TraceMember("s", "duration") + TraceOf("s", "getPosition") +
                           Do("s", "start")),
              (Lines{"0", "0", "0"}));
    EXPECT_TRUE(machine->Reported("Sound.start() has no decoded external sound attached."));
    EXPECT_EQ(machine->Drain(), Lines{"load false"});
    EXPECT_TRUE(machine->Reported("Sound.loadSound('nofile.mp3') failed: the data request failed."));
    // A newer load silences the callbacks of the older one: only one failure each.
    machine->Run(Do("s", "loadSound", {"\"nofile.mp3\""}) + Do("s", "loadSound", {"\"nofile.mp3\""}));
    EXPECT_EQ(machine->traces, Lines{"load false"}) << "the abandoned load reports inside the second call";
    EXPECT_EQ(machine->Drain(), Lines{"load false"});
}

TEST_F(Avm1SoundLoading, StartsWaitForTheDecodeAndStreamingStartsByItself) {
    if (Tone().empty()) GTEST_SKIP() << "lame is not installed";
    files["tone.mp3"] = Tone();
    machine->Run(NewSound("s") + Do("s", "loadSound", {"\"tone.mp3\""}) + Do("s", "start", {"0", "2"}));
    EXPECT_EQ(PlayingCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return PlayingCount() == 1; }));
    // The own transform of a loaded sound acts on its channel only.
    machine->Run(Do("s", "setVolume", {"40"}));
    SwfSoundChannel* channel = nullptr;
    for (SwfSoundChannel* live : machine->audio->liveChannels)
        if (live && live->IsPlaying()) channel = live;
    ASSERT_NE(channel, nullptr);
    EXPECT_FLOAT_EQ(channel->volume, 0.4f);
    EXPECT_EQ(channel->loops, 2);
    EXPECT_FLOAT_EQ(machine->audio->masterVolume, 1.0f);
    machine->Run(Do("s", "stop"));
    EXPECT_EQ(PlayingCount(), 0u);

    // Streaming: plays once by itself when decoded; a stop before that prevents it.
    machine->Run(NewSound("t") + Do("t", "loadSound", {"\"tone.mp3\"", "true"}));
    ASSERT_TRUE(PumpUntil([&] { return PlayingCount() == 1; }));
    machine->Run(Do("t", "stop") + NewSound("u") + Do("u", "loadSound", {"\"tone.mp3\"", "true"}) + Do("u", "stop"));
    PumpUntil([] { return false; });
    EXPECT_EQ(PlayingCount(), 0u);
}

TEST_F(Avm1SoundLoading, NothingReachesScriptsAfterShutdown) {
    files["tone.mp3"] = Joined(Tag(3, {Frame3("TIT2", "T")}), Tone().empty() ? SilentFrames(8) : Tone());
    machine->Run(NewSound("s") + Handlers + Do("s", "loadSound", {"\"tone.mp3\"", "true"}) + NewSound("f") +
                 "Push \"f\"\nGetVariable\nPush \"onLoad\", \"s\"\nGetVariable\nPush \"onLoad\"\nGetMember\nSetMember\n" +
                 Do("f", "loadSound", {"\"nofile.mp3\""}));
    machine->context->Shutdown();
    for (int i = 0; i < 50; ++i) {
        machine->audio->Update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(machine->Drain().empty());
    EXPECT_EQ(PlayingCount(), 0u);
}

}  // namespace Avm1KeySoundTest

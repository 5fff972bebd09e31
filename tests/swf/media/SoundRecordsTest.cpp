// Sound records: DefineSound in every format with its rate rule and data held as a window
// into the movie or as a copy; stream headers with and without LatencySeek; SOUNDINFO
// flags, points, loops and envelopes; StartSound and StartSound2 in the frame.

#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

using namespace MediaTest;
namespace Code = TestSwf::TagCode;

// ---- DefineSound ----

TEST(SoundRecords, DefineSoundReadsEveryFormatWithItsRateRule) {
    struct Case {
        uint8_t format;
        uint8_t rateBits;
        bool is16Bit;
        bool isStereo;
        int32_t storedFormat;
        int32_t sampleRate;
    };
    const std::vector<Case> cases = {
        {0, 0, false, false, 0, 5512},   {0, 3, true, true, 0, 44100},     {1, 1, true, false, 1, 11025},
        {2, 2, false, true, 2, 22050},   {2, 3, true, true, 2, 44100},     {3, 3, true, true, 3, 44100},
        {4, 0, true, false, 4, 16000},   {4, 3, true, false, 4, 16000},    {5, 3, true, false, 5, 8000},
        {5, 0, true, false, 5, 8000},    {6, 3, true, false, 6, 44100},    {6, 1, true, false, 6, 11025},
        {11, 0, true, false, 11, 16000}, {11, 3, true, false, 11, 16000},  {14, 3, false, false, 2, 8000},
        {14, 1, true, true, 2, 8000},    {15, 2, false, false, 15, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " rate bits " + std::to_string(c.rateBits));
        const std::vector<uint8_t> data = {0xDE, 0xAD, 0xBE, 0xEF, static_cast<uint8_t>(c.format)};
        const Parsed p = ParseTag(Code::DefineSound, TestSwf::DefineSoundBody({.id = 21,
                                                                               .format = c.format,
                                                                               .rateBits = c.rateBits,
                                                                               .is16Bit = c.is16Bit,
                                                                               .isStereo = c.isStereo,
                                                                               .sampleCount = 0x89ABCDEFu,
                                                                               .data = data}));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        const auto sound = p.Get<SwfSoundCharacter>(21);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->format, c.storedFormat);
        EXPECT_EQ(sound->sampleRate, c.sampleRate);
        EXPECT_EQ(sound->is16Bit, c.is16Bit);
        EXPECT_EQ(sound->isStereo, c.isStereo);
        EXPECT_EQ(sound->sampleCount, 0x89ABCDEFu);
        ASSERT_EQ(sound->ByteCount(), static_cast<int32_t>(data.size()));
        EXPECT_EQ(std::vector<uint8_t>(sound->Bytes(), sound->Bytes() + sound->ByteCount()), data);
    }
}

TEST(SoundRecords, SoundDataIsAWindowIntoTheMovieBody) {
    const std::vector<uint8_t> data(300, 0x5A);  // long enough for a long record header
    TestSwf::TagStream tags;
    tags.Add(Code::DefineSound, TestSwf::DefineSoundBody({.id = 2, .format = 2, .data = data}));
    const Parsed p = ParseTags(tags);
    const auto sound = p.Get<SwfSoundCharacter>(2);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->data) << "no copy when the window serves";
    EXPECT_EQ(sound->dataSlice.buffer, p.movie->body);
    // Long record header (6 bytes), id (2), format byte (1), sample count (4).
    EXPECT_EQ(sound->dataSlice.offset, p.firstBodyOffset + 4 + 7);
    EXPECT_EQ(sound->dataSlice.length, 300);
    EXPECT_EQ(std::vector<uint8_t>(sound->Bytes(), sound->Bytes() + sound->ByteCount()), data);
}

TEST(SoundRecords, SoundDataIsCopiedWhenTheReaderIsNotOnTheMovieBody) {
    SwfParser parser;
    parser.movie = std::make_shared<SwfMovie>();
    const std::vector<uint8_t> body =
        TestSwf::DefineSoundBody({.id = 3, .format = 1, .rateBits = 2, .data = {1, 2, 3}});
    SwfBitReader reader(std::make_shared<const std::vector<uint8_t>>(body));
    parser.DefineSound(reader);
    const auto sound = std::dynamic_pointer_cast<SwfSoundCharacter>(parser.movie->GetCharacter(3));
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->dataSlice.IsEmpty());
    ASSERT_TRUE(sound->data);
    EXPECT_EQ(*sound->data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(sound->sampleRate, 22050);
    EXPECT_EQ(reader.Remaining(), 0);
}

TEST(SoundRecords, DefineSoundWithoutSamplesHasNoBytes) {
    const Parsed p = ParseTag(Code::DefineSound, TestSwf::DefineSoundBody({.id = 4, .format = 3}));
    const auto sound = p.Get<SwfSoundCharacter>(4);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->ByteCount(), 0);
    EXPECT_EQ(sound->Bytes(), nullptr);
}

// ---- Stream headers ----

TEST(SoundRecords, StreamHeadersReadLatencySeekOnlyForMp3) {
    struct Case {
        const char* name;
        uint16_t code;
        TestSwf::StreamHead head;
        int32_t format;
        int32_t sampleRate;
        int16_t latencySeek;
    };
    const std::vector<Case> cases = {
        {"Mp3WithLatency",
         Code::SoundStreamHead2,
         {.format = 2, .rateBits = 3, .is16Bit = true, .isStereo = true, .sampleCount = 1152, .latencySeek = -3},
         2,
         44100,
         -3},
        {"Mp3At8kHzWithLatency",
         Code::SoundStreamHead,
         {.format = 14, .rateBits = 0, .is16Bit = true, .sampleCount = 576, .latencySeek = 0x1234},
         2,
         8000,
         0x1234},
        {"Mp3WithoutLatencyIsAccepted",
         Code::SoundStreamHead,
         {.format = 2, .rateBits = 1, .sampleCount = 1},
         2,
         11025,
         0},
        {"PcmIgnoresTwoMoreBytes",
         Code::SoundStreamHead,
         {.format = 3, .rateBits = 2, .is16Bit = true, .sampleCount = 1470, .latencySeek = 77},
         3,
         22050,
         0},
        {"AdpcmHead2",
         Code::SoundStreamHead2,
         {.format = 1, .rateBits = 0, .isStereo = true, .sampleCount = 0xFFFF},
         1,
         5512,
         0},
        {"Nellymoser16kHz", Code::SoundStreamHead2, {.format = 4, .rateBits = 3, .sampleCount = 5}, 4, 16000, 0},
        {"Speex", Code::SoundStreamHead2, {.format = 11, .rateBits = 1, .sampleCount = 5}, 11, 16000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = ParseTag(c.code, TestSwf::SoundStreamHeadBody(c.head));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        const auto& header = p.movie->mainTimeline->soundStreamHead;
        ASSERT_TRUE(header);
        EXPECT_EQ(p.movie->mainSoundStreamHead, header);
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->sampleRate, c.sampleRate);
        EXPECT_EQ(header->is16Bit, c.head.is16Bit);
        EXPECT_EQ(header->isStereo, c.head.isStereo);
        EXPECT_EQ(header->sampleCount, c.head.sampleCount);
        EXPECT_EQ(header->latencySeek, c.latencySeek);
    }
}

TEST(SoundRecords, TheAdvisoryPlaybackFieldsDoNotLeakIntoTheStreamFields) {
    // Playback says 44 kHz 16-bit stereo; the stream says 5.5 kHz 8-bit mono.
    const Parsed p = ParseTag(Code::SoundStreamHead, TestSwf::SoundStreamHeadBody({.playbackRateBits = 3,
                                                                                   .playback16Bit = true,
                                                                                   .playbackStereo = true,
                                                                                   .format = 0,
                                                                                   .rateBits = 0,
                                                                                   .sampleCount = 9}));
    const auto& header = p.movie->mainSoundStreamHead;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, 0);
    EXPECT_EQ(header->sampleRate, 5512);
    EXPECT_FALSE(header->is16Bit);
    EXPECT_FALSE(header->isStereo);
    EXPECT_EQ(header->sampleCount, 9);
}

TEST(SoundRecords, TheLastStreamHeaderWinsAndOnlyTheMainTimelineSetsTheMovies) {
    TestSwf::TagStream tags;
    tags.Add(Code::SoundStreamHead, TestSwf::SoundStreamHeadBody({.format = 3, .sampleCount = 1}));
    tags.Add(Code::SoundStreamHead2, TestSwf::SoundStreamHeadBody({.format = 1, .sampleCount = 2}));
    const Parsed p = ParseTags(tags);
    ASSERT_TRUE(p.movie->mainSoundStreamHead);
    EXPECT_EQ(p.movie->mainSoundStreamHead->sampleCount, 2);
    EXPECT_EQ(p.movie->mainTimeline->soundStreamHead, p.movie->mainSoundStreamHead);

    // A sprite's timeline takes its own header and leaves the movie's alone.
    SwfParser parser;
    parser.movie = std::make_shared<SwfMovie>();
    SwfTimeline sprite;
    const std::vector<uint8_t> body = TestSwf::SoundStreamHeadBody({.format = 2, .sampleCount = 576, .latencySeek = 1});
    SwfBitReader reader(std::make_shared<const std::vector<uint8_t>>(body));
    parser.DispatchTag(SwfTags::SoundStreamHead2, reader, sprite, 1);
    ASSERT_TRUE(sprite.soundStreamHead);
    EXPECT_EQ(sprite.soundStreamHead->sampleCount, 576);
    EXPECT_FALSE(parser.movie->mainSoundStreamHead);
    EXPECT_FALSE(parser.movie->mainTimeline->soundStreamHead);
}

// ---- SOUNDINFO and the start commands ----

struct InfoCase {
    const char* name;
    TestSwf::SoundInfo info;
    SwfSoundInfo expected;
};

std::vector<InfoCase> InfoCases() {
    std::vector<InfoCase> cases;
    cases.push_back({"Plain", {}, {}});
    {
        SwfSoundInfo e;
        e.syncStop = true;
        cases.push_back({"SyncStopOnly", {.syncStop = true}, e});
    }
    {
        SwfSoundInfo e;
        e.syncNoMultiple = true;
        cases.push_back({"SyncNoMultipleOnly", {.syncNoMultiple = true}, e});
    }
    {
        SwfSoundInfo e;
        e.hasInPoint = true;
        e.inPoint = 0x01020304;
        cases.push_back({"InPointOnly", {.inPoint = 0x01020304u}, e});
    }
    {
        SwfSoundInfo e;
        e.hasOutPoint = true;
        e.outPoint = 0xFFFFFFFFu;
        cases.push_back({"OutPointOnly", {.outPoint = 0xFFFFFFFFu}, e});
    }
    {
        SwfSoundInfo e;
        e.hasLoops = true;
        e.loopCount = 0;
        cases.push_back({"LoopCountZeroIsKept", {.loopCount = 0}, e});
    }
    {
        SwfSoundInfo e;
        e.syncStop = e.syncNoMultiple = e.hasInPoint = e.hasOutPoint = e.hasLoops = true;
        e.inPoint = 11;
        e.outPoint = 22;
        e.loopCount = 65535;
        e.envelope = std::vector<SwfSoundEnvelopePoint>{{0, 32768, 0}, {44100, 0, 32768}};
        cases.push_back({"Everything",
                         {.syncStop = true,
                          .syncNoMultiple = true,
                          .inPoint = 11,
                          .outPoint = 22,
                          .loopCount = 65535,
                          .envelope = std::vector<TestSwf::EnvelopePoint>{{0, 32768, 0}, {44100, 0, 32768}}},
                         e});
    }
    {
        SwfSoundInfo e;
        e.envelope = std::vector<SwfSoundEnvelopePoint>{};
        cases.push_back({"EmptyEnvelope", {.envelope = std::vector<TestSwf::EnvelopePoint>{}}, e});
    }
    {
        SwfSoundInfo e;
        e.envelope = std::vector<SwfSoundEnvelopePoint>{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}};
        cases.push_back(
            {"EnvelopeShorterThanAnnouncedKeepsTheCount",
             {.envelope = std::vector<TestSwf::EnvelopePoint>{{1, 2, 3}, {4, 5, 6}}, .declaredEnvelopePoints = 3},
             e});
    }
    {
        SwfSoundInfo e;
        e.envelope = std::vector<SwfSoundEnvelopePoint>(255);
        cases.push_back({"EnvelopeAnnouncedWithNoRoomAtAll",
                         {.envelope = std::vector<TestSwf::EnvelopePoint>{}, .declaredEnvelopePoints = 255},
                         e});
    }
    return cases;
}

void ExpectInfo(const SwfSoundInfo& actual, const SwfSoundInfo& expected) {
    EXPECT_EQ(actual.syncStop, expected.syncStop);
    EXPECT_EQ(actual.syncNoMultiple, expected.syncNoMultiple);
    EXPECT_EQ(actual.hasInPoint, expected.hasInPoint);
    EXPECT_EQ(actual.inPoint, expected.inPoint);
    EXPECT_EQ(actual.hasOutPoint, expected.hasOutPoint);
    EXPECT_EQ(actual.outPoint, expected.outPoint);
    EXPECT_EQ(actual.hasLoops, expected.hasLoops);
    EXPECT_EQ(actual.loopCount, expected.loopCount);
    EXPECT_EQ(actual.envelope, expected.envelope);
}

TEST(SoundRecords, StartSoundCarriesEachSoundInfoFieldAsWritten) {
    for (const InfoCase& c : InfoCases()) {
        SCOPED_TRACE(c.name);
        const Parsed p = ParseTag(Code::StartSound, TestSwf::StartSoundBody(0x1234, c.info));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        const SwfFrame& frame = p.Frame(0);
        ASSERT_EQ(frame.startSounds.size(), 1u);
        EXPECT_EQ(frame.order, (std::vector<SwfFrameItem>{{SwfFrameItem::StartSound, 0}}));
        const SwfStartSoundCommand& command = *frame.startSounds[0];
        EXPECT_EQ(command.soundId, 0x1234);
        EXPECT_FALSE(command.soundClassName);
        ASSERT_TRUE(command.soundInfo);
        ExpectInfo(*command.soundInfo, c.expected);
    }
}

TEST(SoundRecords, ReadSoundInfoStopsAtItsOwnEndSoRecordsCanFollow) {
    // DefineButtonSound puts sound ids after each SOUNDINFO; the reader must leave them.
    TestSwf::BitWriter w;
    TestSwf::WriteSoundInfo(w, {.inPoint = 5, .loopCount = 3});
    w.WriteU16(0xBEEF);
    const std::vector<uint8_t> bytes = w.Take();
    SwfBitReader reader(std::make_shared<const std::vector<uint8_t>>(bytes));
    const auto info = SwfParser::ReadSoundInfo(reader);
    EXPECT_EQ(info->inPoint, 5u);
    EXPECT_EQ(info->loopCount, 3);
    EXPECT_EQ(reader.ReadU16(), 0xBEEF);
}

TEST(SoundRecords, StartSound2NamesAClassAndLeavesTheIdZero) {
    TestSwf::TagStream tags;
    tags.Add(Code::StartSound, TestSwf::StartSoundBody(5, {}));
    tags.Add(Code::StartSound2, TestSwf::StartSound2Body("snd.Ding\xC3\xA9", {.loopCount = 4}));
    // The name rule: lenient UTF-8 in an ActionScript 3 movie.
    const Parsed p = ParseTags(tags, 10, TestSwf::FileAttributeFlags::ActionScript3);
    const SwfFrame& frame = p.Frame(0);
    ASSERT_EQ(frame.startSounds.size(), 2u);
    EXPECT_EQ(frame.order, (std::vector<SwfFrameItem>{{SwfFrameItem::StartSound, 0}, {SwfFrameItem::StartSound, 1}}));
    EXPECT_EQ(frame.startSounds[0]->soundId, 5);
    const SwfStartSoundCommand& second = *frame.startSounds[1];
    EXPECT_EQ(second.soundId, 0);
    EXPECT_EQ(second.soundClassName, std::u16string(u"snd.Ding\u00E9"));
    EXPECT_EQ(second.soundInfo->loopCount, 4);
    EXPECT_TRUE(second.soundInfo->hasLoops);
}

TEST(SoundRecords, StartSoundsGoToTheFrameTheyArrivedIn) {
    TestSwf::TagStream tags;
    tags.Add(Code::StartSound, TestSwf::StartSoundBody(1, {}));
    tags.ShowFrame();
    tags.Add(Code::StartSound, TestSwf::StartSoundBody(2, {}));
    const Parsed p = ParseTags(tags);
    ASSERT_EQ(p.movie->mainTimeline->frames.size(), 2u);
    ASSERT_EQ(p.Frame(0).startSounds.size(), 1u);
    ASSERT_EQ(p.Frame(1).startSounds.size(), 1u);
    EXPECT_EQ(p.Frame(0).startSounds[0]->soundId, 1);
    EXPECT_EQ(p.Frame(1).startSounds[0]->soundId, 2);
}

// ---- Failures ----

TEST(SoundRecords, TruncatedFixedFieldsDropTheTagWithTheReadersMessage) {
    struct Case {
        const char* name;
        uint16_t code;
        std::vector<uint8_t> body;
        int32_t count;
        int32_t offset;
    };
    const std::vector<Case> cases = {
        {"DefineSoundWithoutSampleCount", Code::DefineSound, {0x07, 0x00, 0x3E, 0x01, 0x02}, 4, 3},
        {"StreamHeadWithoutSampleCount", Code::SoundStreamHead, {0x0F, 0x2E, 0x01}, 2, 2},
        {"StartSoundWithoutInPoint", Code::StartSound, {0x07, 0x00, 0x01, 0x00, 0x00}, 4, 3},
        {"StartSoundWithoutLoopCount", Code::StartSound, {0x07, 0x00, 0x04, 0x01}, 2, 3},
        {"StartSoundWithoutEnvelopeCount", Code::StartSound, {0x07, 0x00, 0x08}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = ParseTag(c.code, c.body);
        EXPECT_FALSE(p.movie->GetCharacter(7));
        EXPECT_TRUE(p.Frame(0).startSounds.empty());
        EXPECT_TRUE(p.Frame(0).order.empty());
        EXPECT_FALSE(p.movie->mainSoundStreamHead);
        EXPECT_FALSE(p.movie->mainTimeline->soundStreamHead);
        const int32_t start = p.firstBodyOffset;
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Overrun(c.code, start, c.count, start + c.offset,
                                                                     start + static_cast<int32_t>(c.body.size()))});
    }
}

TEST(SoundRecords, AMissingBitFieldByteDropsTheTagWithTheBitReadMessage) {
    for (uint16_t code : {Code::DefineSound, Code::StartSound}) {
        SCOPED_TRACE(code);
        const Parsed p = ParseTag(code, {0x07, 0x00});
        EXPECT_FALSE(p.movie->GetCharacter(7));
        EXPECT_TRUE(p.Frame(0).startSounds.empty());
        const int32_t end = p.firstBodyOffset + 2;
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{
                                        SwfTags::TagName(code) + " at offset " + std::to_string(p.firstBodyOffset) +
                                        " is malformed: Bit read past end of window at " + std::to_string(end) + "."});
    }
}

}  // namespace

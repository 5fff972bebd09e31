// Video stream records: DefineVideoStream fields read back, VideoFrame payloads kept by
// frame number on the stream they name, and everything else dropped.

#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "swf/media/SwfSoundRecords.h"
#include "swf/media/SwfVideoCharacter.h"

namespace {

using namespace MediaTest;
namespace Code = TestSwf::TagCode;

std::vector<uint8_t> FramePayload(const SwfVideoCharacter& video, uint16_t frame) {
    const SwfByteBlock* block = video.frames.FindValue(frame);
    if (!block || !*block) return {0xEE, 0xEE};  // never a payload the tests write
    return **block;
}

TEST(VideoRecords, DefineVideoStreamReadsBackEveryField) {
    const std::vector<TestSwf::VideoStream> cases = {
        {.id = 1, .frameCount = 10, .width = 320, .height = 240, .deblocking = 0, .smoothing = false, .codecId = 2},
        {.id = 2, .frameCount = 0, .width = 1, .height = 1, .deblocking = 1, .smoothing = true, .codecId = 3},
        {.id = 3,
         .frameCount = 65535,
         .width = 65535,
         .height = 4096,
         .deblocking = 7,
         .smoothing = false,
         .codecId = 4},
        {.id = 4, .frameCount = 3, .width = 160, .height = 120, .deblocking = 5, .smoothing = true, .codecId = 5},
        {.id = 5, .frameCount = 3, .width = 16, .height = 16, .deblocking = 2, .smoothing = false, .codecId = 6},
        {.id = 6, .frameCount = 3, .width = 1920, .height = 1080, .deblocking = 4, .smoothing = true, .codecId = 7},
        {.id = 7, .frameCount = 3, .width = 8, .height = 8, .deblocking = 3, .smoothing = true, .codecId = 0xFF},
    };
    for (const TestSwf::VideoStream& c : cases) {
        SCOPED_TRACE(c.id);
        const Parsed p = ParseTag(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody(c));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        const auto video = p.Get<SwfVideoCharacter>(c.id);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->frameCount, c.frameCount);
        EXPECT_EQ(video->width, c.width);
        EXPECT_EQ(video->height, c.height);
        EXPECT_EQ(video->deblocking, c.deblocking);
        EXPECT_EQ(video->smoothing, c.smoothing);
        EXPECT_EQ(video->codecId, c.codecId);
        EXPECT_EQ(video->frames.Count(), 0);
    }
}

TEST(VideoRecords, ReservedBitsDoNotReachDeblockingOrSmoothing) {
    std::vector<uint8_t> body = TestSwf::DefineVideoStreamBody({.id = 1, .deblocking = 2, .smoothing = false});
    body[8] |= 0xF0;  // the four reserved bits
    const Parsed p = ParseTag(Code::DefineVideoStream, body);
    const auto video = p.Get<SwfVideoCharacter>(1);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->deblocking, 2);
    EXPECT_FALSE(video->smoothing);
}

TEST(VideoRecords, FramesAreKeptByNumberAndALaterPayloadWins) {
    TestSwf::TagStream tags;
    tags.Add(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody({.id = 8, .frameCount = 2}));
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(8, 0, {0x10, 0x11, 0x12}));
    tags.ShowFrame();
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(8, 1, {0x20}));
    tags.ShowFrame();
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(8, 0, {0x30, 0x31}));
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(8, 700, {0x40}));  // beyond frameCount
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(8, 2, {}));
    const Parsed p = ParseTags(tags);
    EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
    const auto video = p.Get<SwfVideoCharacter>(8);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.Count(), 4);
    EXPECT_EQ(FramePayload(*video, 0), (std::vector<uint8_t>{0x30, 0x31}));
    EXPECT_EQ(FramePayload(*video, 1), (std::vector<uint8_t>{0x20}));
    EXPECT_EQ(FramePayload(*video, 700), (std::vector<uint8_t>{0x40}));
    EXPECT_EQ(FramePayload(*video, 2), (std::vector<uint8_t>{})) << "an empty payload is an empty block";
}

TEST(VideoRecords, FramesWithoutTheirVideoStreamAreDropped) {
    TestSwf::TagStream tags;
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(1, 0, {0x01}));  // before its stream
    tags.Add(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody({.id = 1}));
    tags.Add(Code::DefineSound, TestSwf::DefineSoundBody({.id = 2}));
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(2, 0, {0x02}));  // names a sound
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(3, 0, {0x03}));  // names nothing
    const Parsed p = ParseTags(tags);
    EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
    const auto video = p.Get<SwfVideoCharacter>(1);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.Count(), 0);
    EXPECT_TRUE(p.Get<SwfSoundCharacter>(2));
    EXPECT_FALSE(p.movie->GetCharacter(3));
}

TEST(VideoRecords, AVideoStreamWithIdZeroIsRegisteredAndTakesFrames) {
    TestSwf::TagStream tags;
    tags.Add(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody({.id = 0, .frameCount = 1, .width = 4}));
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(0, 0, {0xAB}));
    const Parsed p = ParseTags(tags);
    const auto video = p.Get<SwfVideoCharacter>(0);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 4);
    EXPECT_EQ(FramePayload(*video, 0), (std::vector<uint8_t>{0xAB}));
}

TEST(VideoRecords, AFrameForAReplacedStreamGoesToTheNewDefinition) {
    TestSwf::TagStream tags;
    tags.Add(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody({.id = 5, .codecId = 2}));
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(5, 0, {0x01}));
    tags.Add(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody({.id = 5, .codecId = 4}));
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(5, 1, {0x02}));
    const Parsed p = ParseTags(tags);
    const auto video = p.Get<SwfVideoCharacter>(5);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecId, 4);
    EXPECT_EQ(video->frames.Count(), 1);
    EXPECT_EQ(FramePayload(*video, 1), (std::vector<uint8_t>{0x02}));
}

TEST(VideoRecords, TruncatedFixedFieldsDropTheTagWithTheReadersMessage) {
    struct Case {
        const char* name;
        uint16_t code;
        std::vector<uint8_t> body;
        int32_t count;
        int32_t offset;
    };
    const std::vector<Case> cases = {
        {"StreamWithoutHeight", Code::DefineVideoStream, {0x07, 0x00, 0x01, 0x00, 0x10, 0x00}, 2, 6},
        {"StreamWithoutCodec", Code::DefineVideoStream, {0x07, 0x00, 0x01, 0x00, 0x10, 0x00, 0x10, 0x00, 0x02}, 1, 9},
        {"FrameWithoutFrameNumber", Code::VideoFrame, {0x07, 0x00, 0x01}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSwf::TagStream tags;
        tags.Add(c.code, c.body);
        tags.Add(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody({.id = 9}));
        tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(9, 0, {0x01}));
        const Parsed p = ParseTags(tags);
        EXPECT_FALSE(p.movie->GetCharacter(7));
        const int32_t start = p.firstBodyOffset;
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Overrun(c.code, start, c.count, start + c.offset,
                                                                     start + static_cast<int32_t>(c.body.size()))});
        // The tags after the broken one read as usual.
        const auto video = p.Get<SwfVideoCharacter>(9);
        ASSERT_TRUE(video);
        EXPECT_EQ(FramePayload(*video, 0), (std::vector<uint8_t>{0x01}));
    }
}

TEST(VideoRecords, ATruncatedFrameLeavesTheStreamsFramesAlone) {
    TestSwf::TagStream tags;
    tags.Add(Code::DefineVideoStream, TestSwf::DefineVideoStreamBody({.id = 9}));
    tags.Add(Code::VideoFrame, TestSwf::VideoFrameBody(9, 0, {0x01}));
    tags.Add(Code::VideoFrame, std::vector<uint8_t>{0x09, 0x00, 0x00});
    const Parsed p = ParseTags(tags);
    const auto video = p.Get<SwfVideoCharacter>(9);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.Count(), 1);
    EXPECT_EQ(FramePayload(*video, 0), (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(p.ParserIssues().size(), 1u);
}

}  // namespace

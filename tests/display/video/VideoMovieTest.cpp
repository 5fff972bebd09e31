// End to end: a movie written with DefineVideoStream and VideoFrame tags, parsed, and its
// video character shown by a video object through a registered decoder.

#include <gtest/gtest.h>

#include "swf/SwfParser.h"
#include "tests/display/video/VideoFixtures.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

using namespace VideoTest;

namespace {

std::shared_ptr<SwfVideoCharacter> ParseVideo(const std::vector<std::vector<uint8_t>>& payloads) {
    TestSwf::SwfBuilder builder;
    builder.Version(10);
    builder.Tags().Add(TestSwf::TagCode::DefineVideoStream,
                       TestSwf::DefineVideoStreamBody({.id = VideoId,
                                                      .frameCount = uint16_t(payloads.size()),
                                                      .width = 2,
                                                      .height = 2,
                                                      .codecId = uint8_t(StubCodec)}));
    for (size_t n = 0; n < payloads.size(); ++n) {
        builder.Tags().Add(TestSwf::TagCode::VideoFrame, TestSwf::VideoFrameBody(VideoId, uint16_t(n), payloads[n]));
        builder.Tags().ShowFrame();
    }
    builder.Tags().End();
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    SwfParser parser(diagnostics);
    const std::vector<uint8_t> file = builder.Build();
    auto movie = parser.Parse(file);
    return movie ? std::dynamic_pointer_cast<SwfVideoCharacter>(movie->GetCharacter(VideoId)) : nullptr;
}

}  // namespace

TEST_F(VideoObjectTest, AParsedVideoCharacterShowsItsEmbeddedFramesAsTheTimelineAdvances) {
    auto character = ParseVideo({Packet(0, true), Packet(1, false), Packet(2, false), Packet(3, true), Packet(4, false)});
    ASSERT_NE(character, nullptr);
    ASSERT_EQ(character->frames.Count(), 5);
    VideoObject* video = Make(character);
    for (uint16_t ratio = 0; ratio < 5; ++ratio) {
        EXPECT_EQ(ShowAt(video, ratio), std::vector<int32_t>{ratio});
        EXPECT_EQ(ShownFrame(), ratio);
    }
    EXPECT_EQ(video->keyFrames, (std::set<int32_t>{0, 3}));
    // Looping back to the start, then a seek to frame 4.
    EXPECT_EQ(ShowAt(video, 5), std::vector<int32_t>{0});
    EXPECT_EQ(ShowAt(video, 4), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(ShownFrame(), 4);
}

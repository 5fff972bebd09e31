// Embedded video: frames chosen by ratio, decoded from the nearest key frame, pictures
// uploaded into the video texture, and the messages for missing decoders and bad frames.

#include <gtest/gtest.h>

#include "tests/display/video/VideoFixtures.h"

using namespace VideoTest;

namespace {

using Frames = std::vector<int32_t>;

}  // namespace

TEST_F(VideoObjectTest, ShowsTheFrameItsRatioChoosesModuloTheFrameCount) {
    VideoObject* video = Make(KeyedVideo(4, {0}));
    EXPECT_EQ(ShowAt(video, 0), Frames{0});
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_EQ(ShowAt(video, 1), Frames{1});
    EXPECT_EQ(ShownFrame(), 1);
    // The same frame again decodes nothing and shows the same texture.
    const auto before = shown;
    EXPECT_EQ(ShowAt(video, 1), Frames{});
    EXPECT_EQ(shown, before);
    // Ratio 6 is frame 2 of four.
    EXPECT_EQ(ShowAt(video, 6), Frames{2});
    EXPECT_EQ(ShownFrame(), 2);
    EXPECT_EQ(Log().created, 1);
}

TEST_F(VideoObjectTest, SeeksDecodeFromTheNearestKeyFrameOrContinueFromTheLastFrame) {
    struct Step {
        uint16_t ratio;
        Frames decoded;
    };
    // Key frames 0, 3 and 6 of nine.
    const Step steps[] = {
        {1, {0, 1}},     // nothing decoded yet: from key frame 0
        {2, {2}},        // one step forward: that frame alone
        {5, {3, 4, 5}},  // past key frame 3: from it
        {4, {3, 4}},     // backwards: from key frame 3
        {5, {5}},
        {8, {6, 7, 8}},  // past key frame 6
        {7, {6, 7}},     // backwards inside the run of key frame 6
        {0, {0}},        // frame 0 alone
        {2, {1, 2}},     // forward over a frame, no key frame between: continue
        {4, {3, 4}},     // forward over key frame 3: from it
        {6, {6}},        // onto a key frame: that frame alone
    };
    VideoObject* video = Make(KeyedVideo(9, {0, 3, 6}));
    for (const Step& step : steps) {
        EXPECT_EQ(ShowAt(video, step.ratio), step.decoded) << "ratio " << step.ratio;
        EXPECT_EQ(ShownFrame(), step.ratio) << "ratio " << step.ratio;
        EXPECT_EQ(video->lastDecodedFrame, step.ratio);
    }
}

TEST_F(VideoObjectTest, KeyFramesAreDecodedAsKeyFramesAndTheRestAsInterFrames) {
    VideoObject* video = Make(KeyedVideo(5, {0, 3}));
    ShowAt(video, 4);
    EXPECT_EQ(Log().decoded, (Frames{3, 4}));
    EXPECT_EQ(Log().kinds, (Frames{IVideoDecoder::KeyFrame, IVideoDecoder::InterFrame}));
    EXPECT_EQ(video->keyFrames, (std::set<int32_t>{0, 3}));
}

TEST_F(VideoObjectTest, WithoutKeyFramesASeekDecodesFromFrameZero) {
    VideoObject* video = Make(KeyedVideo(6, {}));
    EXPECT_EQ(ShowAt(video, 3), (Frames{0, 1, 2, 3}));
    EXPECT_EQ(ShowAt(video, 2), (Frames{0, 1, 2}));
}

TEST_F(VideoObjectTest, FramesMissingFromTheTableAreSkipped) {
    VideoObject* video = Make(MakeVideo(5, {{0, true}, {1, false}, {3, false}, {4, false}}));
    EXPECT_EQ(ShowAt(video, 1), (Frames{0, 1}));
    // Frame 2 is missing: it counts as shown, the picture stays frame 1.
    EXPECT_EQ(ShowAt(video, 2), Frames{});
    EXPECT_EQ(ShownFrame(), 1);
    EXPECT_EQ(video->lastDecodedFrame, 2);
    EXPECT_EQ(ShowAt(video, 3), Frames{3});
    EXPECT_EQ(ShownFrame(), 3);
}

TEST_F(VideoObjectTest, AFrameMissingBeforeAnythingWasDecodedLeavesNothingShown) {
    VideoObject* video = Make(MakeVideo(3, {{1, true}, {2, false}}));
    EXPECT_EQ(ShowAt(video, 0), Frames{});
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(video->lastDecodedFrame, -1);
}

TEST_F(VideoObjectTest, DecodeFailuresAreReportedPerFrameAndKeepThePreviousPicture) {
    struct Case {
        uint8_t mode;
        const char* reason;
    };
    const Case cases[] = {
        {Fail, "bad macroblock"},
        {ForeignFail, "inflate failed"},
        {ShortPlanes, "Video frame planes are smaller than its size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        VideoObject* video = Make(MakeVideo(4, {{0, true}, {1, false}, {2, false, c.mode}, {3, false}}));
        ShowAt(video, 1);
        const auto before = shown;
        ShowAt(video, 2);
        EXPECT_EQ(shown, before);
        EXPECT_EQ(ShownFrame(), 1);
        EXPECT_EQ(video->lastDecodedFrame, 1);
        const std::string message = std::string("Video 7 frame 2 could not be decoded: ") + c.reason;
        EXPECT_EQ(Reported(message), 1);
        // The run to frame 3 starts after the last decoded frame: frame 2 fails again and
        // frame 3 still shows.
        ShowAt(video, 3);
        EXPECT_EQ(ShownFrame(), 3);
        EXPECT_EQ(video->lastDecodedFrame, 3);
        EXPECT_EQ(Reported(message), 2);
        EXPECT_EQ(diagnostics->DistinctIssueCount(), 1);
    }
}

TEST_F(VideoObjectTest, APacketWithoutAPictureChangesNothing) {
    VideoObject* video = Make(MakeVideo(3, {{0, true}, {1, false, NoPicture}, {2, false}}));
    ShowAt(video, 0);
    EXPECT_EQ(ShowAt(video, 1), Frames{});
    EXPECT_EQ(video->lastDecodedFrame, 0);
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0);
}

TEST_F(VideoObjectTest, ACodecWithoutADecoderIsReportedOnceAndShowsNothing) {
    const std::pair<uint8_t, std::string> cases[] = {
        {0, "Unknown"}, {3, "ScreenVideo"}, {5, "VP6Alpha"}, {6, "ScreenVideoV2"}, {7, "Avc"}, {200, "200"},
    };
    for (const auto& [codec, name] : cases) {
        SCOPED_TRACE(name);
        VideoObject* video = Make(MakeVideo(3, {{0, true}, {1, false}}, codec));
        EXPECT_EQ(ShowAt(video, 0), Frames{});
        EXPECT_EQ(ShowAt(video, 1), Frames{});
        EXPECT_EQ(shown, nullptr);
        EXPECT_TRUE(video->noDecoder);
        EXPECT_EQ(Reported("Video 7 uses codec " + name + ", which has no decoder."), 1);
    }
}

TEST_F(VideoObjectTest, TheSparkDecoderGetsTheObjectsDeblockingElseTheCharacters) {
    struct Case {
        int32_t objectDeblocking;
        uint8_t characterDeblocking;
        int32_t expected;
    };
    const Case cases[] = {{0, 3, 3}, {5, 3, 5}, {0, 0, 0}};
    for (const Case& c : cases) {
        auto character = MakeVideo(2, {{0, true}}, SparkCodec);
        character->deblocking = c.characterDeblocking;
        VideoObject* video = Make(character);
        video->deblocking = c.objectDeblocking;
        Log().deblockingAtConfigure = -1;
        ASSERT_TRUE(video->EnsureDecoder());
        EXPECT_EQ(Log().deblockingAtConfigure, c.expected) << c.objectDeblocking << " " << int(c.characterDeblocking);
    }
}

TEST_F(VideoObjectTest, TheDecoderIsConfiguredWithTheCharactersSize) {
    auto character = KeyedVideo(2, {0});
    character->width = 176;
    character->height = 144;
    VideoObject* video = Make(character);
    video->width = 50;  // the drawn size does not matter
    ShowAt(video, 0);
    ASSERT_FALSE(Log().events.empty());
    EXPECT_EQ(Log().events.front(), "size 176x144");
}

TEST_F(VideoObjectTest, RemovalClosesTheDecoderAndAReturnDecodesAgainFromTheKeyFrame) {
    VideoObject* video = Make(KeyedVideo(6, {0, 3}));
    ShowAt(video, 4);
    video->OnRemoved();
    EXPECT_EQ(Log().closed, 1);
    EXPECT_EQ(video->decoder, nullptr);
    EXPECT_EQ(video->picture, nullptr);
    // A new decoder holds no reference pictures, so the frame is rebuilt from its key frame.
    EXPECT_EQ(ShowAt(video, 4), (Frames{3, 4}));
    EXPECT_EQ(ShownFrame(), 4);
    EXPECT_EQ(Log().created, 2);
}

TEST_F(VideoObjectTest, ThePictureIsAnRgbaTextureNamedAfterTheCharacterWithRowsFlipped) {
    VideoObject* video = Make(KeyedVideo(2, {0}));
    ShowAt(video, 0);
    auto* texture = dynamic_cast<Gfx::Texture2D*>(shown.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), "Vorbelin Video 7");
    EXPECT_EQ(texture->GetFormat(), Gfx::TextureFormat::RGBA8);
    EXPECT_FALSE(texture->HasMipChain());
    EXPECT_TRUE(texture->IsLinear());
    EXPECT_EQ(texture->GetWrapModeU(), Gfx::WrapMode::Clamp);
    EXPECT_EQ(texture->GetFilterMode(), Gfx::FilterMode::Bilinear);
    EXPECT_FALSE(texture->ArePixelsDirty());
    // The stub writes (frame, x, y) into every pixel; texture row 0 is the bottom row.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(texture->GetPixel32(x, 1 - y), (Color32{0, uint8_t(x), uint8_t(y), 255})) << x << "," << y;
    EXPECT_FALSE(video->PictureHasAlpha());
}

TEST_F(VideoObjectTest, AFrameOfAnotherSizeRecreatesTheTextureAndOneOfTheSameSizeReusesIt) {
    VideoObject* video = Make(MakeVideo(3, {{0, true}, {1, false}, {2, false, Wide}}));
    ShowAt(video, 0);
    const auto first = shown;
    ShowAt(video, 1);
    EXPECT_EQ(shown, first);
    ShowAt(video, 2);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, first);
    EXPECT_EQ(shown->GetWidth(), 3);
    EXPECT_EQ(shown->GetHeight(), 2);
    EXPECT_EQ(video->frameBuffer.size(), 3u * 2u * 4u);
    EXPECT_EQ(video->pixelRows.size(), 6u);
    EXPECT_EQ(ShownFrame(), 2);
}

TEST_F(VideoObjectTest, AFrameWithAnAlphaPlaneMarksThePictureAsCarryingAlpha) {
    VideoObject* video = Make(KeyedVideo(1, {0}));
    VideoFrame frame;
    frame.width = 1;
    frame.height = 1;
    frame.lumaStride = frame.chromaStride = frame.alphaStride = 1;
    frame.yPlane = {235};
    frame.uPlane = {128};
    frame.vPlane = {128};
    frame.alphaPlane = {128};
    video->UploadPicture(frame);
    EXPECT_TRUE(video->PictureHasAlpha());
    EXPECT_EQ(video->picture->GetPixel32(0, 0), (Color32{128, 128, 128, 128}));
    // A frame of size 0 still gets a 1 x 1 texture.
    VideoFrame empty;
    empty.rgbPixels = {1};
    video->UploadPicture(empty);
    EXPECT_FALSE(video->PictureHasAlpha());
    EXPECT_EQ(video->picture->GetWidth(), 1);
}

TEST(VideoKeyFrames, EachCodecReadsItsOwnKeyFrameMark) {
    struct Case {
        int32_t codec;
        std::vector<uint8_t> bytes;
        bool key;
    };
    const Case cases[] = {
        {3, {0x13, 0x00}, true},           // Screen Video: high nibble 1
        {3, {0x23}, false},
        {6, {0x10}, true},
        {6, {}, false},
        {4, {0x7F}, true},                 // VP6: top bit clear
        {4, {0x80}, false},
        {4, {}, false},
        {5, {0xFF, 0xFF, 0xFF, 0x00}, true},  // VP6 alpha: the fourth byte decides
        {5, {0x00, 0x00, 0x00, 0x80}, false},
        {5, {0x00, 0x00, 0x00}, false},    // shorter than 4 bytes
        {7, {0x17, 0x01}, false},          // no test for other codecs
        {0, {0x00}, false},
        {2, {0x00, 0x00, 0x80, 0x01, 0x00}, true},   // Sorenson: intra picture of size code 2
        {2, {0x00, 0x00, 0x80, 0x01, 0x20}, false},  // inter picture
        {2, {0x00, 0x00, 0x80, 0x01}, false},        // header cut before the picture type
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoObject::IsKeyFrame(c.codec, &c.bytes), c.key) << "codec " << c.codec << " size " << c.bytes.size();
    EXPECT_FALSE(VideoObject::IsKeyFrame(4, nullptr));
}

// What a video object answers besides its embedded frames: bounds and hits, smoothing by
// quality and version, external pictures and their clearing, and its traced source.

#include <gtest/gtest.h>

#include <climits>

#include "base/gc/GcTracer.h"
#include "tests/display/video/VideoFixtures.h"

using namespace VideoTest;

namespace {

std::shared_ptr<Gfx::Texture> NewTexture() {
    return std::make_shared<Gfx::Texture2D>(2, 2, Gfx::TextureFormat::RGBA8, false, true);
}

}  // namespace

TEST(VideoObjectBasics, CreationDefaults) {
    VideoObject* video = VideoObject::New();
    EXPECT_STREQ(video->TypeName(), "VideoObject");
    EXPECT_FALSE(video->AcceptsPointer());
    EXPECT_EQ(video->swfVersion, 10);
    EXPECT_EQ(video->lastDecodedFrame, -1);
    EXPECT_FALSE(video->smoothing);
    EXPECT_FALSE(video->smoothingSet);
    EXPECT_FALSE(video->noDecoder);
    EXPECT_EQ(video->deblocking, 0);
    // Without a character or a provider there is nothing to show.
    EXPECT_EQ(video->GetCurrentPicture(), nullptr);
}

TEST(VideoObjectBasics, BoundsAreTheDrawnSizeInTwips) {
    struct Case {
        int32_t width, height;
        DisplayRect bounds;
    };
    const Case cases[] = {
        {320, 240, {0, 6400, 0, 4800}},
        {0, 0, {0, 0, 0, 0}},
        {-5, 10, {0, 0, 0, 200}},                             // negative counts as 0
        {INT32_MAX / 20 + 1, 1, {0, INT32_MIN, 0, 20}},       // out of range
        {INT32_MAX / 20, 1, {0, (INT32_MAX / 20) * 20, 0, 20}},
    };
    for (const Case& c : cases) {
        VideoObject* video = VideoObject::New();
        video->width = c.width;
        video->height = c.height;
        EXPECT_EQ(video->GetBounds(), c.bounds) << c.width << "x" << c.height;
        EXPECT_EQ(video->GetRect(), c.bounds);
        EXPECT_EQ(video->GetHitBounds(), c.bounds);
    }
}

TEST(VideoObjectBasics, HitsInsideItsRectangleWhetherOrNotAPictureIsShown) {
    VideoObject* video = VideoObject::New();
    video->width = 10;
    video->height = 5;
    video->SetMatrix({2, 0, 0, 2, 1000, 0});
    EXPECT_TRUE(video->HitTestShape({1000 + 399, 199}, false));
    EXPECT_FALSE(video->HitTestShape({1000 + 401, 100}, false));
    EXPECT_FALSE(video->HitTestShape({999, 100}, false));
}

TEST(VideoObjectBasics, OnlyAPictureOfPositiveSizeIsDrawn) {
    VideoObject* video = VideoObject::New();
    const auto texture = NewTexture();
    video->width = 0;
    video->height = 10;
    EXPECT_FALSE(video->ShouldDraw(texture));
    video->width = 10;
    EXPECT_TRUE(video->ShouldDraw(texture));
    EXPECT_FALSE(video->ShouldDraw(nullptr));
}

TEST(VideoObjectBasics, SmoothingFollowsQualityVersionAndTheCharacter) {
    struct Case {
        int32_t version;
        const char16_t* quality;  // null: no provider
        int32_t frames;           // 0: no character
        bool characterSmoothing;
        bool scriptSet;
        bool scriptValue;
        bool expected;
    };
    const Case cases[] = {
        {10, u"LOW", 1, true, false, false, false},     // LOW never smooths
        {10, u"HIGH", 3, true, false, false, true},     // the character's flag
        {10, u"HIGH", 3, false, false, false, false},
        {10, u"HIGH", 3, true, true, false, false},     // a script's setting wins
        {8, u"MEDIUM", 3, false, true, true, true},
        {10, u"BEST", 0, false, false, true, true},     // no character: the object's value
        {10, nullptr, 3, true, false, false, true},     // no provider: HIGH
        {7, u"HIGH", 1, false, false, false, true},     // before 8: one frame at HIGH smooths
        {7, u"HIGH", 2, true, false, false, false},     // several frames do not
        {7, u"MEDIUM", 1, true, true, true, false},     // MEDIUM never
        {7, u"MEDIUM", 2, true, false, false, false},
        {7, u"BEST", 2, false, false, false, true},     // any other quality smooths
        {7, u"HIGH", 0, false, true, true, false},      // no character at HIGH
        {6, nullptr, 1, false, false, false, true},
    };
    for (const Case& c : cases) {
        VideoObject* video = VideoObject::New();
        video->swfVersion = c.version;
        if (c.quality) {
            const std::u16string quality = c.quality;
            video->qualityProvider = [quality] { return quality; };
        }
        if (c.frames > 0) {
            std::vector<FrameSpec> frames;
            for (int32_t n = 0; n < c.frames; ++n) frames.push_back({n, n == 0});
            video->videoCharacter = MakeVideo(uint16_t(c.frames), frames);
            video->videoCharacter->smoothing = c.characterSmoothing;
        }
        if (c.scriptSet)
            video->SetSmoothing(c.scriptValue);
        else
            video->smoothing = c.scriptValue;  // never consulted over a character
        EXPECT_EQ(video->ShouldSmooth(), c.expected)
            << "version " << c.version << " frames " << c.frames << " set " << c.scriptSet;
    }
}

TEST(VideoObjectExternal, TheExternalProviderAnswersEvenOverAVideoCharacter) {
    VideoObject* video = VideoObject::New();
    video->videoCharacter = KeyedVideo(2, {0});
    VideoObject* stream = VideoObject::New();  // any managed object stands for the stream
    auto current = NewTexture();
    bool alpha = true;
    video->AttachSource(
        stream, [&current] { return current; }, [&alpha] { return alpha; },
        [] { return VideoObject::PictureSize{16, 9}; });
    EXPECT_EQ(video->GetCurrentPicture(), current);
    EXPECT_TRUE(video->PictureHasAlpha());
    alpha = false;
    EXPECT_FALSE(video->PictureHasAlpha());
    EXPECT_EQ(video->externalSizeProvider().width, 16);
    EXPECT_EQ(video->decoder, nullptr);  // the embedded frames are not decoded

    // Attaching nothing clears the source and all three providers.
    video->AttachSource(nullptr, [&current] { return current; }, nullptr, nullptr);
    EXPECT_EQ(video->source, nullptr);
    EXPECT_FALSE(video->externalPictureProvider);
    EXPECT_FALSE(video->externalAlphaProvider);
    EXPECT_FALSE(video->externalSizeProvider);
}

TEST(VideoObjectExternal, WithoutAnAlphaProviderAnExternalPictureHasNoAlpha) {
    VideoObject* video = VideoObject::New();
    video->pictureHasAlpha = true;
    video->AttachSource(video, [] { return NewTexture(); }, nullptr, nullptr);
    EXPECT_FALSE(video->PictureHasAlpha());
}

TEST(VideoObjectExternal, ClearingBlanksTheVideoUntilTheStreamDeliversANewPicture) {
    VideoObject* video = VideoObject::New();
    auto current = NewTexture();
    int32_t asked = 0;
    video->AttachSource(
        video,
        [&] {
            ++asked;
            return current;
        },
        nullptr, nullptr);
    video->ClearExternalPicture();
    EXPECT_EQ(asked, 1);  // asked once for the picture to hide
    EXPECT_EQ(video->GetCurrentPicture(), nullptr);
    EXPECT_EQ(video->GetCurrentPicture(), nullptr);

    current = NewTexture();
    EXPECT_EQ(video->GetCurrentPicture(), current);
    // The stream's own provider is back in place: the same picture now shows.
    const int32_t before = asked;
    EXPECT_EQ(video->GetCurrentPicture(), current);
    EXPECT_EQ(asked, before + 1);
    video->ClearExternalPicture();
    EXPECT_EQ(video->GetCurrentPicture(), nullptr);
}

TEST(VideoObjectExternal, ClearingWhenTheStreamHasNoPictureWaitsForNothing) {
    VideoObject* video = VideoObject::New();
    std::shared_ptr<Gfx::Texture> current;
    video->AttachSource(video, [&] { return current; }, nullptr, nullptr);
    video->ClearExternalPicture();
    EXPECT_EQ(video->GetCurrentPicture(), nullptr);
    current = NewTexture();
    EXPECT_EQ(video->GetCurrentPicture(), current);
}

TEST(VideoObjectExternal, ClearingWithoutAProviderDoesNothing) {
    VideoObject* video = VideoObject::New();
    video->ClearExternalPicture();
    EXPECT_FALSE(video->externalPictureProvider);
}

TEST(VideoObjectExternal, TheAttachedSourceIsTraced) {
    VideoObject* video = VideoObject::New();
    VideoObject* stream = VideoObject::New();
    std::vector<GcObject*> seen;
    GcTracer visitor([&seen](GcObject* object) { seen.push_back(object); });
    video->Trace(visitor);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), stream), 0);
    video->AttachSource(stream, [] { return NewTexture(); }, nullptr, nullptr);
    seen.clear();
    video->Trace(visitor);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), stream), 1);
}

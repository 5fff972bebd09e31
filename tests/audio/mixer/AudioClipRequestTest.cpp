#include <chrono>
#include <thread>

#include "audio/mixer/AudioClipRequest.h"
#include "base/core/Exception.h"
#include "tests/audio/mixer/LameSound.h"

namespace {

// Polls as the main thread does; the worker decodes two seconds of sound in well under
// a second, the bound only keeps a broken worker from hanging the run.
bool WaitUntilDone(const std::shared_ptr<DodadWebRequest>& request) {
    for (int i = 0; i < 6000 && !request->IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return request->IsDone();
}

const std::vector<uint8_t>& RequestMp3() {
    static const std::vector<uint8_t> bytes =
        LameSound::Encode(LameSound::Tones(22050, 2, 2 * 22050), 22050, 2, 64, "request");
    return bytes;
}

TEST(AudioClipRequests, AStreamRequestGivesACompressedClipAndAPlainOneA16BitClip) {
    if (!LameSound::Available()) GTEST_SKIP() << LameSound::kMissing;
    ASSERT_FALSE(RequestMp3().empty());
    for (bool stream : {true, false}) {
        auto request = DodadWebRequest::CreateForAudioClip(RequestMp3(), DodadWebRequest::AudioTypeMpeg);
        auto handler = std::dynamic_pointer_cast<DownloadHandlerAudioClip>(request->GetDownloadHandler());
        ASSERT_TRUE(handler);
        handler->stream = stream;
        EXPECT_EQ(DownloadHandlerAudioClip::GetContent(request), nullptr) << "not sent yet";
        request->Send();
        ASSERT_TRUE(WaitUntilDone(request));
        ASSERT_EQ(request->GetResult(), DodadWebRequest::Success) << request->GetError();
        EXPECT_EQ(request->GetError(), "");
        auto clip = DownloadHandlerAudioClip::GetContent(request);
        ASSERT_TRUE(clip);
        EXPECT_EQ(DownloadHandlerAudioClip::GetContent(request), clip) << "the same clip every time";
        EXPECT_EQ(clip->GetChannels(), 2);
        EXPECT_EQ(clip->GetFrequency(), 22050);
        // 64 kbit/s at 22.05 kHz: 208- and 209-byte frames of 576 samples each.
        EXPECT_EQ(clip->GetLengthFrames() % 576, 0);
        EXPECT_GE(clip->GetLengthFrames(), 2 * 22050);
        if (stream) {
            EXPECT_EQ(clip->GetLoadType(), AudioClip::LoadTypeCompressed);
            EXPECT_EQ(clip->GetStorageBytes(), 0);
        } else {
            EXPECT_EQ(clip->GetLoadType(), AudioClip::LoadTypePcm);
            EXPECT_EQ(clip->GetStorageBytes(), static_cast<int64_t>(clip->GetLengthFrames()) * 2 * 2);
        }
    }
}

TEST(AudioClipRequests, FailuresCompleteWithTheirResultAndText) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t audioType;
        bool abortFirst;
        int32_t result;
        const char* error;
    } cases[] = {
        {{}, DodadWebRequest::AudioTypeMpeg, false, DodadWebRequest::DecodeFailed,
         "Unable to decode audio: the sound contains no usable MP3 frames"},
        {std::vector<uint8_t>(500, 0x20), DodadWebRequest::AudioTypeMpeg, false, DodadWebRequest::DecodeFailed,
         "Unable to decode audio: no MP3 frame could be decoded"},
        {{1, 2, 3}, 20, false, DodadWebRequest::DecodeFailed, "the host codec decodes MPEG audio only"},
        {{1, 2, 3}, DodadWebRequest::AudioTypeMpeg, true, DodadWebRequest::Aborted, "Request aborted"},
    };
    for (const Case& c : cases) {
        auto request = DodadWebRequest::CreateForAudioClip(c.bytes, c.audioType);
        if (c.abortFirst) {
            request->Abort();
            EXPECT_FALSE(request->IsDone()) << "an unsent request only remembers the abort";
        }
        request->Send();
        ASSERT_TRUE(WaitUntilDone(request));
        EXPECT_EQ(request->GetResult(), c.result) << c.error;
        EXPECT_EQ(request->GetError(), c.error);
        EXPECT_EQ(DownloadHandlerAudioClip::GetContent(request), nullptr) << c.error;
    }
}

TEST(AudioClipRequests, SendingTwiceThrowsAndTheFirstSendStands) {
    auto request = DodadWebRequest::CreateForAudioClip({}, DodadWebRequest::AudioTypeMpeg);
    request->Send();
    try {
        request->Send();
        FAIL() << "no exception";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "DodadWebRequest has already been sent; its original configuration cannot be changed.");
    }
    ASSERT_TRUE(WaitUntilDone(request));
    EXPECT_EQ(request->GetResult(), DodadWebRequest::DecodeFailed);
}

TEST(AudioClipRequests, GetContentChecksItsRequest) {
    try {
        DownloadHandlerAudioClip::GetContent(nullptr);
        FAIL() << "no exception";
    } catch (const ArgumentNullException& e) {
        EXPECT_STREQ(e.what(), "Value cannot be null. (Parameter 'request')");
    }
    auto request = DodadWebRequest::CreateForAudioClip({}, DodadWebRequest::AudioTypeMpeg);
    request->Dispose();  // lets go of the handler
    try {
        DownloadHandlerAudioClip::GetContent(request);
        FAIL() << "no exception";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "The request has no DownloadHandlerAudioClip.");
    }
}

TEST(AudioClipRequests, RequestsCompleteInTheOrderSentAndAnAbortWinsOverTheDecode) {
    if (!LameSound::Available()) GTEST_SKIP() << LameSound::kMissing;
    ASSERT_FALSE(RequestMp3().empty());
    std::vector<std::shared_ptr<DodadWebRequest>> requests;
    for (int i = 0; i < 4; ++i) {
        requests.push_back(DodadWebRequest::CreateForAudioClip(RequestMp3(), DodadWebRequest::AudioTypeMpeg));
        requests.back()->Send();
    }
    requests[2]->Abort();
    EXPECT_TRUE(requests[2]->IsDone()) << "a sent request completes at once when aborted";
    // Each earlier request is done when a later one is (one worker, in order).
    ASSERT_TRUE(WaitUntilDone(requests[3]));
    for (int i : {0, 1, 3}) EXPECT_EQ(requests[i]->GetResult(), DodadWebRequest::Success) << i;
    EXPECT_EQ(requests[2]->GetResult(), DodadWebRequest::Aborted);
    EXPECT_EQ(requests[2]->GetError(), "Request aborted");
    EXPECT_EQ(DownloadHandlerAudioClip::GetContent(requests[2]), nullptr);
}

}  // namespace

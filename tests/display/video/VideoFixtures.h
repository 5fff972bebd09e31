#pragma once
// A stub decoder registered for the tests' codecs, video characters built in memory, and
// a fixture that shows a video object at a ratio and reads back which frame it shows.
//
// Stub packets: byte 0 is the VP6 frame-type byte (top bit clear: key frame), byte 1 the
// frame number the picture should show, byte 2 a mode: 0 a 2 x 2 picture, 1 a 3 x 2
// picture, 0xE0 no picture, 0xE1 a frame whose planes are too short, 0xEE a decode
// failure, 0xEF a failure that is not the decoders' own exception.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/video/VideoObject.h"
#include "gfx/Texture.h"
#include "media/video/SorensonSparkDecoder.h"
#include "media/video/SwfVideoCodecs.h"
#include "media/video/VideoFrame.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/media/SwfVideoCharacter.h"

namespace VideoTest {

constexpr int32_t StubCodec = 4;   // VP6: key frames by the first byte's top bit
constexpr int32_t SparkCodec = 2;  // Sorenson: the stub derives from SorensonSparkDecoder
constexpr uint16_t VideoId = 7;

enum Mode : uint8_t { Small = 0, Wide = 1, NoPicture = 0xE0, ShortPlanes = 0xE1, Fail = 0xEE, ForeignFail = 0xEF };

struct DecoderLog {
    std::vector<int32_t> decoded;  // frame numbers, in decode order
    std::vector<int32_t> kinds;
    std::vector<std::string> events;
    int32_t created = 0;
    int32_t closed = 0;
    int32_t deblockingAtConfigure = -1;
};

inline DecoderLog& Log() {
    static DecoderLog log;
    return log;
}

inline std::shared_ptr<VideoFrame> StubDecode(const uint8_t* data, int32_t offset, int32_t length, int32_t kind) {
    if (!data || length < 3) throw VideoDecodeException("short packet");
    const uint8_t* p = data + offset;
    const int32_t number = p[1];
    Log().events.push_back("decode " + std::to_string(number));
    if (p[2] == Fail) throw VideoDecodeException("bad macroblock");
    if (p[2] == ForeignFail) throw std::runtime_error("inflate failed");
    if (p[2] == NoPicture) return nullptr;
    Log().decoded.push_back(number);
    Log().kinds.push_back(kind);
    auto frame = std::make_shared<VideoFrame>();
    frame->width = p[2] == Wide ? 3 : 2;
    frame->height = 2;
    for (int32_t y = 0; y < frame->height; ++y)
        for (int32_t x = 0; x < frame->width; ++x)
            frame->rgbPixels.insert(frame->rgbPixels.end(), {uint8_t(number), uint8_t(x), uint8_t(y)});
    if (p[2] == ShortPlanes) frame->rgbPixels.resize(5);
    return frame;
}

class StubDecoder : public IVideoDecoder {
public:
    int32_t CodecId() const override { return StubCodec; }
    void SetDisplaySize(int32_t width, int32_t height) override {
        Log().events.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void Reset() override { Log().events.push_back("reset"); }
    void Close() override {
        ++Log().closed;
        IVideoDecoder::Close();
    }
    std::shared_ptr<VideoFrame> Decode(const uint8_t* data, int32_t offset, int32_t length, int32_t, int32_t kind) override {
        return StubDecode(data, offset, length, kind);
    }
};

class StubSparkDecoder : public SorensonSparkDecoder {
public:
    void SetDisplaySize(int32_t, int32_t) override { Log().deblockingAtConfigure = deblockingMode; }
    void Reset() override {}
    std::shared_ptr<VideoFrame> Decode(const uint8_t* data, int32_t offset, int32_t length, int32_t, int32_t kind) override {
        return StubDecode(data, offset, length, kind);
    }
};

inline std::vector<uint8_t> Packet(int32_t number, bool key, uint8_t mode = Small) {
    return {uint8_t(key ? 0x00 : 0x80), uint8_t(number), mode};
}

struct FrameSpec {
    int32_t number;
    bool key;
    uint8_t mode = Small;
};

inline std::shared_ptr<SwfVideoCharacter> MakeVideo(uint16_t frameCount, const std::vector<FrameSpec>& frames,
                                                    uint8_t codec = StubCodec) {
    auto video = std::make_shared<SwfVideoCharacter>(VideoId);
    video->frameCount = frameCount;
    video->width = 2;
    video->height = 2;
    video->codecId = codec;
    for (const FrameSpec& f : frames)
        video->frames.Set(uint16_t(f.number), std::make_shared<const std::vector<uint8_t>>(Packet(f.number, f.key, f.mode)));
    return video;
}

// Frames 0 .. count - 1, key frames where listed.
inline std::shared_ptr<SwfVideoCharacter> KeyedVideo(uint16_t count, const std::set<int32_t>& keys) {
    std::vector<FrameSpec> frames;
    for (int32_t n = 0; n < count; ++n) frames.push_back({n, keys.count(n) != 0});
    return MakeVideo(count, frames);
}

class VideoObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log() = DecoderLog{};
        diagnostics->verbosity = 0;  // record warnings without logging them
        SwfVideoCodecs::Register(StubCodec, [] {
            ++Log().created;
            return std::make_unique<StubDecoder>();
        });
        SwfVideoCodecs::Register(SparkCodec, [] {
            ++Log().created;
            return std::make_unique<StubSparkDecoder>();
        });
    }
    void TearDown() override {
        SwfVideoCodecs::Register(StubCodec, nullptr);
        SwfVideoCodecs::Register(SparkCodec, nullptr);
    }

    VideoObject* Make(std::shared_ptr<SwfVideoCharacter> video) {
        VideoObject* object = VideoObject::New();
        object->videoCharacter = video;
        object->width = video->width;
        object->height = video->height;
        object->diagnostics = diagnostics;
        return object;
    }

    // Shows the object at a ratio; answers the frame numbers decoded for it.
    std::vector<int32_t> ShowAt(VideoObject* object, uint16_t ratio) {
        Log().decoded.clear();
        Log().kinds.clear();
        object->ratio = ratio;
        shown = object->GetCurrentPicture();
        return Log().decoded;
    }

    // The frame number the shown picture carries (red of its top-left pixel), -1 when none.
    int32_t ShownFrame() const {
        auto* texture = dynamic_cast<Gfx::Texture2D*>(shown.get());
        if (!texture) return -1;
        return texture->GetPixel32(0, texture->GetHeight() - 1).r;
    }

    int32_t Reported(const std::string& message) const {
        return diagnostics->IssueCount(SwfDiagnostics::Category::Rendering, message);
    }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    std::shared_ptr<Gfx::Texture> shown;
};

}  // namespace VideoTest

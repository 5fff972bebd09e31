#pragma once
// The one interface every compressed video picture is decoded through, whether it comes
// from a stream or from the frames embedded in a movie. A decoder belongs to exactly one
// consumer and is used on the main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "base/core/Exception.h"

struct VideoFrame;

// Every decode failure a decoder detects itself. Keeps its base's type name: scripts and
// messages see it as a plain Exception.
class VideoDecodeException : public Exception {
public:
    explicit VideoDecodeException(const std::string& message) : Exception(message) {}
    VideoDecodeException(const VideoDecodeException&) = default;
};

class IVideoDecoder {
public:
    // Frame kinds of Decode, from the FLV frame-type nibble (1 when the nibble is 1).
    static constexpr int32_t KeyFrame = 1;
    static constexpr int32_t InterFrame = 2;

    virtual ~IVideoDecoder() = default;
    // The FLV video codec id this instance decodes.
    virtual int32_t CodecId() const = 0;
    virtual bool Supports(int32_t codecId) const { return codecId == CodecId(); }
    // The display size the stream announces, once, right after the decoder is made. Only
    // decoders that crop their output use it.
    virtual void SetDisplaySize(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
    // Forgets every reference picture: the next picture must be a key frame.
    virtual void Reset() = 0;
    // Decodes the packet data[offset, offset + length). Empty when the packet produced no
    // picture. Frames handed out stay valid after later decodes and after the decoder is
    // gone. Throws VideoDecodeException on bad data.
    virtual std::shared_ptr<VideoFrame> Decode(const uint8_t* data, int32_t offset, int32_t length,
                                               int32_t timestamp, int32_t frameKind) = 0;
    // Called just before the decoder is destroyed.
    virtual void Close() { Reset(); }

protected:
    IVideoDecoder() = default;
    IVideoDecoder(const IVideoDecoder&) = default;
    IVideoDecoder& operator=(const IVideoDecoder&) = default;
};

#include "tests/support/swfwriter/MediaWriter.h"

#include <zlib.h>

#include <initializer_list>

namespace TestSwf {

namespace {

void Append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

void AppendBigEndian16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendPngChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    AppendBigEndian32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    AppendBigEndian32(out, static_cast<uint32_t>(crc32(0L, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::vector<uint8_t> MakeJpeg(const JpegStream& jpeg) {
    std::vector<uint8_t> out;
    if (jpeg.erroneousHeader) Append(out, {0xFF, 0xD9, 0xFF, 0xD8});
    Append(out, {0xFF, 0xD8});
    if (jpeg.withJfifHeader) {
        Append(out, {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                     0x00});
    }
    if (jpeg.withQuantTable) {
        Append(out, {0xFF, 0xDB, 0x00, 0x43, 0x00});
        out.insert(out.end(), 64, 0x01);
    }
    if (jpeg.withHuffmanTable) {
        // Class/id byte, 16 code counts, 12 symbols. The symbols spell a start-of-frame
        // header for 9 x 9 pixels, which only a scan that ignores the length would find.
        Append(out, {0xFF, 0xC4, 0x00, 0x1F, 0x00});
        Append(out, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
        Append(out, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x09, 0x00, 0x09, 0x03, 0x01, 0x22});
    }
    if (!jpeg.withoutFrame) {
        std::vector<uint8_t> frame{0xFF, jpeg.frameMarker, 0x00, 0x11, 0x08};
        AppendBigEndian16(frame, jpeg.height);
        AppendBigEndian16(frame, jpeg.width);
        Append(frame, {0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
        if (jpeg.cutFrameAfter && *jpeg.cutFrameAfter < frame.size()) {
            out.insert(out.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(*jpeg.cutFrameAfter));
            return out;
        }
        out.insert(out.end(), frame.begin(), frame.end());
    }
    Append(out, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
    Append(out, {0x12, 0x34, 0xFF, 0x00, 0x56});  // entropy-coded filler with a stuffed byte
    Append(out, {0xFF, 0xD9});
    return out;
}

std::vector<uint8_t> MakePng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    AppendBigEndian32(header, width);
    AppendBigEndian32(header, height);
    Append(header, {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace
    AppendPngChunk(out, "IHDR", header);
    AppendPngChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> MakeGif(uint16_t width, uint16_t height) {
    BitWriter w;
    w.WriteBytes("GIF89a");
    w.WriteU16(width);
    w.WriteU16(height);
    w.WriteU8(0);  // no global colour table
    w.WriteU8(0);  // background
    w.WriteU8(0);  // aspect
    w.WriteU8(0x3B);
    return w.Take();
}

std::vector<uint8_t> DefineBitsBody(uint16_t id, const std::vector<uint8_t>& image) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteBytes(image);
    return w.Take();
}

std::vector<uint8_t> DefineBitsJpegWithAlphaBody(const JpegWithAlpha& bitmap) {
    BitWriter w;
    w.WriteU16(bitmap.id);
    w.WriteU32(bitmap.alphaOffset.value_or(static_cast<uint32_t>(bitmap.image.size())));
    if (bitmap.deblocking) w.WriteS16(*bitmap.deblocking);
    w.WriteBytes(bitmap.image);
    w.WriteBytes(bitmap.alpha);
    return w.Take();
}

std::vector<uint8_t> DefineBitsLosslessBody(const Lossless& bitmap) {
    BitWriter w;
    w.WriteU16(bitmap.id);
    w.WriteU8(bitmap.format);
    w.WriteU16(bitmap.width);
    w.WriteU16(bitmap.height);
    if (bitmap.format == 3) w.WriteU8(bitmap.colorTableSize);
    w.WriteBytes(bitmap.zlibData);
    return w.Take();
}

std::vector<uint8_t> DefineSoundBody(const Sound& sound) {
    BitWriter w;
    w.WriteU16(sound.id);
    w.WriteUB(sound.format, 4);
    w.WriteUB(sound.rateBits, 2);
    w.WriteBit(sound.is16Bit);
    w.WriteBit(sound.isStereo);
    w.WriteU32(sound.sampleCount);
    w.WriteBytes(sound.data);
    return w.Take();
}

std::vector<uint8_t> SoundStreamHeadBody(const StreamHead& head) {
    BitWriter w;
    w.WriteUB(0, 4);  // reserved
    w.WriteUB(head.playbackRateBits, 2);
    w.WriteBit(head.playback16Bit);
    w.WriteBit(head.playbackStereo);
    w.WriteUB(head.format, 4);
    w.WriteUB(head.rateBits, 2);
    w.WriteBit(head.is16Bit);
    w.WriteBit(head.isStereo);
    w.WriteU16(head.sampleCount);
    if (head.latencySeek) w.WriteS16(*head.latencySeek);
    return w.Take();
}

void WriteSoundInfo(BitWriter& w, const SoundInfo& info) {
    w.WriteUB(0, 2);  // reserved
    w.WriteBit(info.syncStop);
    w.WriteBit(info.syncNoMultiple);
    w.WriteBit(info.envelope.has_value());
    w.WriteBit(info.loopCount.has_value());
    w.WriteBit(info.outPoint.has_value());
    w.WriteBit(info.inPoint.has_value());
    if (info.inPoint) w.WriteU32(*info.inPoint);
    if (info.outPoint) w.WriteU32(*info.outPoint);
    if (info.loopCount) w.WriteU16(*info.loopCount);
    if (info.envelope) {
        w.WriteU8(info.declaredEnvelopePoints.value_or(static_cast<uint8_t>(info.envelope->size())));
        for (const EnvelopePoint& point : *info.envelope) {
            w.WriteU32(point.position44);
            w.WriteU16(point.leftLevel);
            w.WriteU16(point.rightLevel);
        }
    }
}

std::vector<uint8_t> StartSoundBody(uint16_t soundId, const SoundInfo& info) {
    BitWriter w;
    w.WriteU16(soundId);
    WriteSoundInfo(w, info);
    return w.Take();
}

std::vector<uint8_t> StartSound2Body(const std::string& className, const SoundInfo& info) {
    BitWriter w;
    w.WriteString(className);
    WriteSoundInfo(w, info);
    return w.Take();
}

std::vector<uint8_t> DefineVideoStreamBody(const VideoStream& video) {
    BitWriter w;
    w.WriteU16(video.id);
    w.WriteU16(video.frameCount);
    w.WriteU16(video.width);
    w.WriteU16(video.height);
    w.WriteUB(0, 4);  // reserved
    w.WriteUB(video.deblocking, 3);
    w.WriteBit(video.smoothing);
    w.WriteU8(video.codecId);
    return w.Take();
}

std::vector<uint8_t> VideoFrameBody(uint16_t streamId, uint16_t frameNumber, const std::vector<uint8_t>& payload) {
    BitWriter w;
    w.WriteU16(streamId);
    w.WriteU16(frameNumber);
    w.WriteBytes(payload);
    return w.Take();
}

}  // namespace TestSwf

#pragma once
// The one reader through which every byte of a movie is parsed. It reads a window of a
// byte buffer, mixing little-endian byte reads with bit fields read most significant bit
// first, as the SWF format does. Every read checks against the window end only and every
// overrun throws SwfReadException naming absolute buffer offsets. Readers are cheap
// copyable values; copies share the buffer, which is never written.

#include <cstdint>
#include <string>
#include <vector>

#include "swf/SwfByteBlock.h"
#include "swf/SwfGeometry.h"
#include "swf/SwfReadException.h"

class SwfBitReader {
public:
    // Window = the whole buffer. A null buffer throws ArgumentNullException "data".
    explicit SwfBitReader(SwfByteBlock buffer);
    SwfBitReader(SwfByteBlock buffer, int64_t start, int64_t length);
    // Over borrowed bytes that must outlive the reader and its copies; blocks read from such
    // a reader are not registered in SwfBlockOrigins.
    SwfBitReader(const uint8_t* bytes, int64_t count);

    // A new reader on the same bytes; the window is validated against the whole buffer, not
    // against this reader's window.
    SwfBitReader Window(int64_t start, int64_t length) const;
    // Throws ArgumentOutOfRangeException "Reader window lies outside the buffer.".
    void SetWindow(int64_t start, int64_t length);
    // windowStart..windowEnd inclusive, else SwfReadException.
    void Seek(int64_t offset);
    // Aligns, then moves by count clamped to the window; never throws.
    void Skip(int64_t count);
    // Drops the rest of a partly read byte.
    void Align() {
        if (bitOffset_ != 0) {
            ++position_;
            bitOffset_ = 0;
        }
    }

    // 0 <= n <= 32; n = 0 reads nothing. Bit reads never align.
    uint32_t ReadUB(int32_t n);
    int32_t ReadSB(int32_t n);

    // Byte reads align first.
    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    float ReadFloat();
    uint32_t ReadEncodedU32();
    // Replaces the vector's contents with count bytes.
    void ReadBytes(int64_t count, std::vector<uint8_t>& out);
    // A new shared block of count bytes (or, when the thread's block cache replays this
    // buffer, the very block recorded at this position).
    SwfByteBlock ReadBlock(int64_t count);

    // Zero-terminated (or ending at the window end); UTF-8 from version 6, legacy text below.
    std::u16string ReadString(int version);
    // One length byte, then that many bytes, decoded as ReadString does.
    std::u16string ReadShortString(int version);
    // Zero-terminated, lenient UTF-8 whatever the version (ActionScript 3 names).
    std::u16string ReadUtf8String();

    // Records; each aligns before and after.
    SwfRect ReadRect();
    SwfMatrix ReadMatrix();
    SwfColorTransform ReadColorTransform();
    SwfColorTransform ReadColorTransformWithAlpha();

    // All offsets are absolute offsets into the buffer.
    int32_t Position() const { return position_; }
    int32_t BitOffset() const { return bitOffset_; }
    int32_t WindowStart() const { return windowStart_; }
    int32_t WindowEnd() const { return windowEnd_; }
    int32_t Remaining() const { return windowEnd_ - position_; }
    int32_t Length() const { return length_; }
    const uint8_t* Data() const { return data_; }
    // Null for a reader over borrowed bytes.
    const SwfByteBlock& Buffer() const { return buffer_; }

private:
    [[noreturn]] void ThrowByteOverrun(int64_t count) const;
    void RequireBytes(int64_t count) const {
        if (count > windowEnd_ - position_) ThrowByteOverrun(count);
    }
    // Offset of the first zero byte at or after position, or windowEnd.
    int32_t FindTerminator() const;
    std::u16string DecodeByVersion(int32_t start, int32_t count, int version) const;
    SwfColorTransform ReadColorTransformFields(bool withAlpha);

    SwfByteBlock buffer_;
    const uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    int32_t position_ = 0;
    int32_t bitOffset_ = 0;  // bits already taken from the byte at position_ (0..7)
    int32_t windowStart_ = 0;
    int32_t windowEnd_ = 0;
};

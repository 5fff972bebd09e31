#include "swf/SwfBitReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "swf/SwfBlockOrigins.h"
#include "swf/SwfLegacyText.h"

namespace {

constexpr const char* kWindowOutsideBuffer = "Reader window lies outside the buffer.";

[[noreturn]] void ThrowCountOutOfRange() {
    throw ArgumentOutOfRangeException(std::string(ExceptionText::ArgumentOutOfRange) + " (Parameter 'count')");
}

int32_t CheckedBufferLength(const SwfByteBlock& buffer) {
    if (!buffer) throw ArgumentNullException("data");
    // Offsets are 32-bit throughout the format; a larger buffer cannot be addressed.
    if (buffer->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw ArgumentOutOfRangeException(kWindowOutsideBuffer);
    }
    return static_cast<int32_t>(buffer->size());
}

}  // namespace

SwfBitReader::SwfBitReader(SwfByteBlock buffer) {
    length_ = CheckedBufferLength(buffer);
    buffer_ = std::move(buffer);
    data_ = buffer_->data();
    windowEnd_ = length_;
}

SwfBitReader::SwfBitReader(SwfByteBlock buffer, int64_t start, int64_t length) : SwfBitReader(std::move(buffer)) {
    SetWindow(start, length);
}

SwfBitReader::SwfBitReader(const uint8_t* bytes, int64_t count) {
    if (count < 0 || count > std::numeric_limits<int32_t>::max())
        throw ArgumentOutOfRangeException(kWindowOutsideBuffer);
    if (bytes == nullptr && count > 0) throw ArgumentNullException("data");
    data_ = bytes;
    length_ = static_cast<int32_t>(count);
    windowEnd_ = length_;
}

SwfBitReader SwfBitReader::Window(int64_t start, int64_t length) const {
    if (!buffer_ && data_ == nullptr && length > 0) throw ArgumentNullException("data");
    SwfBitReader reader(*this);
    reader.SetWindow(start, length);
    return reader;
}

void SwfBitReader::SetWindow(int64_t start, int64_t length) {
    // Checking each operand against the buffer length first keeps the sum from overflowing.
    if (start < 0 || length < 0 || start > length_ || length > length_ || start + length > length_) {
        throw ArgumentOutOfRangeException(kWindowOutsideBuffer);
    }
    windowStart_ = static_cast<int32_t>(start);
    windowEnd_ = static_cast<int32_t>(start + length);
    position_ = windowStart_;
    bitOffset_ = 0;
}

void SwfBitReader::Seek(int64_t offset) {
    if (offset < windowStart_ || offset > windowEnd_) {
        throw SwfReadException("Seek to " + std::to_string(offset) + " outside window [" +
                               std::to_string(windowStart_) + "," + std::to_string(windowEnd_) + "].");
    }
    position_ = static_cast<int32_t>(offset);
    bitOffset_ = 0;
}

void SwfBitReader::Skip(int64_t count) {
    Align();
    // count may be any 64-bit value; clamping it first keeps the sum from overflowing.
    count = std::clamp<int64_t>(count, -static_cast<int64_t>(length_) - 1, static_cast<int64_t>(length_) + 1);
    position_ = static_cast<int32_t>(std::clamp<int64_t>(position_ + count, windowStart_, windowEnd_));
}

void SwfBitReader::ThrowByteOverrun(int64_t count) const {
    throw SwfReadException("Read of " + std::to_string(count) + " byte(s) at " + std::to_string(position_) +
                           " exceeds window end " + std::to_string(windowEnd_) + ".");
}

uint32_t SwfBitReader::ReadUB(int32_t n) {
    if (n < 0 || n > 32) throw SwfReadException("Invalid unsigned bit width " + std::to_string(n) + ".");
    if (n == 0) return 0;
    if (windowEnd_ - position_ >= 8) {
        // Hot path of shape decoding: bitOffset + n <= 39, so one 64-bit load always holds the field.
        uint64_t word;
        std::memcpy(&word, data_ + position_, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        const uint32_t value = static_cast<uint32_t>((word << bitOffset_) >> (64 - n));
        const int32_t total = bitOffset_ + n;
        position_ += total >> 3;
        bitOffset_ = total & 7;
        return value;
    }
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (position_ >= windowEnd_) {
            throw SwfReadException("Bit read past end of window at " + std::to_string(position_) + ".");
        }
        value = (value << 1) | ((data_[position_] >> (7 - bitOffset_)) & 1u);
        if (++bitOffset_ == 8) {
            bitOffset_ = 0;
            ++position_;
        }
    }
    return value;
}

int32_t SwfBitReader::ReadSB(int32_t n) {
    const uint32_t bits = ReadUB(n);
    if (n == 0 || n == 32) return static_cast<int32_t>(bits);
    const int shift = 32 - n;
    return static_cast<int32_t>(bits << shift) >> shift;
}

uint8_t SwfBitReader::ReadU8() {
    Align();
    RequireBytes(1);
    return data_[position_++];
}

uint16_t SwfBitReader::ReadU16() {
    Align();
    RequireBytes(2);
    const uint16_t value = static_cast<uint16_t>(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return value;
}

uint32_t SwfBitReader::ReadU32() {
    Align();
    RequireBytes(4);
    const uint8_t* p = data_ + position_;
    const uint32_t value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    position_ += 4;
    return value;
}

float SwfBitReader::ReadFloat() {
    return std::bit_cast<float>(ReadU32());
}

uint32_t SwfBitReader::ReadEncodedU32() {
    Align();
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        RequireBytes(1);
        const uint8_t b = data_[position_++];
        value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);  // the fifth byte's bits above 31 drop out
        if ((b & 0x80) == 0) break;
    }
    return value;
}

void SwfBitReader::ReadBytes(int64_t count, std::vector<uint8_t>& out) {
    Align();
    if (count < 0) ThrowCountOutOfRange();
    RequireBytes(count);
    const uint8_t* p = data_ + position_;
    out.assign(p, p + count);
    position_ += static_cast<int32_t>(count);
}

SwfByteBlock SwfBitReader::ReadBlock(int64_t count) {
    Align();
    const int32_t start = position_;
    SwfByteBlockCache* cache = SwfByteBlockCache::Current();
    const bool cacheServesBuffer = cache != nullptr && buffer_ && cache->BufferId() == buffer_.get();
    if (cacheServesBuffer && !cache->IsRecording()) {
        SwfByteBlock recorded = cache->Find(start);
        if (recorded && static_cast<int64_t>(recorded->size()) == count) {
            position_ = static_cast<int32_t>(std::clamp<int64_t>(start + count, windowStart_, windowEnd_));
            return recorded;
        }
    }
    if (count < 0) ThrowCountOutOfRange();
    RequireBytes(count);
    auto block = std::make_shared<const std::vector<uint8_t>>(data_ + start, data_ + start + count);
    position_ = start + static_cast<int32_t>(count);
    if (buffer_ && block != buffer_) SwfBlockOrigins::Register(block, buffer_, start);
    if (cacheServesBuffer && cache->IsRecording()) cache->Record(start, block);
    return block;
}

int32_t SwfBitReader::FindTerminator() const {
    const int32_t available = windowEnd_ - position_;
    if (available == 0) return position_;
    const void* zero = std::memchr(data_ + position_, 0, static_cast<size_t>(available));
    return zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data_) : windowEnd_;
}

std::u16string SwfBitReader::DecodeByVersion(int32_t start, int32_t count, int version) const {
    if (count == 0) return {};
    if (version >= 6) return Utf8ToUtf16(data_ + start, static_cast<size_t>(count));
    return SwfLegacyText::Decode(data_, static_cast<size_t>(start), static_cast<size_t>(count));
}

std::u16string SwfBitReader::ReadString(int version) {
    Align();
    const int32_t start = position_;
    const int32_t end = FindTerminator();
    std::u16string text = DecodeByVersion(start, end - start, version);
    position_ = end;
    if (position_ < windowEnd_) ++position_;  // the terminator
    return text;
}

std::u16string SwfBitReader::ReadShortString(int version) {
    const int32_t count = ReadU8();
    RequireBytes(count);
    const int32_t start = position_;
    position_ += count;
    return DecodeByVersion(start, count, version);
}

std::u16string SwfBitReader::ReadUtf8String() {
    Align();
    const int32_t start = position_;
    const int32_t end = FindTerminator();
    std::u16string text =
        end > start ? Utf8ToUtf16Lenient(data_ + start, static_cast<size_t>(end - start)) : std::u16string();
    position_ = end;
    if (position_ < windowEnd_) ++position_;
    return text;
}

SwfRect SwfBitReader::ReadRect() {
    Align();
    const int32_t bits = static_cast<int32_t>(ReadUB(5));
    SwfRect rect;
    rect.xMin = ReadSB(bits);
    rect.xMax = ReadSB(bits);
    rect.yMin = ReadSB(bits);
    rect.yMax = ReadSB(bits);
    Align();
    return rect;
}

SwfMatrix SwfBitReader::ReadMatrix() {
    constexpr float kFixed16 = 1.0f / 65536.0f;
    Align();
    SwfMatrix m;
    if (ReadUB(1) != 0) {
        const int32_t bits = static_cast<int32_t>(ReadUB(5));
        m.a = static_cast<float>(ReadSB(bits)) * kFixed16;
        m.d = static_cast<float>(ReadSB(bits)) * kFixed16;
    }
    if (ReadUB(1) != 0) {
        const int32_t bits = static_cast<int32_t>(ReadUB(5));
        m.b = static_cast<float>(ReadSB(bits)) * kFixed16;
        m.c = static_cast<float>(ReadSB(bits)) * kFixed16;
    }
    const int32_t bits = static_cast<int32_t>(ReadUB(5));
    m.tx = static_cast<float>(ReadSB(bits));
    m.ty = static_cast<float>(ReadSB(bits));
    Align();
    return m;
}

SwfColorTransform SwfBitReader::ReadColorTransformFields(bool withAlpha) {
    Align();
    const bool hasAdd = ReadUB(1) != 0;
    const bool hasMult = ReadUB(1) != 0;
    const int32_t bits = static_cast<int32_t>(ReadUB(4));
    SwfColorTransform t;
    if (hasMult) {
        t.redMultiplier = static_cast<float>(ReadSB(bits)) / 256.0f;
        t.greenMultiplier = static_cast<float>(ReadSB(bits)) / 256.0f;
        t.blueMultiplier = static_cast<float>(ReadSB(bits)) / 256.0f;
        if (withAlpha) t.alphaMultiplier = static_cast<float>(ReadSB(bits)) / 256.0f;
    }
    if (hasAdd && bits > 0) {
        t.redOffset = static_cast<float>(ReadSB(bits)) / 255.0f;
        t.greenOffset = static_cast<float>(ReadSB(bits)) / 255.0f;
        t.blueOffset = static_cast<float>(ReadSB(bits)) / 255.0f;
        if (withAlpha) t.alphaOffset = static_cast<float>(ReadSB(bits)) / 255.0f;
    }
    Align();
    return t;
}

SwfColorTransform SwfBitReader::ReadColorTransform() {
    return ReadColorTransformFields(false);
}

SwfColorTransform SwfBitReader::ReadColorTransformWithAlpha() {
    return ReadColorTransformFields(true);
}

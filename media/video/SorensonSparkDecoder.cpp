#include "media/video/SorensonSparkDecoder.h"

namespace {

// MSB-first bit reader; a read past the end fails and stays failed.
class HeaderBits {
public:
    HeaderBits(const uint8_t* bytes, int32_t length) : bytes_(bytes), bitsLeft_(length > 0 && bytes ? int64_t(length) * 8 : 0) {}

    bool Read(int32_t count, uint32_t& value) {
        if (failed_ || bitsLeft_ < count) {
            failed_ = true;
            return false;
        }
        value = 0;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t byte = bytes_[position_ >> 3];
            value = (value << 1) | ((byte >> (7 - (position_ & 7))) & 1u);
            ++position_;
        }
        bitsLeft_ -= count;
        return true;
    }

private:
    const uint8_t* bytes_;
    int64_t bitsLeft_;
    int64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace

// Picture header: 17-bit start code 0x00001, 5-bit version (0 or 1), 8-bit temporal
// reference, 3-bit size code (0: 8-bit width and height follow, 1: 16-bit width and
// height follow, 2 to 6: fixed sizes, 7 reserved), then the 2-bit picture type
// (0 intra, 1 inter, 2 disposable inter).
bool SorensonSparkDecoder::IsKeyFrame(const uint8_t* bytes, int32_t length) {
    HeaderBits bits(bytes, length);
    uint32_t startCode, version, temporalReference, sizeCode, pictureType, dimensions;
    if (!bits.Read(17, startCode) || startCode != 1) return false;
    if (!bits.Read(5, version) || version > 1) return false;
    if (!bits.Read(8, temporalReference) || !bits.Read(3, sizeCode)) return false;
    if (sizeCode == 7) return false;
    if (sizeCode == 0 && !bits.Read(16, dimensions)) return false;
    if (sizeCode == 1 && !bits.Read(32, dimensions)) return false;
    return bits.Read(2, pictureType) && pictureType == 0;
}

// The intra-picture test on Sorenson Spark picture headers.

#include <gtest/gtest.h>

#include <vector>

#include "media/video/SorensonSparkDecoder.h"

namespace {

class BitWriter {
public:
    BitWriter& Put(uint32_t value, int32_t count) {
        for (int32_t i = count - 1; i >= 0; --i) {
            if (bit_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= uint8_t(0x80 >> bit_);
            bit_ = (bit_ + 1) & 7;
        }
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int32_t bit_ = 0;
};

struct Header {
    uint32_t startCode = 1;
    uint32_t version = 0;
    uint32_t sizeCode = 2;
    uint32_t pictureType = 0;
};

// The header through the picture type, then deblocking flag and quantizer as a decoder
// would find them.
std::vector<uint8_t> Build(const Header& h) {
    BitWriter w;
    w.Put(h.startCode, 17).Put(h.version, 5).Put(0x5A, 8).Put(h.sizeCode, 3);
    if (h.sizeCode == 0) w.Put(64, 8).Put(48, 8);
    if (h.sizeCode == 1) w.Put(1000, 16).Put(700, 16);
    w.Put(h.pictureType, 2).Put(1, 1).Put(9, 5);
    return w.Bytes();
}

// Bytes needed to hold the header through the picture type.
int32_t HeaderBytes(uint32_t sizeCode) {
    const int32_t bits = 17 + 5 + 8 + 3 + (sizeCode == 0 ? 16 : sizeCode == 1 ? 32 : 0) + 2;
    return (bits + 7) / 8;
}

}  // namespace

TEST(SorensonKeyFrame, ThePictureTypeDecides) {
    struct Case {
        Header header;
        bool key;
    };
    const Case cases[] = {
        {{1, 0, 2, 0}, true},   // intra, fixed size
        {{1, 0, 2, 1}, false},  // inter
        {{1, 0, 2, 2}, false},  // disposable inter
        {{1, 0, 2, 3}, false},  // reserved
        {{1, 1, 5, 0}, true},   // version 1
        {{1, 0, 0, 0}, true},   // 8-bit custom size
        {{1, 0, 0, 1}, false},
        {{1, 0, 1, 0}, true},   // 16-bit custom size
        {{1, 0, 1, 2}, false},
        {{1, 0, 6, 0}, true},
    };
    for (const Case& c : cases) {
        const auto bytes = Build(c.header);
        EXPECT_EQ(SorensonSparkDecoder::IsKeyFrame(bytes.data(), int32_t(bytes.size())), c.key)
            << "size " << c.header.sizeCode << " type " << c.header.pictureType << " version " << c.header.version;
    }
}

TEST(SorensonKeyFrame, MalformedHeadersAreNeverKeyFrames) {
    const Header cases[] = {
        {0, 0, 2, 0},  // no start code
        {3, 0, 2, 0},  // wrong start code
        {1, 2, 2, 0},  // unknown version
        {1, 31, 2, 0},
        {1, 0, 7, 0},  // reserved size code
    };
    for (const Header& h : cases) {
        const auto bytes = Build(h);
        EXPECT_FALSE(SorensonSparkDecoder::IsKeyFrame(bytes.data(), int32_t(bytes.size())))
            << h.startCode << " " << h.version << " " << h.sizeCode;
    }
}

TEST(SorensonKeyFrame, TruncatedHeadersAreNeverKeyFrames) {
    for (uint32_t sizeCode : {0u, 1u, 2u}) {
        const auto bytes = Build({1, 0, sizeCode, 0});
        const int32_t full = HeaderBytes(sizeCode);
        ASSERT_TRUE(SorensonSparkDecoder::IsKeyFrame(bytes.data(), full)) << sizeCode;
        for (int32_t length = 0; length < full; ++length) {
            // Copy so that a read past the length lands outside the buffer for the sanitizer.
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
            EXPECT_FALSE(SorensonSparkDecoder::IsKeyFrame(prefix.data(), length)) << sizeCode << " " << length;
        }
    }
    EXPECT_FALSE(SorensonSparkDecoder::IsKeyFrame(nullptr, 10));
    const auto bytes = Build({});
    EXPECT_FALSE(SorensonSparkDecoder::IsKeyFrame(bytes.data(), -1));
}

#pragma once
// Sorenson Spark, the H.263 variant of FLV codec 2.
//
// The picture decoding is not built yet: the class is abstract and carries what its users
// already need, the deblocking mode they write before configuring it and the key-frame
// test on the picture header.

#include <cstdint>

#include "media/video/IVideoDecoder.h"

class SorensonSparkDecoder : public IVideoDecoder {
public:
    static constexpr int32_t Codec = 2;

    int32_t CodecId() const override { return Codec; }

    // Written by the owner: before each decode by the stream player, once at creation by
    // the embedded-video display object. 0 when made.
    int32_t deblockingMode = 0;

    // Whether the picture header of a frame says intra picture. False for a header that
    // is truncated or malformed (wrong start code, unknown version, reserved size code).
    static bool IsKeyFrame(const uint8_t* bytes, int32_t length);
};

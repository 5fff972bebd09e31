#pragma once
// The facts of a movie file's header: the 8-byte file header and the frame size, rate
// and count that open the (decompressed) body. SwfParser::ReadHeader builds one; it is
// shared and never changed afterwards.

#include <cstdint>
#include <memory>

#include "swf/SwfByteBlock.h"
#include "swf/SwfGeometry.h"

namespace SwfCompression {
inline constexpr int32_t None = 0;  // 'F'
inline constexpr int32_t Zlib = 1;  // 'C'
inline constexpr int32_t Lzma = 2;  // 'Z'
}  // namespace SwfCompression

struct SwfHeader {
    int32_t compression = SwfCompression::None;
    int32_t version = 0;
    // The file length field; above 0x20000000 it is not believed and holds body length + 8.
    uint32_t declaredLength = 0;
    // Bytes given to ReadHeader (compressed, when the file is).
    int32_t fileLength = 0;
    // min(declaredLength, body length + 8) for a believed length field, else body length + 8.
    int32_t effectiveLength = 0;
    SwfRect frameBounds;
    // Frames per second; a stored rate of 2/256 or less reads as 12.
    float frameRate = 0.0f;
    // The 8.8 rate exactly as stored.
    double frameRateExact = 0.0;
    int32_t frameCount = 0;
};

// What ReadHeader returns: the header and every byte after the 8-byte file header,
// decompressed.
struct SwfHeaderResult {
    std::shared_ptr<const SwfHeader> header;
    SwfByteBlock body;
};

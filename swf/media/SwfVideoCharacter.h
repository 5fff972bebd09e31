#pragma once
// Embedded video (DefineVideoStream) and the frames that VideoFrame tags add to it. The
// payloads stay encoded; video objects hand them to the decoder chosen by codecId.

#include <cstdint>

#include "base/core/Dictionary.h"
#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"

// CodecID values, in the numbering that SWF and FLV share.
struct SwfVideoCodec {
    enum : uint8_t {
        SorensonH263 = 2,
        ScreenVideo = 3,
        Vp6 = 4,
        Vp6Alpha = 5,
        ScreenVideo2 = 6,
        Avc = 7,
    };
};

// The one kind registered even under id 0.
class SwfVideoCharacter : public SwfCharacter {
public:
    using SwfCharacter::SwfCharacter;

    uint16_t frameCount = 0;  // NumFrames as declared; frame numbers are not checked against it
    uint16_t width = 0;       // pixels
    uint16_t height = 0;
    uint8_t deblocking = 0;  // 3 bits
    bool smoothing = false;
    uint8_t codecId = 0;  // as stored
    // Frame number -> VideoFrame payload; a later payload for a number replaces the earlier.
    Dictionary<uint16_t, SwfByteBlock> frames;
};

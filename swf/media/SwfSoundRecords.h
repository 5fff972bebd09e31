#pragma once
// Sound records: event sounds (DefineSound), how a start plays them (SOUNDINFO), the
// timeline's start commands (StartSound, StartSound2) and the stream header of a
// timeline (SoundStreamHead, SoundStreamHead2). Nothing is decoded here: the audio codecs
// decode the data and the sound mixer plays it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"

// SoundFormat values. Mp3At8kHz never reaches a record: it is stored as Mp3.
struct SwfSoundFormat {
    enum : int32_t {
        UncompressedNativeEndian = 0,
        Adpcm = 1,
        Mp3 = 2,
        UncompressedLittleEndian = 3,
        Nellymoser16kHz = 4,
        Nellymoser8kHz = 5,
        Nellymoser = 6,
        Speex = 11,
        Mp3At8kHz = 14,
    };

    // Mp3At8kHz -> Mp3; every other value as it is.
    static int32_t Stored(int32_t format) noexcept { return format == Mp3At8kHz ? Mp3 : format; }
    // Hz of a format as read (before Stored) with its 2-bit rate field: the Nellymoser
    // 16/8 kHz, Speex and 8 kHz MP3 formats have fixed rates; the rest use the field.
    static int32_t SampleRate(int32_t format, uint32_t rateBits) noexcept;
};

class SwfSoundCharacter : public SwfCharacter {
public:
    using SwfCharacter::SwfCharacter;

    int32_t format = SwfSoundFormat::UncompressedNativeEndian;
    int32_t sampleRate = 5512;
    bool is16Bit = false;
    bool isStereo = false;
    uint32_t sampleCount = 0;
    // Exactly one of these holds the sound data: a window into the movie body when the
    // tag was read from it, else a copy.
    SwfByteBlock data;
    SwfBodySlice dataSlice;

    // The bytes, wherever they are held (null when there are none).
    const uint8_t* Bytes() const noexcept;
    int32_t ByteCount() const noexcept;
    // The sound's own block itself when it has one (an empty one included), otherwise a
    // copy of its window into the movie body (null when the window lies outside it).
    SwfByteBlock GetData() const;
};

struct SwfSoundStreamHeader {
    int32_t format = SwfSoundFormat::UncompressedNativeEndian;
    int32_t sampleRate = 5512;
    bool is16Bit = false;
    bool isStereo = false;
    uint16_t sampleCount = 0;  // samples per frame
    int16_t latencySeek = 0;   // MP3 only
};

struct SwfSoundEnvelopePoint {
    uint32_t position44 = 0;  // in samples at 44.1 kHz
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;

    bool operator==(const SwfSoundEnvelopePoint&) const = default;
};

// SOUNDINFO.
struct SwfSoundInfo {
    bool syncStop = false;
    bool syncNoMultiple = false;
    bool hasInPoint = false;
    uint32_t inPoint = 0;  // in samples at 44.1 kHz
    bool hasOutPoint = false;
    uint32_t outPoint = 0;
    bool hasLoops = false;
    uint16_t loopCount = 1;
    // Engaged when the record has an envelope; it holds as many points as announced, the
    // ones the tag had no room for all zero.
    std::optional<std::vector<SwfSoundEnvelopePoint>> envelope;
};

struct SwfStartSoundCommand {
    uint16_t soundId = 0;                          // StartSound; 0 for StartSound2
    std::optional<std::u16string> soundClassName;  // StartSound2
    std::shared_ptr<SwfSoundInfo> soundInfo;
};

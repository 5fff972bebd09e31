// Readers of DefineSound, SOUNDINFO, StartSound/StartSound2 and the stream headers.

#include <vector>

#include "swf/SwfParser.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

constexpr int32_t kRates[4] = {5512, 11025, 22050, 44100};

// position44 (uint32), left level (uint16), right level (uint16).
constexpr int32_t kEnvelopePointBytes = 8;

}  // namespace

int32_t SwfSoundFormat::SampleRate(int32_t format, uint32_t rateBits) noexcept {
    switch (format) {
        case Nellymoser16kHz:
        case Speex:
            return 16000;
        case Nellymoser8kHz:
        case Mp3At8kHz:
            return 8000;
        default:
            return kRates[rateBits & 3];
    }
}

const uint8_t* SwfSoundCharacter::Bytes() const noexcept {
    if (!dataSlice.IsEmpty()) return dataSlice.Data();
    return data && !data->empty() ? data->data() : nullptr;
}

int32_t SwfSoundCharacter::ByteCount() const noexcept {
    if (!dataSlice.IsEmpty()) return dataSlice.length;
    return data ? static_cast<int32_t>(data->size()) : 0;
}

SwfByteBlock SwfSoundCharacter::GetData() const {
    if (data) return data;
    return dataSlice.Copy();
}

void SwfParser::DefineSound(SwfBitReader& reader) {
    auto character = std::make_shared<SwfSoundCharacter>(reader.ReadU16());
    const auto format = static_cast<int32_t>(reader.ReadUB(4));
    const uint32_t rateBits = reader.ReadUB(2);
    character->format = SwfSoundFormat::Stored(format);
    character->sampleRate = SwfSoundFormat::SampleRate(format, rateBits);
    character->is16Bit = reader.ReadUB(1) != 0;
    character->isStereo = reader.ReadUB(1) != 0;
    character->sampleCount = reader.ReadU32();
    if (TryShareBody(reader, character->dataSlice)) {
        reader.Skip(reader.Remaining());
    } else {
        reader.Align();
        std::vector<uint8_t> bytes;
        reader.ReadBytes(reader.Remaining(), bytes);
        character->data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    }
    movie->AddCharacter(character);
}

std::shared_ptr<SwfSoundStreamHeader> SwfParser::ReadSoundStreamHead(SwfBitReader& reader) {
    auto header = std::make_shared<SwfSoundStreamHeader>();
    reader.ReadUB(4);  // reserved
    reader.ReadUB(4);  // playback rate, size and type: advisory, the stream's own fields rule
    const auto format = static_cast<int32_t>(reader.ReadUB(4));
    const uint32_t rateBits = reader.ReadUB(2);
    header->format = SwfSoundFormat::Stored(format);
    header->sampleRate = SwfSoundFormat::SampleRate(format, rateBits);
    header->is16Bit = reader.ReadUB(1) != 0;
    header->isStereo = reader.ReadUB(1) != 0;
    header->sampleCount = reader.ReadU16();
    // Some writers leave LatencySeek out; the header stands without it.
    if (header->format == SwfSoundFormat::Mp3 && reader.Remaining() >= 2) {
        header->latencySeek = static_cast<int16_t>(reader.ReadU16());
    }
    return header;
}

std::shared_ptr<SwfSoundInfo> SwfParser::ReadSoundInfo(SwfBitReader& reader) {
    auto info = std::make_shared<SwfSoundInfo>();
    reader.ReadUB(2);  // reserved
    info->syncStop = reader.ReadUB(1) != 0;
    info->syncNoMultiple = reader.ReadUB(1) != 0;
    const bool hasEnvelope = reader.ReadUB(1) != 0;
    info->hasLoops = reader.ReadUB(1) != 0;
    info->hasOutPoint = reader.ReadUB(1) != 0;
    info->hasInPoint = reader.ReadUB(1) != 0;
    reader.Align();
    if (info->hasInPoint) info->inPoint = reader.ReadU32();
    if (info->hasOutPoint) info->outPoint = reader.ReadU32();
    if (info->hasLoops) info->loopCount = reader.ReadU16();
    if (hasEnvelope) {
        const uint8_t announced = reader.ReadU8();
        // The announced count is kept even when the tag ends early: the missing points are
        // zero, as the players that wrote such files expect.
        std::vector<SwfSoundEnvelopePoint>& points = info->envelope.emplace(announced);
        for (SwfSoundEnvelopePoint& point : points) {
            if (reader.Remaining() < kEnvelopePointBytes) break;
            point.position44 = reader.ReadU32();
            point.leftLevel = reader.ReadU16();
            point.rightLevel = reader.ReadU16();
        }
    }
    return info;
}

void SwfParser::StartSound(SwfBitReader& reader, SwfTimeline& timeline, bool isStartSound2) {
    auto command = std::make_shared<SwfStartSoundCommand>();
    if (isStartSound2) {
        command->soundClassName = ReadName(reader);
    } else {
        command->soundId = reader.ReadU16();
    }
    command->soundInfo = ReadSoundInfo(reader);
    timeline.CurrentFrame().AddStartSound(std::move(command));
}

// Readers of DefineVideoStream and VideoFrame.

#include <vector>

#include "swf/SwfParser.h"
#include "swf/media/SwfVideoCharacter.h"

void SwfParser::DefineVideoStream(SwfBitReader& reader) {
    auto character = std::make_shared<SwfVideoCharacter>(reader.ReadU16());
    character->frameCount = reader.ReadU16();
    character->width = reader.ReadU16();
    character->height = reader.ReadU16();
    reader.ReadUB(4);  // reserved
    character->deblocking = static_cast<uint8_t>(reader.ReadUB(3));
    character->smoothing = reader.ReadUB(1) != 0;
    character->codecId = reader.ReadU8();
    movie->AddCharacter(character);
}

void SwfParser::VideoFrame(SwfBitReader& reader) {
    const uint16_t streamId = reader.ReadU16();
    const uint16_t frameNumber = reader.ReadU16();
    auto* video = dynamic_cast<SwfVideoCharacter*>(movie->GetCharacter(streamId).get());
    if (!video) return;
    std::vector<uint8_t> payload;
    reader.ReadBytes(reader.Remaining(), payload);
    video->frames.Set(frameNumber, std::make_shared<const std::vector<uint8_t>>(std::move(payload)));
}

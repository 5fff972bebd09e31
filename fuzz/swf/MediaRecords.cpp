// Runs the bitmap, sound and video readers through the tag dispatch on a stream of
// fuzzed tags into one movie, so VideoFrame finds the streams defined before it.
//
// Input: byte 0 is the movie flavour (bits 0-5 the SWF version, bit 6 ActionScript 3).
// Then records: a selector byte (low bits pick the tag code, bit 7 dispatches into a
// sprite timeline at depth 1 instead of the main one), a little-endian uint16 length
// (clamped to what is left) and that many body bytes. The whole input is the movie body,
// so sound data is read as windows into it. Besides the sanitizers, the target checks
// that only SwfReadException escapes and that the records hold what the readers promise.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "swf/SwfParser.h"
#include "swf/SwfReadException.h"
#include "swf/SwfTags.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/media/SwfSoundRecords.h"
#include "swf/media/SwfVideoCharacter.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr int32_t kCodes[] = {
    SwfTags::DefineBits,         SwfTags::DefineBitsJpeg2,     SwfTags::DefineBitsJpeg3,  SwfTags::DefineBitsJpeg4,
    SwfTags::DefineBitsLossless, SwfTags::DefineBitsLossless2, SwfTags::DefineSound,      SwfTags::StartSound,
    SwfTags::StartSound2,        SwfTags::SoundStreamHead,     SwfTags::SoundStreamHead2, SwfTags::DefineVideoStream,
    SwfTags::VideoFrame,         SwfTags::JpegTables,          SwfTags::ShowFrame,
};

bool IsKnownRate(int32_t rate) {
    return rate == 5512 || rate == 8000 || rate == 11025 || rate == 16000 || rate == 22050 || rate == 44100;
}

void CheckHeader(const SwfSoundStreamHeader* header) {
    if (!header) return;
    Check(IsKnownRate(header->sampleRate));
    Check(header->format != SwfSoundFormat::Mp3At8kHz && header->format >= 0 && header->format <= 15);
    if (header->format != SwfSoundFormat::Mp3) Check(header->latencySeek == 0);
}

void CheckFrames(const SwfTimeline& timeline) {
    for (const auto& frame : timeline.frames) {
        for (const auto& command : frame->startSounds) {
            Check(command && command->soundInfo);
            Check(command->soundId == 0 || !command->soundClassName);
            const SwfSoundInfo& info = *command->soundInfo;
            if (!info.hasLoops) Check(info.loopCount == 1);
            if (!info.hasInPoint) Check(info.inPoint == 0);
            if (!info.hasOutPoint) Check(info.outPoint == 0);
            if (info.envelope) Check(info.envelope->size() <= 255);
        }
    }
}

void CheckCharacters(const SwfMovie& movie) {
    for (const auto& [id, character] : movie.characters) {
        Check(character && character->id == id);
        if (const auto* bitmap = dynamic_cast<const SwfBitmapCharacter*>(character.get())) {
            Check(bitmap->data != nullptr);
            Check(bitmap->format >= SwfBitmapFormat::JpegWithTables && bitmap->format <= SwfBitmapFormat::Lossless);
            Check(bitmap->width >= 0 && bitmap->height >= 0);
            if (bitmap->alphaData) Check(bitmap->format == SwfBitmapFormat::JpegWithAlpha);
            if (bitmap->format != SwfBitmapFormat::Lossless) Check(bitmap->losslessFormat == 0 && !bitmap->hasAlpha);
        } else if (const auto* sound = dynamic_cast<const SwfSoundCharacter*>(character.get())) {
            Check(IsKnownRate(sound->sampleRate));
            Check(sound->format != SwfSoundFormat::Mp3At8kHz);
            Check(sound->data == nullptr);  // the reader always runs on the movie body here
            const SwfBodySlice& slice = sound->dataSlice;
            Check(slice.offset >= 0 && slice.length >= 0);
            if (!slice.IsEmpty()) {
                Check(slice.buffer == movie.body);
                Check(static_cast<size_t>(slice.offset) + static_cast<size_t>(slice.length) <= slice.buffer->size());
            }
        } else if (const auto* video = dynamic_cast<const SwfVideoCharacter*>(character.get())) {
            Check(video->deblocking <= 7);
            for (const auto& [frame, payload] : video->frames) Check(payload != nullptr);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    SwfParser parser(diagnostics);
    parser.version = data[0] & 0x3F;
    parser.movie = std::make_shared<SwfMovie>();
    parser.movie->isActionScript3 = (data[0] & 0x40) != 0;
    auto body = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    parser.movie->body = body;
    SwfTimeline sprite;

    size_t pos = 1;
    while (pos + 3 <= size) {
        const uint8_t selector = data[pos];
        const int32_t code = kCodes[(selector & 0x7F) % std::size(kCodes)];
        const size_t declared = static_cast<size_t>(data[pos + 1] | data[pos + 2] << 8);
        pos += 3;
        const size_t length = std::min(declared, size - pos);
        SwfTimeline& timeline = (selector & 0x80) != 0 ? sprite : *parser.movie->mainTimeline;
        SwfBitReader reader = SwfBitReader(body).Window(static_cast<int64_t>(pos), static_cast<int64_t>(length));
        try {
            parser.DispatchTag(code, reader, timeline, &timeline == &sprite ? 1 : 0);
        } catch (const SwfReadException&) {
            // malformed input: the expected failure, the tag is dropped
        }
        Check(reader.Position() >= reader.WindowStart() && reader.Position() <= reader.WindowEnd());
        pos += length;
    }

    CheckCharacters(*parser.movie);
    CheckFrames(*parser.movie->mainTimeline);
    CheckFrames(sprite);
    CheckHeader(parser.movie->mainSoundStreamHead.get());
    CheckHeader(sprite.soundStreamHead.get());
    Check(parser.movie->mainSoundStreamHead == parser.movie->mainTimeline->soundStreamHead);
    return 0;
}

#include "audio/codecs/SwfStreamingSound.h"

#include <algorithm>
#include <string>

#include "swf/SwfTimeline.h"
#include "swf/media/SwfSoundRecords.h"

std::shared_ptr<SwfStreamingSound> SwfStreamingSound::Decode(const SwfTimeline* timeline,
                                                             const std::shared_ptr<SwfSoundStreamHeader>& header) {
    if (!timeline || !header || timeline->frames.empty()) return nullptr;
    auto result = std::make_shared<SwfStreamingSound>();
    std::vector<uint8_t> buffer;
    std::vector<float> output;
    int64_t position = 0;
    bool sawBlock = false;
    const int32_t format = header->format;
    const int32_t channels = header->isStereo ? 2 : 1;
    // A temporary character for decoding one ADPCM block as a whole sound.
    SwfSoundCharacter adpcmBlock(0);
    adpcmBlock.format = SwfSoundFormat::Adpcm;
    adpcmBlock.sampleRate = header->sampleRate;
    adpcmBlock.is16Bit = header->is16Bit;
    adpcmBlock.isStereo = header->isStereo;

    const auto clampPosition = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
    };
    for (size_t index = 0; index < timeline->frames.size(); ++index) {
        const SwfFrame* frame = timeline->frames[index].get();
        if (!frame || !frame->soundStreamBlock || frame->soundStreamBlock->empty()) continue;
        const std::vector<uint8_t>& block = *frame->soundStreamBlock;
        const auto frameIndex = static_cast<int32_t>(index);
        sawBlock = true;
        switch (format) {
            case SwfSoundFormat::Mp3: {
                if (block.size() < 4) break;
                const uint16_t sampleCount = static_cast<uint16_t>(block[0] | (block[1] << 8));
                const auto seek = static_cast<int16_t>(block[2] | (block[3] << 8));
                result->blockStarts.Set(frameIndex, clampPosition(std::max<int64_t>(0, position + seek)));
                buffer.insert(buffer.end(), block.begin() + 4, block.end());
                position += sampleCount;
                break;
            }
            case SwfSoundFormat::Adpcm: {
                result->blockStarts.Set(frameIndex, clampPosition(position));
                buffer.insert(buffer.end(), block.begin(), block.end());
                adpcmBlock.data = frame->soundStreamBlock;
                std::string error;
                auto decoded = SwfSoundDecoding::DecodeSound(&adpcmBlock, error);
                if (decoded && decoded->channels >= 1 && decoded->FrameCount() > 0) {
                    output.insert(output.end(), decoded->samples.begin(),
                                  decoded->samples.begin() +
                                      static_cast<std::ptrdiff_t>(decoded->FrameCount()) * decoded->channels);
                    position += decoded->FrameCount();
                }
                break;
            }
            case SwfSoundFormat::UncompressedNativeEndian:
            case SwfSoundFormat::UncompressedLittleEndian:
                result->blockStarts.Set(frameIndex, clampPosition(position));
                buffer.insert(buffer.end(), block.begin(), block.end());
                position += static_cast<int64_t>(block.size()) / (channels * (header->is16Bit ? 2 : 1));
                break;
            default:
                // Nellymoser, Speex until it is decoded, and unknown formats: the head's
                // samples per block.
                result->blockStarts.Set(frameIndex, clampPosition(position));
                buffer.insert(buffer.end(), block.begin(), block.end());
                position += header->sampleCount;
                break;
        }
    }
    if (!sawBlock || buffer.empty()) return nullptr;
    if (format == SwfSoundFormat::Adpcm && !output.empty()) {
        auto sound = std::make_shared<DecodedSound>();
        sound->samples = std::move(output);
        sound->channels = channels;
        sound->sampleRate = header->sampleRate;
        result->decodedSound = std::move(sound);
    }
    result->streamHeader = header;
    result->streamBytes = std::make_shared<const std::vector<uint8_t>>(std::move(buffer));
    result->totalSamples = clampPosition(position);
    return result;
}

bool SwfStreamingSound::TryGetBlockTime(int32_t frameIndex, float& seconds) const {
    seconds = 0;
    const int32_t* start = blockStarts.FindValue(frameIndex);
    if (!start) return false;
    const int32_t rate = streamHeader ? streamHeader->sampleRate : 44100;
    if (rate < 1) return false;
    seconds = static_cast<float>(static_cast<double>(*start) / rate);
    return true;
}

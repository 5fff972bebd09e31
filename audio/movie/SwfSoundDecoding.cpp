#include "audio/movie/SwfSoundDecoding.h"

#include "audio/codecs/Mp3FrameScan.h"
#include "audio/mixer/CompressedMp3.h"
#include "swf/SwfTimeline.h"

namespace {

std::shared_ptr<DecodedSound> DecodePcm(const uint8_t* bytes, int32_t count, bool is16Bit, bool stereo,
                                        int32_t rate) {
    auto sound = std::make_shared<DecodedSound>();
    sound->channels = stereo ? 2 : 1;
    sound->frequency = rate;
    const int32_t width = is16Bit ? 2 : 1;
    const int32_t frames = count / (width * sound->channels);
    sound->samples.resize(static_cast<size_t>(frames) * sound->channels);
    for (size_t i = 0; i < sound->samples.size(); ++i) {
        if (is16Bit) {
            const auto value = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            sound->samples[i] = static_cast<float>(value) * (1.0f / 32768.0f);
        } else {
            sound->samples[i] = (static_cast<float>(bytes[i]) - 128.0f) * (1.0f / 128.0f);
        }
    }
    return sound;
}

}  // namespace

const char* SwfSoundDecoding::FormatName(int32_t format) noexcept {
    switch (format) {
        case SwfSoundFormat::Adpcm: return "ADPCM";
        case SwfSoundFormat::Nellymoser16kHz:
        case SwfSoundFormat::Nellymoser8kHz:
        case SwfSoundFormat::Nellymoser: return "Nellymoser";
        case SwfSoundFormat::Speex: return "Speex";
        default: return "unknown";
    }
}

std::shared_ptr<DecodedSound> SwfSoundDecoding::DecodeMp3(const std::vector<uint8_t>& frames, std::string& reason) {
    if (frames.empty()) {
        reason = "the sound contains no usable MP3 frames";
        return nullptr;
    }
    auto sound = std::make_shared<DecodedSound>();
    std::string error;
    if (!CompressedMp3::DecodeAll(frames, sound->samples, sound->channels, sound->frequency, error, nullptr) ||
        sound->channels < 1 || sound->samples.empty()) {
        reason = "no MP3 frame could be decoded";
        return nullptr;
    }
    return sound;
}

std::shared_ptr<DecodedSound> SwfSoundDecoding::DecodeSound(const SwfSoundCharacter& sound, std::string& reason) {
    const uint8_t* bytes = sound.Bytes();
    const int32_t count = sound.ByteCount();
    if (!bytes || count < 1) {
        reason = "the sound carries no data";
        return nullptr;
    }
    switch (sound.format) {
        case SwfSoundFormat::UncompressedNativeEndian:
        case SwfSoundFormat::UncompressedLittleEndian: {
            auto decoded = DecodePcm(bytes, count, sound.is16Bit, sound.isStereo, sound.sampleRate);
            if (decoded->samples.empty()) {
                reason = "the sound holds less than one sample";
                return nullptr;
            }
            return decoded;
        }
        case SwfSoundFormat::Mp3: {
            const std::vector<uint8_t> data(bytes, bytes + count);
            return DecodeMp3(Audio::Mp3FrameScan::ExtractSoundFrames(data), reason);
        }
        default:
            reason = std::string("its ") + FormatName(sound.format) + " sound format is not decoded";
            return nullptr;
    }
}

std::shared_ptr<SwfStreamingSound> SwfStreamingSound::FromTimeline(const SwfTimeline& timeline) {
    if (!timeline.soundStreamHead) return nullptr;
    auto stream = std::make_shared<SwfStreamingSound>();
    stream->header = timeline.soundStreamHead;
    const SwfSoundStreamHeader& head = *stream->header;
    const bool mp3 = head.format == SwfSoundFormat::Mp3;
    const int32_t frameBytes = (head.is16Bit ? 2 : 1) * (head.isStereo ? 2 : 1);
    int64_t offset = 0;
    for (size_t index = 0; index < timeline.frames.size(); ++index) {
        const std::shared_ptr<SwfFrame>& frame = timeline.frames[index];
        if (!frame || !frame->soundStreamBlock) continue;
        const std::vector<uint8_t>& block = *frame->soundStreamBlock;
        stream->frameOffsets.Set(static_cast<int32_t>(index), static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX)));
        if (mp3) {
            // SampleCount (u16), SeekSamples (s16), then the MP3 frames.
            if (block.size() < 4) continue;
            offset += block[0] | (block[1] << 8);
            stream->blockBytes.insert(stream->blockBytes.end(), block.begin() + 4, block.end());
        } else {
            offset += static_cast<int64_t>(block.size()) / frameBytes;
            stream->blockBytes.insert(stream->blockBytes.end(), block.begin(), block.end());
        }
    }
    stream->sampleCount = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
    return stream;
}

bool SwfStreamingSound::GetFrameTime(int32_t frame, float& seconds) const {
    const int32_t* offset = frameOffsets.FindValue(frame);
    const int32_t rate = Rate();
    if (!offset || rate < 1) return false;
    seconds = static_cast<float>(static_cast<double>(*offset) / rate);
    return true;
}

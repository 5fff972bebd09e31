#include "audio/codecs/SwfSoundDecoding.h"

#include <algorithm>
#include <cmath>

#include "audio/codecs/Mp3Decoder.h"
#include "audio/codecs/SwfNellymoserDecoder.h"
#include "swf/SwfBitReader.h"
#include "swf/SwfReadException.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

constexpr int16_t kAdpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index changes by the magnitude bits of a code, for code sizes 2 to 5.
constexpr int8_t kAdpcmIndex2[] = {-1, 2};
constexpr int8_t kAdpcmIndex3[] = {-1, -1, 2, 4};
constexpr int8_t kAdpcmIndex4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kAdpcmIndex5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int8_t* kAdpcmIndexTables[] = {kAdpcmIndex2, kAdpcmIndex3, kAdpcmIndex4, kAdpcmIndex5};

constexpr int32_t kAdpcmPacketSamples = 4096;

int32_t Channels(const SwfSoundCharacter& character) { return character.isStereo ? 2 : 1; }

// The character's bytes without copying when they lie in the movie's body; empty when they
// are absent or the window lies outside its buffer.
struct SoundBytes {
    const uint8_t* data = nullptr;
    int32_t count = 0;
};

SoundBytes BytesOf(const SwfSoundCharacter& character) {
    if (character.data) return {character.data->data(), static_cast<int32_t>(character.data->size())};
    const SwfBodySlice& slice = character.dataSlice;
    if (!slice.buffer || slice.offset < 0 || slice.length <= 0 ||
        static_cast<int64_t>(slice.offset) + slice.length > static_cast<int64_t>(slice.buffer->size()))
        return {};
    return {slice.buffer->data() + slice.offset, slice.length};
}

int32_t RoundHalfEven(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded > -2147483648.0)) return INT32_MIN;
    if (!(rounded < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

}  // namespace

void DecodedSound::ApplySeekAndLength(int32_t seekSamples, uint32_t sampleCount, int32_t headerRate) {
    if (channels <= 0) return;
    const int64_t frames = FrameCount();
    if (frames <= 0) return;
    const double ratio = sampleRate > 0 && headerRate > 0 ? static_cast<double>(sampleRate) / headerRate : 1.0;
    const int64_t skip = std::min<int64_t>(RoundHalfEven(seekSamples * ratio), frames);
    int64_t keep = frames - skip;
    if (sampleCount != 0) keep = std::min<int64_t>(RoundHalfEven(static_cast<double>(sampleCount) * ratio), keep);
    if (keep <= 0 || (skip <= 0 && keep == frames)) return;
    const size_t first = static_cast<size_t>(std::max<int64_t>(skip, 0)) * static_cast<size_t>(channels);
    const size_t count = static_cast<size_t>(keep) * static_cast<size_t>(channels);
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(first + count), samples.end());
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
}

namespace SwfSoundDecoding {

std::shared_ptr<DecodedSound> DecodePcm(const SwfSoundCharacter& character, const uint8_t* bytes, int32_t count) {
    auto sound = std::make_shared<DecodedSound>();
    sound->channels = Channels(character);
    sound->sampleRate = character.sampleRate;
    if (!bytes || count <= 0) return sound;
    if (character.is16Bit) {
        const int32_t samples = count / 2;
        sound->samples.resize(static_cast<size_t>(samples));
        for (int32_t i = 0; i < samples; ++i) {
            const auto value = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            sound->samples[static_cast<size_t>(i)] = value / 32768.0f;
        }
    } else {
        sound->samples.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) sound->samples[static_cast<size_t>(i)] = (bytes[i] - 128) / 128.0f;
    }
    return sound;
}

std::shared_ptr<DecodedSound> DecodeAdpcm(const SwfSoundCharacter& character, const uint8_t* bytes, int32_t count) {
    auto sound = std::make_shared<DecodedSound>();
    const int32_t channels = Channels(character);
    sound->channels = channels;
    sound->sampleRate = character.sampleRate;
    if (!bytes || count <= 0) return sound;
    // The declared count comes from the file: never reserve more than the data can hold
    // (two bits per sample at the least).
    const size_t most = static_cast<size_t>(count) * 4 + static_cast<size_t>(channels);
    sound->samples.reserve(character.sampleCount > 0
                               ? std::min(static_cast<size_t>(character.sampleCount) * channels, most)
                               : std::min(static_cast<size_t>(kAdpcmPacketSamples), most));
    SwfBitReader reader(bytes, count);
    try {
        const int32_t bits = static_cast<int32_t>(reader.ReadUB(2)) + 2;
        const int8_t* indexTable = kAdpcmIndexTables[bits - 2];
        const uint32_t topBit = 1u << (bits - 1);
        int32_t predictor[2] = {};
        int32_t stepIndex[2] = {};
        while (reader.Position() < count) {
            for (int32_t c = 0; c < channels; ++c) {
                predictor[c] = reader.ReadSB(16);
                stepIndex[c] = static_cast<int32_t>(reader.ReadUB(6));
                sound->samples.push_back(predictor[c] / 32768.0f);
            }
            for (int32_t n = 1; n < kAdpcmPacketSamples; ++n) {
                for (int32_t c = 0; c < channels; ++c) {
                    const uint32_t code = reader.ReadUB(bits);
                    const int32_t step = kAdpcmSteps[stepIndex[c]];
                    const uint32_t magnitude = code & (topBit - 1);
                    int32_t difference = step >> (bits - 1);
                    for (int32_t k = 0; k < bits - 1; ++k)
                        if (magnitude & (1u << (bits - 2 - k))) difference += step >> k;
                    predictor[c] += (code & topBit) ? -difference : difference;
                    predictor[c] = std::clamp(predictor[c], -32768, 32767);
                    stepIndex[c] = std::clamp(stepIndex[c] + indexTable[magnitude], 0, 88);
                    sound->samples.push_back(predictor[c] / 32768.0f);
                }
            }
        }
    } catch (const SwfReadException&) {
        // The data end inside a packet: what was emitted is the sound.
    }
    if (character.sampleCount > 0) {
        const uint64_t wanted = static_cast<uint64_t>(character.sampleCount) * static_cast<uint64_t>(channels);
        if (wanted < sound->samples.size()) sound->samples.resize(static_cast<size_t>(wanted));
    }
    return sound;
}

std::shared_ptr<DecodedSound> DecodePcm(const SwfSoundCharacter& character) {
    const SoundBytes bytes = BytesOf(character);
    return DecodePcm(character, bytes.data, bytes.count);
}

std::shared_ptr<DecodedSound> DecodeAdpcm(const SwfSoundCharacter& character) {
    const SoundBytes bytes = BytesOf(character);
    return DecodeAdpcm(character, bytes.data, bytes.count);
}

std::shared_ptr<DecodedSound> DecodeMp3Frames(const uint8_t* bytes, int32_t count, std::string& error) {
    if (!bytes || count <= 0) {
        error = "the sound contains no usable MP3 frames";
        return nullptr;
    }
    auto decoder = std::make_unique<Audio::Mp3Decoder>();
    std::vector<float> scratch(Audio::Mp3Decoder::kPcmBufferFloats);
    std::vector<float> output;
    output.reserve(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count) * 12, 1 << 28)));
    int32_t channels = 0;
    int32_t rate = 0;
    bool decodedAny = false;
    int32_t offset = 0;
    while (offset < count) {
        Audio::Mp3FrameInfo info;
        const int32_t perChannel = decoder->Decode(bytes, count, offset, count - offset, scratch.data(), info);
        if (info.frameBytes <= 0) break;
        offset += info.frameBytes;
        if (info.sampleRate == 0) continue;
        if (info.layer != 3) {
            error = "the sound holds MPEG layer " + std::to_string(info.layer) + " frames";
            return nullptr;
        }
        if (rate == 0) {
            rate = info.sampleRate;
            channels = info.channels;
        }
        if (info.channels != channels) continue;
        if (perChannel > 0) {
            output.insert(output.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(perChannel) * channels);
            decodedAny = true;
        } else {
            const int32_t silence = info.sampleRate < 32000 ? 576 : 1152;
            output.insert(output.end(), static_cast<size_t>(silence) * channels, 0.0f);
        }
    }
    if (!decodedAny) {
        error = "no MP3 frame could be decoded";
        return nullptr;
    }
    auto sound = std::make_shared<DecodedSound>();
    sound->samples = std::move(output);
    sound->channels = channels;
    sound->sampleRate = rate;
    return sound;
}

std::shared_ptr<DecodedSound> DecodeSound(const SwfSoundCharacter* character, std::string& error) {
    error.clear();
    const SoundBytes bytes = character ? BytesOf(*character) : SoundBytes{};
    if (!bytes.data || bytes.count <= 0) {
        error = "the sound carries no data";
        return nullptr;
    }
    switch (character->format) {
        case SwfSoundFormat::UncompressedNativeEndian:
        case SwfSoundFormat::UncompressedLittleEndian:
            return DecodePcm(*character, bytes.data, bytes.count);
        case SwfSoundFormat::Adpcm:
            return DecodeAdpcm(*character, bytes.data, bytes.count);
        case SwfSoundFormat::Mp3: {
            auto sound = DecodeMp3Frames(bytes.count > 2 ? bytes.data + 2 : nullptr, std::max(bytes.count - 2, 0), error);
            if (!sound) return nullptr;
            if (bytes.count >= 2) {
                const auto seek = static_cast<int16_t>(bytes.data[0] | (bytes.data[1] << 8));
                sound->ApplySeekAndLength(std::max<int32_t>(seek, 0), character->sampleCount, character->sampleRate);
            }
            return sound;
        }
        case SwfSoundFormat::Nellymoser16kHz:
        case SwfSoundFormat::Nellymoser8kHz:
        case SwfSoundFormat::Nellymoser: {
            auto sound = SwfNellymoserDecoder::DecodeAll(bytes.data, bytes.count, character->sampleRate, error);
            if (sound && character->sampleCount != 0 && character->sampleCount < sound->samples.size())
                sound->samples.resize(character->sampleCount);
            return sound;
        }
        case SwfSoundFormat::Speex:
            // Speex is not decoded yet: such a sound cannot play.
            error = "the Speex data holds no decodable frame";
            return nullptr;
        default:
            error = "sound format " + std::to_string(character->format) +
                    " is unknown (format 10/AAC is not in SwfSoundFormat enum)";
            return nullptr;
    }
}

}  // namespace SwfSoundDecoding

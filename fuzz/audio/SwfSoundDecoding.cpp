// Whole SWF sounds and timeline stream sounds from arbitrary bytes: the first bytes pick
// the format and flags, the rest is the sound data, also cut into stream blocks. Every
// read stays inside the data and every result is consistent with its channel count.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/SwfIncrementalMp3Decoder.h"
#include "audio/codecs/SwfSoundDecoding.h"
#include "audio/codecs/SwfStreamingSound.h"
#include "swf/SwfTimeline.h"
#include "swf/media/SwfSoundRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1 << 20)) return 0;
    static const int32_t kFormats[] = {0, 1, 2, 3, 4, 5, 6, 11, 10, -1};
    static const int32_t kRates[] = {5512, 11025, 22050, 44100};
    const int32_t format = kFormats[data[0] % 10];
    const int32_t rate = kRates[data[1] & 3];
    const bool is16Bit = (data[1] & 4) != 0;
    const bool stereo = (data[1] & 8) != 0;
    const uint32_t sampleCount = data[2] * 97u;
    const std::vector<uint8_t> body(data + 4, data + size);

    SwfSoundCharacter character(1);
    character.format = format;
    character.sampleRate = rate;
    character.is16Bit = is16Bit;
    character.isStereo = stereo;
    character.sampleCount = sampleCount;
    character.data = std::make_shared<const std::vector<uint8_t>>(body);
    std::string error;
    auto sound = SwfSoundDecoding::DecodeSound(&character, error);
    if (sound) {
        if (!error.empty() || sound->channels < 1 || sound->channels > 2) __builtin_trap();
        if (sound->samples.size() % static_cast<size_t>(sound->channels) != 0 && format == 2) __builtin_trap();
        sound->ApplySeekAndLength(static_cast<int16_t>(data[3] << 4), sampleCount, rate);
    } else if (error.empty()) {
        __builtin_trap();
    }

    // MP3 sounds also decode a frame at a time, into a small caller's buffer when the
    // input asks for one.
    if (format == SwfSoundFormat::Mp3) {
        SwfIncrementalMp3Decoder incremental(character);
        std::vector<int16_t> buffer(static_cast<size_t>(data[3]) * 16);
        int32_t calls = 0;
        while (!incremental.DecodeSome(0, 1)) {
            if (++calls == 2 && (data[3] & 1)) incremental.SetOutputBuffer(buffer.data(), static_cast<int64_t>(buffer.size()));
            incremental.KnownLength();
        }
        if (incremental.outputPosition > static_cast<int64_t>(buffer.size()) && calls >= 2 && (data[3] & 1)) __builtin_trap();
        if (incremental.error.empty() != (incremental.channels > 0)) __builtin_trap();
    }

    // The same bytes as a stream, cut into blocks of a size the input picks.
    SwfTimeline timeline;
    const size_t blockSize = 1 + data[3] % 64;
    for (size_t at = 0; at < body.size(); at += blockSize) {
        auto frame = std::make_shared<SwfFrame>();
        if ((at / blockSize) % 3 != 2) {
            const size_t end = std::min(body.size(), at + blockSize);
            frame->SetSoundStreamBlock(std::make_shared<const std::vector<uint8_t>>(body.begin() + at, body.begin() + end));
        }
        timeline.frames.push_back(frame);
    }
    auto head = std::make_shared<SwfSoundStreamHeader>();
    head->format = format;
    head->sampleRate = rate;
    head->is16Bit = is16Bit;
    head->isStereo = stereo;
    head->sampleCount = static_cast<uint16_t>(sampleCount);
    if (auto stream = SwfStreamingSound::Decode(&timeline, head)) {
        float seconds = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(timeline.frames.size()); ++i) stream->TryGetBlockTime(i, seconds);
        if (stream->totalSamples < 0) __builtin_trap();
    }
    return 0;
}

#include "audio/codecs/SwfIncrementalMp3Decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/codecs/Id3Tag.h"
#include "audio/codecs/Mp3Decoder.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

int16_t ToSample(float x) {
    const double v = static_cast<double>(x) * 32768.0;
    if (v <= -32768.0) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<int16_t>(std::round(v));
}

}  // namespace

SwfIncrementalMp3Decoder::SwfIncrementalMp3Decoder(const SwfSoundCharacter& character) {
    const SwfByteBlock bytes = character.GetData();
    if (!bytes || bytes->empty()) {
        Fail("the sound carries no data");
        return;
    }
    if (bytes->size() >= 2) {
        const auto seek = static_cast<int16_t>((*bytes)[0] | ((*bytes)[1] << 8));
        seekSamples_ = std::max<int32_t>(seek, 0);
        sampleCount_ = character.sampleCount;
    }
    headerRate_ = character.sampleRate;
    if (bytes->size() <= 2) {
        Fail("the sound contains no usable MP3 frames");
        return;
    }
    mp3Bytes_.assign(bytes->begin() + 2, bytes->end());
    decoder_ = std::make_unique<Audio::Mp3Decoder>();
    frameBuffer_.assign(Audio::Mp3Decoder::kPcmBufferFloats, 0.0f);
}

SwfIncrementalMp3Decoder::~SwfIncrementalMp3Decoder() = default;

int64_t SwfIncrementalMp3Decoder::NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double SwfIncrementalMp3Decoder::Ratio() const {
    return sampleRate >= 1 && headerRate_ >= 1 ? static_cast<double>(sampleRate) / headerRate_ : 1.0;
}

void SwfIncrementalMp3Decoder::Deliver(const float* frame, int64_t first, int64_t count, bool silent) {
    const int64_t floats = count * channels;
    const int64_t start = first * channels;
    if (outputBuffer_) {
        const int64_t room = std::min(floats, outputCapacity_ - outputPosition);
        if (room <= 0) return;
        if (!silent)
            for (int64_t i = 0; i < room; ++i) outputBuffer_[outputPosition + i] = ToSample(frame[start + i]);
        outputPosition += room;
        return;
    }
    if (silent) {
        samples.insert(samples.end(), static_cast<size_t>(floats), 0);
        return;
    }
    for (int64_t i = 0; i < floats; ++i) samples.push_back(ToSample(frame[start + i]));
}

bool SwfIncrementalMp3Decoder::DecodeSome(int64_t deadline, int32_t minimumFrames) {
    if (finished) return true;
    const auto length = static_cast<int32_t>(mp3Bytes_.size());
    int32_t handled = 0;
    while (readOffset_ < length) {
        if (handled >= minimumFrames && NowNanoseconds() >= deadline) return false;
        if (outputBuffer_ && outputPosition >= outputCapacity_) break;
        Audio::Mp3FrameInfo info;
        const int32_t n = decoder_->Decode(mp3Bytes_.data(), length, readOffset_, length - readOffset_,
                                           frameBuffer_.data(), info);
        ++handled;
        if (info.frameBytes < 1) break;
        readOffset_ += info.frameBytes;
        if (info.sampleRate <= 0) continue;
        if (info.layer != 3) {
            Fail("the sound holds MPEG layer " + std::to_string(info.layer) + " frames");
            return true;
        }
        if (channels == 0) {
            channels = info.channels;
            sampleRate = info.sampleRate;
            skip_ = RoundHalfEven(seekSamples_ * Ratio());
            if (sampleCount_ != 0 && !outputBuffer_) {
                const int64_t wanted = RoundHalfEven(static_cast<double>(sampleCount_) * Ratio()) * channels;
                // The count comes from the file: no MP3 frame yields more than 64 samples
                // per byte, so the bytes bound what is worth reserving.
                const int64_t most = static_cast<int64_t>(mp3Bytes_.size()) * 64;
                samples.reserve(static_cast<size_t>(std::clamp<int64_t>(wanted, 0, most)));
            }
        }
        if (info.channels != channels) continue;
        const bool silent = n <= 0;
        int64_t m = n;
        if (silent)
            m = info.sampleRate < 32000 ? 576 : 1152;
        else
            ++framesDecoded_;
        const int64_t d = skip_ - static_cast<int64_t>(produced_);
        const int64_t j = std::min(m, std::max<int64_t>(d, 0));
        produced_ += static_cast<uint64_t>(m);
        if (j < m) Deliver(frameBuffer_.data(), j, m - j, silent);
    }
    Finish();
    return true;
}

void SwfIncrementalMp3Decoder::Finish() {
    if (finished) return;
    if (framesDecoded_ < 1 || channels <= 0 || sampleRate <= 0) {
        Fail("no MP3 frame could be decoded");
        return;
    }
    if (!outputBuffer_) {
        const int64_t produced = static_cast<int64_t>(std::min<uint64_t>(produced_, INT64_MAX));
        const int64_t dropped = std::min(skip_, produced);
        int64_t kept = produced - dropped;
        if (sampleCount_ != 0) {
            const double ratio = headerRate_ > 0 ? static_cast<double>(sampleRate) / headerRate_ : 1.0;
            kept = std::min(kept, RoundHalfEven(static_cast<double>(sampleCount_) * ratio));
        }
        if (kept > 0) {
            samples.resize(std::min(samples.size(), static_cast<size_t>(kept) * static_cast<size_t>(channels)));
        } else if (dropped > 0) {
            Fail("the sound's played part is empty");
            return;
        }
    }
    finished = true;
    decoder_.reset();
    std::vector<uint8_t>().swap(mp3Bytes_);
    std::vector<float>().swap(frameBuffer_);
}

void SwfIncrementalMp3Decoder::Fail(const std::string& message) {
    error = message;
    std::vector<int16_t>().swap(samples);
    channels = 0;
    sampleRate = 0;
    finished = true;
    decoder_.reset();
    std::vector<uint8_t>().swap(mp3Bytes_);
    std::vector<float>().swap(frameBuffer_);
}

int64_t SwfIncrementalMp3Decoder::KnownLength() const {
    if (finished || channels <= 0 || sampleRate <= 0 || sampleCount_ == 0) return -1;
    int32_t rate = 0;
    int64_t total = 0;
    if (!Audio::Id3Tag::Locate(mp3Bytes_.data(), static_cast<int32_t>(mp3Bytes_.size()), rate, total) ||
        rate != sampleRate)
        return -1;
    const double ratio = headerRate_ > 0 ? static_cast<double>(sampleRate) / headerRate_ : 1.0;
    const int64_t n = RoundHalfEven(static_cast<double>(sampleCount_) * ratio);
    const int64_t frame = sampleRate < 32000 ? 576 : 1152;
    return n > 0 && total - skip_ >= n + frame ? n : -1;
}

void SwfIncrementalMp3Decoder::SetOutputBuffer(int16_t* buffer, int64_t capacity) {
    if (!outputBuffer_) {
        const int64_t copied = std::min<int64_t>(static_cast<int64_t>(samples.size()), std::max<int64_t>(capacity, 0));
        if (buffer && copied > 0) std::copy(samples.begin(), samples.begin() + copied, buffer);
        outputPosition = buffer ? copied : 0;
        std::vector<int16_t>().swap(samples);
    }
    outputBuffer_ = buffer;
    outputCapacity_ = capacity;
}

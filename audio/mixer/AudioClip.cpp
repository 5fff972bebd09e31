#include "audio/mixer/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/mixer/AudioMixer.h"
#include "audio/mixer/SoundMemoryCounters.h"
#include "base/core/Exception.h"

namespace {

// Copies and conversions of long spans release the mixer lock this often, so the
// audio thread can mix between blocks.
constexpr size_t CopyBlockSamples = 16384;

int32_t FramesOf(size_t samples, int32_t channels) {
    if (channels <= 0) return 0;
    size_t frames = samples / static_cast<size_t>(channels);
    if (frames > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ArgumentException("Length of created clip is too large.");
    return static_cast<int32_t>(frames);
}

size_t SampleCount(int32_t length, int32_t channels) {
    return static_cast<size_t>(length) * static_cast<size_t>(channels);
}

}  // namespace

AudioClip::AudioClip(int32_t length, int32_t channels, int32_t frequency)
    : length_(length), channels_(channels), frequency_(frequency) {
    SoundMemoryCounters::clipCount.fetch_add(1, std::memory_order_relaxed);
}

AudioClip::~AudioClip() {
    SoundMemoryCounters::pcmBytes.fetch_sub(storageBytes_, std::memory_order_relaxed);
    SoundMemoryCounters::clipCount.fetch_sub(1, std::memory_order_relaxed);
}

void AudioClip::CheckCreateArguments(int32_t length, int32_t channels, int32_t frequency) {
    if (channels <= 0) throw ArgumentException("Number of channels in created clip must be greater than 0.");
    if (length <= 0) throw ArgumentException("Length of created clip must be larger than 0.");
    if (frequency <= 0) throw ArgumentException("Frequency in created clip must be greater than 0.");
}

std::shared_ptr<AudioClip> AudioClip::Make(std::string name, int32_t length, int32_t channels,
                                           int32_t frequency) {
    CheckCreateArguments(length, channels, frequency);
    std::shared_ptr<AudioClip> clip(new AudioClip(length, channels, frequency));
    clip->SetName(std::move(name));
    return clip;
}

void AudioClip::UpdateStorageBytes() {
    int64_t bytes = static_cast<int64_t>(floatSamples_.size() * sizeof(float) + samples16_.size() * sizeof(int16_t));
    SoundMemoryCounters::pcmBytes.fetch_add(bytes - storageBytes_, std::memory_order_relaxed);
    storageBytes_ = bytes;
}

int16_t AudioClip::SampleToInt16(float value) {
    double s = static_cast<double>(value) * 32768.0;
    if (!(s > -32768.0)) return -32768;
    if (s >= 32767.0) return 32767;
    return static_cast<int16_t>(s < 0 ? s - 0.5 : s + 0.5);
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int32_t length, int32_t channels,
                                             int32_t frequency, bool stream, ReaderCallback reader,
                                             SetPositionCallback setPosition) {
    auto clip = Make(std::move(name), length, channels, frequency);
    clip->stream_ = stream;
    clip->reader_ = std::move(reader);
    clip->setPosition_ = std::move(setPosition);
    if (stream) {
        clip->loadType_ = LoadTypeStreamed;
        return clip;
    }
    clip->floatSamples_.assign(SampleCount(length, channels), 0.0f);
    clip->UpdateStorageBytes();
    if (clip->reader_) {
        if (clip->setPosition_) clip->setPosition_(0);
        for (int32_t first = 0; first < length; first += AudioClipReader::BlockFrames) {
            int32_t frames = std::min(AudioClipReader::BlockFrames, length - first);
            clip->reader_(std::span<float>(clip->floatSamples_.data() + SampleCount(first, channels),
                                           SampleCount(frames, channels)));
        }
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateSilent16(std::string name, int32_t length, int32_t channels,
                                                     int32_t frequency) {
    auto clip = Make(std::move(name), length, channels, frequency);
    clip->is16Bit_ = true;
    clip->samples16_.assign(SampleCount(length, channels), 0);
    clip->UpdateStorageBytes();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateFromPcm16(std::string name, std::vector<int16_t> samples,
                                                      int32_t channels, int32_t frequency) {
    int32_t length = FramesOf(samples.size(), channels);
    auto clip = Make(std::move(name), length, channels, frequency);
    samples.resize(SampleCount(length, channels));
    clip->is16Bit_ = true;
    clip->samples16_ = std::move(samples);
    clip->UpdateStorageBytes();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateCompressed(std::string name,
                                                       std::shared_ptr<const CompressedMp3> data) {
    const int64_t total = data ? data->TotalSamples() : 0;
    if (total <= 0 || total > std::numeric_limits<int32_t>::max())
        throw ArgumentException("Length of created clip must be larger than 0.");
    auto clip = Make(std::move(name), static_cast<int32_t>(total), data->Channels(), data->SampleRate());
    clip->loadType_ = LoadTypeCompressed;
    clip->compressed_ = std::move(data);
    return clip;
}

std::shared_ptr<const CompressedMp3> AudioClip::GetCompressedData() const {
    AudioMixer::Lock lock;
    return compressed_;
}

std::shared_ptr<AudioClip> AudioClip::CreateFromFloat(std::string name, std::vector<float> samples,
                                                      int32_t channels, int32_t frequency) {
    int32_t length = FramesOf(samples.size(), channels);
    auto clip = Make(std::move(name), length, channels, frequency);
    size_t count = SampleCount(length, channels);
    clip->is16Bit_ = true;
    clip->samples16_.resize(count);
    for (size_t i = 0; i < count; ++i) clip->samples16_[i] = SampleToInt16(samples[i]);
    std::vector<float>().swap(samples);
    clip->UpdateStorageBytes();
    return clip;
}

bool AudioClip::CopyPcm(float* samples, size_t count, int32_t offset, bool write) {
    size_t total = SampleCount(length_, channels_);
    size_t index = static_cast<size_t>(channels_) * static_cast<size_t>(offset % length_);
    size_t done = 0;
    while (done < count) {
        size_t blockEnd = std::min(count, done + CopyBlockSamples);
        AudioMixer::Lock lock;
        size_t held = is16Bit_ ? samples16_.size() : floatSamples_.size();
        if (held < total) return false;
        while (done < blockEnd) {
            size_t run = std::min(total - index, blockEnd - done);
            if (is16Bit_) {
                int16_t* clipSamples = samples16_.data() + index;
                if (write) {
                    for (size_t i = 0; i < run; ++i) clipSamples[i] = SampleToInt16(samples[done + i]);
                } else {
                    for (size_t i = 0; i < run; ++i) samples[done + i] = SampleToFloat(clipSamples[i]);
                }
            } else {
                float* clipSamples = floatSamples_.data() + index;
                if (write) std::copy(samples + done, samples + done + run, clipSamples);
                else std::copy(clipSamples, clipSamples + run, samples + done);
            }
            done += run;
            index += run;
            if (index == total) index = 0;
        }
    }
    return true;
}

bool AudioClip::GetData(std::span<float> samples, int32_t offset) {
    if (IsDestroyed() || offset < 0 || length_ <= 0 || channels_ <= 0) return false;
    if (loadType_ == LoadTypeCompressed) {
        std::shared_ptr<const CompressedMp3> data;
        {
            AudioMixer::Lock lock;
            data = compressed_;
        }
        if (!data) return false;
        std::lock_guard<std::mutex> hold(clipLock_);
        if (!compressedReader_) compressedReader_ = std::make_unique<CompressedMp3FrameReader>(data);
        const size_t channels = static_cast<size_t>(channels_);
        int64_t frame = offset % length_;
        for (size_t done = 0; done < samples.size();) {
            const float* values = compressedReader_->GetFrame(frame);
            const size_t run = std::min(channels, samples.size() - done);
            std::copy_n(values, run, samples.data() + done);
            done += run;
            if (++frame >= length_) frame = 0;
        }
        return true;
    }
    if (loadType_ != LoadTypePcm) return false;
    if (samples.empty()) return true;
    return CopyPcm(samples.data(), samples.size(), offset, false);
}

bool AudioClip::SetData(std::span<const float> samples, int32_t offset) {
    if (IsDestroyed() || loadType_ != LoadTypePcm || offset < 0) return false;
    if (length_ <= 0 || channels_ <= 0) return false;
    if (samples.empty()) return true;
    // CopyPcm only reads from the span when writing.
    return CopyPcm(const_cast<float*>(samples.data()), samples.size(), offset, true);
}

float AudioClip::GetLength() const {
    if (IsDestroyed() || frequency_ <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(length_) / frequency_);
}

void AudioClip::Destroy() {
    if (IsDestroyed()) return;
    std::vector<float> floats;
    std::vector<int16_t> shorts;
    std::shared_ptr<const CompressedMp3> data;
    std::unique_ptr<CompressedMp3FrameReader> frameReader;
    {
        AudioMixer::Lock lock;
        AudioCompat::Object::Destroy();
        floats = std::move(floatSamples_);
        floatSamples_.clear();
        shorts = std::move(samples16_);
        samples16_.clear();
        data = std::move(compressed_);
        compressed_.reset();
    }
    SoundMemoryCounters::pcmBytes.fetch_sub(storageBytes_, std::memory_order_relaxed);
    storageBytes_ = 0;
    {
        std::lock_guard<std::mutex> hold(clipLock_);
        frameReader = std::move(compressedReader_);
    }
    // The moved-out arrays, data and reader are freed here, with no lock held.
}

namespace {

template <typename ReadFrame>
int32_t Sample(ReadFrame readFrame, int32_t length, double& position, double step, bool loop, float gain,
               float* destination, int32_t frames, bool& ended) {
    double p = position;
    for (int32_t i = 0; i < frames; ++i) {
        if (p < 0 || p >= length) {
            ended = true;
            position = 0;
            return i;
        }
        int32_t h = static_cast<int32_t>(p);
        float frac = static_cast<float>(p - h);
        int32_t h1 = h + 1;
        if (h1 >= length) h1 = loop ? 0 : length - 1;
        float left0, right0, left1, right1;
        readFrame(h, left0, right0);
        readFrame(h1, left1, right1);
        p += step;
        destination[2 * i] += ((left1 - left0) * frac + left0) * gain;
        destination[2 * i + 1] += ((right1 - right0) * frac + right0) * gain;
        if (loop) {
            if (p >= length || p < 0) {
                p = std::fmod(p, static_cast<double>(length));
                if (p < 0) p += length;
                if (!(p < length)) p = 0;
            }
        } else if (p < 0 || !(p < length)) {
            ended = true;
            position = 0;
            return i + 1;
        }
    }
    position = p;
    return frames;
}

}  // namespace

int32_t AudioClip::MixInto(AudioClipReader* reader, double& position, double step, bool loop, float gain,
                           float* destination, int32_t frames, bool& ended) {
    ended = false;
    const int32_t length = length_;
    const int32_t channels = channels_;
    if (length <= 0 || channels <= 0) {
        ended = true;
        return 0;
    }
    if (loadType_ == LoadTypePcm) {
        size_t total = SampleCount(length, channels);
        if ((is16Bit_ ? samples16_.size() : floatSamples_.size()) < total) {
            ended = true;
            return 0;
        }
        if (frames <= 0) return frames;
        const size_t c = static_cast<size_t>(channels);
        const size_t second = channels > 1 ? 1 : 0;
        if (is16Bit_) {
            const int16_t* s = samples16_.data();
            auto read = [s, c, second](int32_t frame, float& left, float& right) {
                const int16_t* f = s + static_cast<size_t>(frame) * c;
                left = SampleToFloat(f[0]);
                right = SampleToFloat(f[second]);
            };
            return Sample(read, length, position, step, loop, gain, destination, frames, ended);
        }
        const float* s = floatSamples_.data();
        auto read = [s, c, second](int32_t frame, float& left, float& right) {
            const float* f = s + static_cast<size_t>(frame) * c;
            left = f[0];
            right = f[second];
        };
        return Sample(read, length, position, step, loop, gain, destination, frames, ended);
    }
    if (!reader) {
        ended = true;
        return 0;
    }
    if (frames <= 0) return frames;
    auto read = [reader](int32_t frame, float& left, float& right) { reader->GetFrame(frame, left, right); };
    return Sample(read, length, position, step, loop, gain, destination, frames, ended);
}

std::unique_ptr<AudioClipReader> AudioClipReader::Create(const std::shared_ptr<AudioClip>& clip) {
    if (!clip || clip->GetLoadType() == AudioClip::LoadTypePcm) return nullptr;
    return std::make_unique<AudioClipReader>(clip);
}

AudioClipReader::AudioClipReader(std::shared_ptr<AudioClip> clip) : clip_(std::move(clip)) {
    if (!clip_) return;
    channels_ = clip_->GetChannels();
    length_ = clip_->GetLengthFrames();
    if (clip_->GetLoadType() == AudioClip::LoadTypeStreamed)
        block_.assign(static_cast<size_t>(std::max(channels_, 1)) * (BlockFrames + 1), 0.0f);
    if (clip_->GetLoadType() == AudioClip::LoadTypeCompressed) {
        if (auto data = clip_->GetCompressedData()) compressed_ = std::make_unique<CompressedMp3FrameReader>(std::move(data));
    }
}

void AudioClipReader::Reset() {
    nextExpectedFrame_ = -1;
    blockFrames_ = 0;
    blockStart_ = 0;
}

void AudioClipReader::GetFrame(int64_t index, float& left, float& right) {
    left = right = 0.0f;
    const int32_t c = channels_;
    if (index < 0 || index >= length_ || c <= 0) return;
    if (compressed_) {
        const float* values = compressed_->GetFrame(index);
        left = values[0];
        right = c > 1 ? values[1] : left;
        return;
    }
    if (block_.empty()) return;
    if (index < blockStart_ || index >= blockStart_ + blockFrames_) {
        if (nextExpectedFrame_ < 0 || nextExpectedFrame_ != index) {
            if (clip_->setPosition_) {
                try {
                    clip_->setPosition_(static_cast<int32_t>(index));
                } catch (...) {
                    // A failing stream plays as silence; the mixer must go on.
                }
            }
            FillBlock(index, false);
        } else {
            FillBlock(index, true);
        }
    }
    if (index >= blockStart_ && index < blockStart_ + blockFrames_) {
        size_t at = static_cast<size_t>(index - blockStart_) * static_cast<size_t>(c);
        left = block_[at];
        right = c > 1 ? block_[at + 1] : left;
    }
}

void AudioClipReader::FillBlock(int64_t start, bool continuation) {
    const size_t d = static_cast<size_t>(std::max(channels_, 1));
    int32_t overlap = 0;
    if (continuation && blockFrames_ >= 1) {
        std::copy_n(block_.begin() + static_cast<ptrdiff_t>((blockFrames_ - 1) * d), d, block_.begin());
        overlap = 1;
    }
    int64_t count = std::clamp<int64_t>(length_ - start, 0, BlockFrames);
    float* at = block_.data() + overlap * d;
    size_t floats = static_cast<size_t>(count) * d;
    std::fill_n(at, floats, 0.0f);
    if (count > 0 && clip_->reader_) {
        try {
            clip_->reader_(std::span<float>(at, floats));
        } catch (...) {
            std::fill_n(at, floats, 0.0f);
        }
    }
    blockStart_ = start - overlap;
    blockFrames_ = overlap + static_cast<int32_t>(count);
    nextExpectedFrame_ = start + count;
}

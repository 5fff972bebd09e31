#include "audio/mixer/CompressedMp3.h"

#include <algorithm>

#include "audio/codecs/Mp3Decoder.h"

namespace {

constexpr const char* kNoFrames = "the sound contains no usable MP3 frames";
constexpr const char* kAborted = "the decode was aborted";
constexpr const char* kNothingDecoded = "no MP3 frame could be decoded";

// A jump is decoded from this many bytes of frames before the wanted one's third
// predecessor: the main data of a frame can begin up to 511 bytes before it, and the
// inverse transform's overlap and the synthesis filter need a few frames to settle.
constexpr int32_t kPreRollBytes = 2048;
// A skip forward of up to this many frames decodes the skipped ones instead of resetting.
constexpr int32_t kMaxSkipFrames = 8;

int32_t SilentSamples(int32_t sampleRate) { return sampleRate < 32000 ? 576 : 1152; }

}  // namespace

bool CompressedMp3::DecodeFrames(const std::vector<uint8_t>& bytes, std::vector<float>* pcm,
                                 std::vector<Mp3FrameEntry>* table, int32_t& channels, int32_t& sampleRate,
                                 std::string& error, const std::atomic<bool>* cancel) {
    error.clear();
    channels = 0;
    sampleRate = 0;
    if (bytes.empty()) {
        error = kNoFrames;
        return false;
    }
    // Positions are 32-bit: a larger buffer is seen through its first 2 GiB.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    auto decoder = std::make_unique<Audio::Mp3Decoder>();
    std::vector<float> buffer(Audio::Mp3Decoder::kPcmBufferFloats);
    if (pcm) pcm->reserve(std::min<size_t>(static_cast<size_t>(length) * 12, size_t{1} << 28));

    int32_t position = 0;
    int64_t total = 0;
    int64_t decoded = 0;
    do {
        if (cancel && cancel->load(std::memory_order_acquire)) {
            error = kAborted;
            return false;
        }
        Audio::Mp3FrameInfo info;
        const int32_t n = decoder->Decode(bytes.data(), length, position, length - position, buffer.data(), info);
        if (info.frameBytes <= 0) break;
        Mp3FrameEntry entry{position, info.frameBytes, 0, total};
        if (info.sampleRate > 0) {
            if (info.layer != 3) {
                error = "the sound holds MPEG layer " + std::to_string(info.layer) + " frames";
                return false;
            }
            if (channels == 0) {
                channels = info.channels;
                sampleRate = info.sampleRate;
            }
            if (info.channels == channels) {
                if (n > 0) {
                    entry.samples = n;
                    ++decoded;
                    if (pcm) pcm->insert(pcm->end(), buffer.begin(), buffer.begin() + static_cast<size_t>(n) * channels);
                } else {
                    entry.samples = SilentSamples(info.sampleRate);
                    if (pcm) pcm->insert(pcm->end(), static_cast<size_t>(entry.samples) * channels, 0.0f);
                }
                total += entry.samples;
            }
        }
        if (table) table->push_back(entry);
        // frameBytes never runs past the bytes it was given, so this cannot overflow.
        position += info.frameBytes;
    } while (position < length);

    if (decoded > 0 && channels > 0 && sampleRate > 0) return true;
    error = kNothingDecoded;
    return false;
}

bool CompressedMp3::DecodeAll(const std::vector<uint8_t>& bytes, std::vector<float>& pcm, int32_t& channels,
                              int32_t& sampleRate, std::string& error, const std::atomic<bool>* cancel) {
    pcm.clear();
    const bool ok = DecodeFrames(bytes, &pcm, nullptr, channels, sampleRate, error, cancel);
    if (!ok) std::vector<float>().swap(pcm);
    return ok;
}

std::shared_ptr<CompressedMp3> CompressedMp3::Create(std::vector<uint8_t> bytes, std::string& error,
                                                     const std::atomic<bool>* cancel) {
    std::vector<Mp3FrameEntry> table;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    if (!DecodeFrames(bytes, nullptr, &table, channels, sampleRate, error, cancel)) return nullptr;
    auto data = std::make_shared<CompressedMp3>();
    data->frames_ = std::move(table);
    for (size_t i = 0; i < data->frames_.size(); ++i) {
        if (data->frames_[i].samples > 0) data->sampleFrames_.push_back(static_cast<int32_t>(i));
    }
    if (!data->sampleFrames_.empty()) {
        const Mp3FrameEntry& last = data->frames_[static_cast<size_t>(data->sampleFrames_.back())];
        data->totalSamples_ = last.start + last.samples;
    }
    data->channels_ = channels;
    data->sampleRate_ = sampleRate;
    data->bytes_ = std::move(bytes);
    return data;
}

CompressedMp3FrameReader::CompressedMp3FrameReader(std::shared_ptr<const CompressedMp3> data)
    : data_(std::move(data)),
      decoder_(std::make_unique<Audio::Mp3Decoder>()),
      frameBuffer_(kBufferFloats, 0.0f),
      preRollBuffer_(kBufferFloats, 0.0f),
      silentFrame_(static_cast<size_t>(std::max(2, data_ ? data_->Channels() : 0)), 0.0f) {}

CompressedMp3FrameReader::~CompressedMp3FrameReader() = default;

const float* CompressedMp3FrameReader::GetFrame(int64_t sample) {
    if (!data_ || sample < 0 || sample >= data_->TotalSamples()) return silentFrame_.data();
    const size_t channels = static_cast<size_t>(data_->Channels());
    auto inWindow = [&] {
        return decodedFrame_ >= 0 && sample >= windowStart_ && sample < windowStart_ + windowLength_;
    };
    if (!inWindow()) {
        const std::vector<int32_t>& sampleFrames = data_->SampleFrames();
        const std::vector<Mp3FrameEntry>& frames = data_->Frames();
        auto after = std::upper_bound(sampleFrames.begin(), sampleFrames.end(), sample,
                                      [&](int64_t s, int32_t index) { return s < frames[static_cast<size_t>(index)].start; });
        if (after == sampleFrames.begin()) return silentFrame_.data();
        DecodeFrame(*(after - 1));
        if (!inWindow()) return silentFrame_.data();
    }
    return frameBuffer_.data() + channels * static_cast<size_t>(sample - windowStart_);
}

bool CompressedMp3FrameReader::DecodeRange(int32_t first, int32_t target) {
    const std::vector<Mp3FrameEntry>& frames = data_->Frames();
    const std::vector<uint8_t>& bytes = data_->Bytes();
    const int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    const size_t channels = static_cast<size_t>(data_->Channels());
    for (int32_t f = first; f <= target; ++f) {
        const Mp3FrameEntry& entry = frames[static_cast<size_t>(f)];
        float* out = f == target ? frameBuffer_.data() : preRollBuffer_.data();
        Audio::Mp3FrameInfo info;
        const int32_t n = decoder_->Decode(bytes.data(), length, entry.offset, length - entry.offset, out, info);
        ++decodedFrames_;
        if (info.frameBytes != entry.length) return false;
        if (entry.samples > 0 && n == 0)
            std::fill_n(out, std::min<size_t>(static_cast<size_t>(entry.samples) * channels, kBufferFloats), 0.0f);
    }
    return true;
}

void CompressedMp3FrameReader::DecodeFrame(int32_t frame) {
    const std::vector<Mp3FrameEntry>& frames = data_->Frames();
    if (frame < 0 || static_cast<size_t>(frame) >= frames.size()) return;
    int32_t first;
    if (nextFrame_ >= 0 && frame >= nextFrame_ && frame <= nextFrame_ + kMaxSkipFrames) {
        first = nextFrame_;
    } else {
        decoder_->Reset();
        ++resets_;
        first = 0;
        int64_t held = 0;
        for (int32_t b = frame - 3; b >= 0; --b) {
            held += frames[static_cast<size_t>(b)].length;
            if (held >= kPreRollBytes) {
                first = b;
                break;
            }
        }
    }
    bool ok = DecodeRange(first, frame);
    if (!ok) {
        // The decoder found the frames otherwise than when the table was made: once more
        // from the very start.
        decoder_->Reset();
        ++resets_;
        ok = DecodeRange(0, frame);
    }
    if (!ok) {
        decodedFrame_ = -1;
        nextFrame_ = -1;
        return;
    }
    const Mp3FrameEntry& entry = frames[static_cast<size_t>(frame)];
    decodedFrame_ = frame;
    nextFrame_ = frame + 1;
    windowStart_ = entry.start;
    windowLength_ = entry.samples;
}

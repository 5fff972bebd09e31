// The Nellymoser decoder: the stream's block handling, the bit allocation's budget, the
// whole-sound entry through the SWF sound decoding, and agreement with ffmpeg's decoder
// on sound that ffmpeg's encoder made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "audio/codecs/SwfNellymoserDecoder.h"
#include "audio/codecs/SwfSoundDecoding.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(NellymoserStream, BlocksCompleteAcrossCalls) {
    const Bytes bytes = RandomBytes(128, 7);
    SwfNellymoserDecoder::Stream whole;
    const std::vector<float> once = whole.Decode(bytes, 0, 64);
    ASSERT_EQ(once.size(), 256u);

    SwfNellymoserDecoder::Stream split;
    EXPECT_TRUE(split.Decode(bytes, 0, 10).empty());
    EXPECT_EQ(split.pendingCount, 10);
    EXPECT_EQ(split.Decode(bytes, 10, 54), once);

    // 100 bytes: one block and 36 pending; 28 more complete the second.
    SwfNellymoserDecoder::Stream ragged;
    SwfNellymoserDecoder::Stream steady;
    const Bytes more = RandomBytes(128, 8);
    EXPECT_EQ(ragged.Decode(more, 0, 100).size(), 256u);
    EXPECT_EQ(ragged.pendingCount, 36);
    const std::vector<float> second = ragged.Decode(more, 100, 28);
    ASSERT_EQ(second.size(), 256u);
    const std::vector<float> both = steady.Decode(more, 0, 128);
    EXPECT_EQ(std::vector<float>(both.begin() + 256, both.end()), second);

    // Offsets and counts outside the bytes are cut, absent input changes nothing.
    SwfNellymoserDecoder::Stream bounded;
    EXPECT_EQ(bounded.Decode(more, -5, 1000).size(), 512u);
    EXPECT_TRUE(bounded.Decode(nullptr, 0, 0, 64).empty());
    EXPECT_TRUE(bounded.Decode(more, 200, 64).empty());
    EXPECT_EQ(bounded.pendingCount, 0);
}

TEST(NellymoserStream, ZeroBlockBandValuesAndFixedNoise) {
    const Bytes zeros(64, 0);
    SwfNellymoserDecoder::Stream stream;
    const std::vector<float> samples = stream.Decode(zeros, 0, 64);
    ASSERT_EQ(samples.size(), 256u);
    // Band 0 starts at 3134 and each later band lies 11725 below the one before; the
    // band sizes place band 1 at coefficient 2 and band 22 at 109.
    EXPECT_EQ(stream.bandValues[0], 3134.0f);
    EXPECT_EQ(stream.bandValues[2], 3134.0f - 11725.0f);
    EXPECT_EQ(stream.bandValues[109], 3134.0f - 22 * 11725.0f);
    EXPECT_EQ(stream.bandValues[124], 0.0f);

    // The same bytes decode the same, noise included.
    const Bytes bytes = RandomBytes(640, 11);
    SwfNellymoserDecoder::Stream a;
    SwfNellymoserDecoder::Stream b;
    EXPECT_EQ(a.Decode(bytes, 0, 640), b.Decode(bytes, 0, 640));
}

TEST(NellymoserStream, AllocationKeepsToTheSetBudget) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> delta(0, 31);
    std::uniform_int_distribution<int> initial(0, 63);
    static const int bandSizes[23] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 12, 14, 15};
    static const int16_t deltas[32] = {-11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039, -3507, -3030, -2596,
                                       -2170,  -1774, -1383, -1016, -660,  -329,  -1,    337,   696,   1085,  1512,
                                       1962,   2433,  2968,  3569,  4314,  5279,  6622,  8154,  10076, 12975};
    for (int trial = 0; trial < 2000; ++trial) {
        std::array<float, 128> values{};
        float v = 3134.0f + 400.0f * initial(random);
        int k = 0;
        for (int band = 0; band < 23; ++band) {
            if (band > 0) v += deltas[delta(random)];
            for (int i = 0; i < bandSizes[band]; ++i) values[static_cast<size_t>(k++)] = v;
        }
        std::array<int32_t, 128> sizes{};
        SwfNellymoserDecoder::AllocateBits(values, sizes);
        int total = 0;
        for (int i = 0; i < 128; ++i) {
            ASSERT_GE(sizes[static_cast<size_t>(i)], 0);
            ASSERT_LE(sizes[static_cast<size_t>(i)], 6);
            if (i >= 124) {
                ASSERT_EQ(sizes[static_cast<size_t>(i)], 0);
            }
            total += sizes[static_cast<size_t>(i)];
        }
        ASSERT_LE(total, 198) << "trial " << trial;
    }
}

TEST(NellymoserSound, WholeSoundsAndFailures) {
    std::string error;
    EXPECT_FALSE(SwfNellymoserDecoder::DecodeAll(nullptr, 0, 16000, error));
    EXPECT_EQ(error, "Nellymoser payload is empty");
    const Bytes short63 = RandomBytes(63, 1);
    EXPECT_FALSE(SwfNellymoserDecoder::DecodeAll(short63.data(), 63, 16000, error));
    EXPECT_EQ(error, "no complete Nellymoser frames decoded");
    const Bytes bytes130 = RandomBytes(130, 2);
    auto sound = SwfNellymoserDecoder::DecodeAll(bytes130.data(), 130, 0, error);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples.size(), 512u);
    EXPECT_EQ(sound->sampleRate, 8000);
    EXPECT_EQ(sound->channels, 1);

    // Through the SWF sound decoding: 200 bytes give three blocks, the count cuts them.
    auto character = std::make_shared<SwfSoundCharacter>(1);
    character->format = SwfSoundFormat::Nellymoser;
    character->sampleRate = 22050;
    character->data = std::make_shared<const Bytes>(RandomBytes(200, 3));
    auto viaSwf = SwfSoundDecoding::DecodeSound(character.get(), error);
    ASSERT_TRUE(viaSwf) << error;
    EXPECT_EQ(viaSwf->samples.size(), 768u);
    EXPECT_EQ(viaSwf->sampleRate, 22050);
    character->sampleCount = 700;
    viaSwf = SwfSoundDecoding::DecodeSound(character.get(), error);
    ASSERT_TRUE(viaSwf);
    EXPECT_EQ(viaSwf->samples.size(), 700u);
}

// ffmpeg as the oracle: its encoder makes the bytes, its decoder the reference samples.
struct CodecContext {
    AVCodecContext* context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};
struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

bool OpenCodec(CodecContext& codec, const AVCodec* kind, int rate) {
    if (!kind) return false;
    codec.context = avcodec_alloc_context3(kind);
    codec.context->sample_rate = rate;
    codec.context->sample_fmt = AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&codec.context->ch_layout, 1);
    return avcodec_open2(codec.context, kind, nullptr) == 0;
}

Bytes OracleEncode(const std::vector<float>& signal, int rate) {
    CodecContext codec;
    if (!OpenCodec(codec, avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER), rate)) return {};
    const int frameSize = codec.context->frame_size;
    Bytes out;
    Packet packet;
    const auto drain = [&] {
        while (avcodec_receive_packet(codec.context, packet.packet) == 0) {
            out.insert(out.end(), packet.packet->data, packet.packet->data + packet.packet->size);
            av_packet_unref(packet.packet);
        }
    };
    for (size_t at = 0; at + static_cast<size_t>(frameSize) <= signal.size(); at += static_cast<size_t>(frameSize)) {
        Frame frame;
        frame.frame->nb_samples = frameSize;
        frame.frame->format = AV_SAMPLE_FMT_FLT;
        frame.frame->sample_rate = rate;
        av_channel_layout_copy(&frame.frame->ch_layout, &codec.context->ch_layout);
        if (av_frame_get_buffer(frame.frame, 0) != 0) return {};
        std::copy(signal.begin() + static_cast<std::ptrdiff_t>(at), signal.begin() + static_cast<std::ptrdiff_t>(at) + frameSize,
                  reinterpret_cast<float*>(frame.frame->data[0]));
        if (avcodec_send_frame(codec.context, frame.frame) != 0) return {};
        drain();
    }
    avcodec_send_frame(codec.context, nullptr);
    drain();
    return out;
}

std::vector<float> OracleDecode(const Bytes& bytes, int rate) {
    CodecContext codec;
    if (!OpenCodec(codec, avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER), rate)) return {};
    std::vector<float> out;
    Packet packet;
    Frame frame;
    for (size_t at = 0; at + 64 <= bytes.size(); at += 64) {
        if (av_new_packet(packet.packet, 64) != 0) return {};
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 64,
                  packet.packet->data);
        if (avcodec_send_packet(codec.context, packet.packet) != 0) return {};
        av_packet_unref(packet.packet);
        while (avcodec_receive_frame(codec.context, frame.frame) == 0) {
            const auto* samples = reinterpret_cast<const float*>(frame.frame->data[0]);
            out.insert(out.end(), samples, samples + frame.frame->nb_samples);
            av_frame_unref(frame.frame);
        }
    }
    return out;
}

double SignalToDifferenceDb(const std::vector<float>& reference, const std::vector<float>& test) {
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += static_cast<double>(reference[i]) * reference[i];
        const double d = static_cast<double>(reference[i]) - test[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / std::max(noise, 1e-30));
}

TEST(NellymoserOracle, AgreesWithFfmpegOnEncodedSound) {
    struct Case {
        const char* name;
        int rate;
        double gain;
    };
    const Case cases[] = {{"16 kHz speech-like", 16000, 0.5}, {"8 kHz quiet", 8000, 0.05}, {"22 kHz loud", 22050, 0.95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> signal(static_cast<size_t>(c.rate) * 2);
        std::mt19937 random(5);
        std::normal_distribution<float> noise(0.0f, 0.02f);
        for (size_t i = 0; i < signal.size(); ++i) {
            const double t = static_cast<double>(i) / c.rate;
            // A gliding tone with harmonics, an envelope and some noise, as speech would have.
            const double pitch = 120 + 80 * std::sin(2 * M_PI * 0.7 * t);
            double value = 0;
            for (int h = 1; h <= 6; ++h) value += std::sin(2 * M_PI * pitch * h * t) / h;
            value *= 0.5 * (1 + std::sin(2 * M_PI * 2.5 * t));
            signal[i] = static_cast<float>(c.gain * 0.6 * value) + noise(random) * static_cast<float>(c.gain);
        }
        const Bytes encoded = OracleEncode(signal, c.rate);
        ASSERT_GE(encoded.size(), 64u * 50) << "ffmpeg's Nellymoser encoder is missing";
        ASSERT_EQ(encoded.size() % 64, 0u);
        const std::vector<float> reference = OracleDecode(encoded, c.rate);
        ASSERT_EQ(reference.size(), encoded.size() / 64 * 256);

        std::string error;
        auto ours = SwfNellymoserDecoder::DecodeAll(encoded.data(), static_cast<int32_t>(encoded.size()), c.rate, error);
        ASSERT_TRUE(ours) << error;
        ASSERT_EQ(ours->samples.size(), reference.size());
        // Coefficients without bits are filled with noise of each decoder's own generator, so
        // the outputs differ there; everything coded must agree.
        EXPECT_GT(SignalToDifferenceDb(reference, ours->samples), 28.0);
    }
}

}  // namespace

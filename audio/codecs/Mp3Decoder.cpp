// The frame layer of the Layer III decoder: synchronisation and free format, side
// information, the bit reservoir, scale factors, Huffman decoding and requantisation. The
// granule's second half (stereo processing to PCM) is in Mp3Synthesis.cpp.

#include "audio/codecs/Mp3Decoder.h"

#include <algorithm>
#include <cstring>

#include "audio/codecs/Mp3Header.h"
#include "audio/codecs/Mp3Tables.h"

namespace Audio {

using namespace Mp3Header;

namespace {

// Frames are confirmed by up to this many compatible headers following them.
constexpr int kChainMatches = 10;

// Rate class of the band tables: 22050, 24000, 16000, 44100, 48000, 32000, 8000 Hz;
// 11025 and 12000 Hz share the 16000 Hz bands.
int RateClass(const uint8_t* h) {
    if (IsMpeg1(h)) return 3 + RateIndex(h);
    if (IsMpeg25(h)) return RateIndex(h) == 2 ? 6 : 2;
    return RateIndex(h);
}

bool ChainMatches(const uint8_t* h, int bytesLeft, int freeFormatSize) {
    int position = 0;
    for (int matched = 0; matched < kChainMatches; ++matched) {
        position += FrameSize(h + position, freeFormatSize) + PaddingBytes(h + position);
        if (position + 4 > bytesLeft) return matched > 0;
        if (!IsCompatible(h, h + position)) return false;
    }
    return true;
}

// 2^(-q/4) for q >= 0, in exact power-of-two steps times a rounded quarter-step factor.
float PowQuarter(int q) {
    static const float kQuarterSteps[4] = {
        9.31322574615478515625e-10f,  // 2^0 * 2^-30
        7.83145033525513180688e-10f,  // 2^-0.25 * 2^-30
        6.58545860035750503353e-10f,  // 2^-0.5 * 2^-30
        5.53767698884527740561e-10f,  // 2^-0.75 * 2^-30
    };
    float value = 1.0f;
    while (q > 0) {
        const int step = std::min(q, 120);
        value *= static_cast<float>((1 << 30) >> (step >> 2)) * kQuarterSteps[step & 3];
        q -= step;
    }
    return value;
}

// |v|^(4/3) from the table, refined by a second-order expansion beyond it.
inline float Requantize(int v, const float* pow43) {
    if (v <= 128) return pow43[v];
    float scale = 16.0f;
    int w = v * 8;
    if (v >= 1024) {
        scale = 256.0f;
        w = v;
    }
    const int s = (w & 32) ? 64 : 0;
    const float f = static_cast<float>((w & 63) - s) / static_cast<float>((w & ~63) + s);
    return pow43[(w + s) >> 6] * (1.0f + f * (4.0f / 3.0f + f * (2.0f / 9.0f))) * scale;
}

// The Huffman data's bit cache: 64 bits refilled a byte at a time, so that one pair (a
// code of at most 19 bits, two 13-bit linbits and two signs) needs one refill.
struct BitCache {
    const uint8_t* buffer;
    int length;
    int bytePosition;
    uint64_t bits = 0;
    int count = 0;

    BitCache(const uint8_t* data, int size, int bitPosition)
        : buffer(data), length(size), bytePosition(bitPosition >> 3) {
        Refill();
        Skip(bitPosition & 7);
    }
    void Refill() {
        if (bytePosition + 8 <= length) {
            // Eight bytes at once: the bits below the whole bytes taken are the stream's
            // next bits too, so the next refill ORs the same values into them.
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i) word = (word << 8) | buffer[bytePosition + i];
            bits |= word >> count;
            const int taken = (63 - count) >> 3;
            bytePosition += taken;
            count += taken * 8;
            return;
        }
        while (count <= 56) {
            const uint64_t byte = bytePosition < length ? buffer[bytePosition] : 0;
            bits |= byte << (56 - count);
            ++bytePosition;
            count += 8;
        }
    }
    uint32_t Peek(int n) const { return static_cast<uint32_t>(bits >> (64 - n)); }
    void Skip(int n) {
        bits <<= n;
        count -= n;
    }
    int Position() const { return bytePosition * 8 - count; }
};

// Walks a staged lookup table from the first stage to a leaf and consumes the code.
inline int ReadCode(BitCache& cache, const int16_t* table, int firstStageBits) {
    int entry = table[cache.Peek(firstStageBits)];
    if (entry < 0) {
        cache.Skip(firstStageBits);
        for (;;) {
            const int bits = entry & 7;
            entry = table[-(entry >> 3) + static_cast<int>(cache.Peek(bits))];
            if (entry >= 0) break;
            cache.Skip(bits);
        }
    }
    cache.Skip(entry >> 8);
    return entry & 0xFF;
}

inline float ReadValue(BitCache& cache, int v, int linbits, float multiplier, const float* pow43) {
    if (v == 15 && linbits) {
        v += static_cast<int>(cache.Peek(linbits));
        cache.Skip(linbits);
    }
    const float magnitude = Requantize(v, pow43) * multiplier;
    const bool negative = cache.Peek(1) != 0;
    cache.Skip(1);
    return negative ? -magnitude : magnitude;
}

}  // namespace

uint32_t Mp3BitReader::Read(int bits) {
    const int64_t at = static_cast<int64_t>(start) * 8 + position;
    position += bits;
    if (position > limit) return 0;
    const int64_t firstByte = at >> 3;
    uint64_t window = 0;
    for (int i = 0; i < 5; ++i) {
        const int64_t index = firstByte + i;
        window = (window << 8) | (index >= 0 && index < length ? buffer[index] : 0);
    }
    const int shift = 40 - static_cast<int>(at & 7) - bits;
    return static_cast<uint32_t>((window >> shift) & ((uint64_t{1} << bits) - 1));
}

Mp3Decoder::Mp3Decoder() {
    std::memset(overlap_, 0, sizeof(overlap_));
    std::memset(synthesisState_, 0, sizeof(synthesisState_));
    std::memset(reservoir_, 0, sizeof(reservoir_));
    std::memset(mainData_, 0, sizeof(mainData_));
    std::memset(spectrum_, 0, sizeof(spectrum_));
    std::memset(bandMultipliers_, 0, sizeof(bandMultipliers_));
    std::memset(synthesisScratch_, 0, sizeof(synthesisScratch_));
    std::memset(intensityPositions_, 0, sizeof(intensityPositions_));
    std::memset(scaleFactors_, 0, sizeof(scaleFactors_));
}

void Mp3Decoder::Reset() {
    std::memset(overlap_, 0, sizeof(overlap_));
    std::memset(synthesisState_, 0, sizeof(synthesisState_));
    reservoirCount_ = 0;
    freeFormatSize_ = 0;
    std::memset(lastHeader_, 0, sizeof(lastHeader_));
    std::memset(reservoir_, 0, sizeof(reservoir_));
}

int32_t Mp3Decoder::FindFrame(const uint8_t* bytes, int32_t byteCount, int32_t& frameLength) {
    for (int i = 0; i < byteCount - 4; ++i) {
        const uint8_t* h = bytes + i;
        if (!IsValid(h)) continue;
        const int padding = PaddingBytes(h);
        const int size = FrameSize(h, freeFormatSize_);
        int length = size > 0 ? size + padding : 0;
        if (size == 0) {
            // Free format: the size is the distance to the next compatible header, and a
            // third one must follow at that size to confirm it.
            for (int k = 4; k < kMaxFrameBytes && i + 2 * k < byteCount - 4; ++k) {
                if (!IsCompatible(h, h + k)) continue;
                const int candidate = k - padding;
                const int next = candidate + PaddingBytes(h + k);
                if (candidate > 0 && i + k + next + 4 <= byteCount && IsCompatible(h, h + k + next)) {
                    freeFormatSize_ = candidate;
                    length = k;
                    break;
                }
            }
        }
        if ((length > 0 && i + length <= byteCount && ChainMatches(h, byteCount - i, freeFormatSize_)) ||
            (i == 0 && length == byteCount)) {
            frameLength = length;
            return i;
        }
        freeFormatSize_ = 0;
    }
    frameLength = 0;
    return byteCount;
}

int32_t Mp3Decoder::Decode(const uint8_t* data, int32_t dataLength, int32_t offset, int32_t byteCount,
                           float* pcm, Mp3FrameInfo& info) {
    info = Mp3FrameInfo{};
    if (data == nullptr || offset < 0 || offset >= dataLength || byteCount <= 0) return 0;
    byteCount = std::min(byteCount, dataLength - offset);
    const uint8_t* bytes = data + offset;

    int frameAt = -1;
    int length = 0;
    if (byteCount > 4 && lastHeader_[0] == 0xFF && IsCompatible(lastHeader_, bytes)) {
        const int size = FrameSize(bytes, freeFormatSize_);
        length = size > 0 ? size + PaddingBytes(bytes) : 0;
        if (length > 0 &&
            (length == byteCount || (length + 4 <= byteCount && IsCompatible(bytes, bytes + length)))) {
            frameAt = 0;
        }
    }
    if (frameAt < 0) {
        Reset();
        frameAt = FindFrame(bytes, byteCount, length);
        if (length == 0) {
            info.frameBytes = byteCount;
            return 0;
        }
        if (frameAt + length > byteCount) {
            info.frameBytes = frameAt;
            return 0;
        }
    }

    const uint8_t* header = bytes + frameAt;
    std::memcpy(lastHeader_, header, 4);
    info.frameBytes = frameAt + length;
    info.frameOffset = frameAt;
    info.channels = IsMono(header) ? 1 : 2;
    info.sampleRate = SampleRate(header);
    info.layer = Layer(header);
    info.bitrateKbps = BitrateKbps(header);
    if (pcm == nullptr) return SamplesPerFrame(header);
    if (info.layer != 3) return 0;

    Mp3BitReader side{data, dataLength, offset + frameAt + 4, 0, (length - 4) * 8};
    int32_t mainDataBegin = 0;
    if (!ReadSideInfo(header, side, mainDataBegin)) {
        Reset();
        return 0;
    }

    // Main data begins main_data_begin bytes back in the reservoir and goes on after the
    // side information.
    const int reservoirBefore = reservoirCount_;
    const int taken = std::min(reservoirCount_, mainDataBegin);
    std::memcpy(mainData_, reservoir_ + reservoirCount_ - taken, taken);
    const int64_t sourceAt = static_cast<int64_t>(offset) + frameAt + 4 + side.position / 8;
    int64_t frameMainBytes = (side.limit - side.position) / 8;
    frameMainBytes = std::min<int64_t>(frameMainBytes, std::max<int64_t>(0, dataLength - sourceAt));
    frameMainBytes = std::min<int64_t>(frameMainBytes, kMainDataBytes - taken);
    const int mainBytes = taken + static_cast<int>(frameMainBytes);
    std::memcpy(mainData_ + taken, data + sourceAt, static_cast<size_t>(frameMainBytes));
    std::memset(mainData_ + mainBytes, 0, sizeof(mainData_) - mainBytes);
    mainReader_ = Mp3BitReader{mainData_, static_cast<int32_t>(sizeof(mainData_)), 0, 0, mainBytes * 8};

    int32_t samples = 0;
    if (reservoirBefore >= mainDataBegin) {
        const int channels = info.channels;
        const int granuleCount = IsMpeg1(header) ? 2 : 1;
        for (int gr = 0; gr < granuleCount; ++gr) {
            std::memset(spectrum_, 0, sizeof(spectrum_));
            for (int ch = 0; ch < channels; ++ch) {
                Mp3GranuleInfo& granule = granules_[gr * channels + ch];
                const int32_t start = mainReader_.position;
                ReadScaleFactors(granule, ch, header);
                ComputeBandMultipliers(granule, header);
                DecodeHuffman(granule, spectrum_[ch], start + granule.part2_3_length);
                mainReader_.position = start + granule.part2_3_length;
            }
            SynthesizeGranule(&granules_[gr * channels], channels, header, pcm + gr * 576 * channels);
        }
        samples = SamplesPerFrame(header);
    }
    SaveReservoir();
    return samples;
}

bool Mp3Decoder::ReadSideInfo(const uint8_t* header, Mp3BitReader& reader, int32_t& mainDataBegin) {
    const bool mpeg1 = IsMpeg1(header);
    const int channels = IsMono(header) ? 1 : 2;
    if (HasCrc(header)) reader.Read(16);  // the CRC is not checked

    int scfsiBits = 0;
    if (mpeg1) {
        mainDataBegin = static_cast<int32_t>(reader.Read(9));
        scfsiBits = static_cast<int>(reader.Read(channels == 1 ? 9 : 11));  // private bits, then scfsi
    } else {
        mainDataBegin = static_cast<int32_t>(reader.Read(8));
        reader.Read(channels == 1 ? 1 : 2);
    }

    const int rateClass = RateClass(header);
    const int granuleCount = mpeg1 ? 2 : 1;
    int totalLength = 0;
    for (int gr = 0; gr < granuleCount; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            Mp3GranuleInfo& g = granules_[gr * channels + ch];
            g = Mp3GranuleInfo{};
            g.part2_3_length = static_cast<int32_t>(reader.Read(12));
            g.big_values = static_cast<int32_t>(reader.Read(9));
            g.global_gain = static_cast<int32_t>(reader.Read(8));
            g.scalefac_compress = static_cast<int32_t>(reader.Read(mpeg1 ? 4 : 9));
            g.bandTable = Mp3Tables::LongBands(rateClass);
            g.longBands = 22;
            g.shortBands = 0;
            if (reader.Read(1)) {  // window switching
                g.block_type = static_cast<int32_t>(reader.Read(2));
                g.mixed_block_flag = static_cast<int32_t>(reader.Read(1));
                g.table_select[0] = static_cast<int32_t>(reader.Read(5));
                g.table_select[1] = static_cast<int32_t>(reader.Read(5));
                for (int& gain : g.subblock_gain) gain = static_cast<int32_t>(reader.Read(3));
                g.region_count[0] = 7;
                g.region_count[1] = 255;
                if (g.block_type == 0) return false;
                if (g.block_type == 2) {
                    if (g.mixed_block_flag) {
                        g.bandTable = Mp3Tables::MixedBands(rateClass);
                        g.longBands = mpeg1 ? 8 : 6;
                        g.shortBands = 30;
                    } else {
                        g.bandTable = Mp3Tables::ShortBands(rateClass);
                        g.longBands = 0;
                        g.shortBands = 39;
                        g.region_count[0] = 8;
                    }
                }
            } else {
                for (int& table : g.table_select) table = static_cast<int32_t>(reader.Read(5));
                g.region_count[0] = static_cast<int32_t>(reader.Read(4));
                g.region_count[1] = static_cast<int32_t>(reader.Read(3));
                g.region_count[2] = 255;
            }
            g.preflag = mpeg1 ? static_cast<int32_t>(reader.Read(1)) : (g.scalefac_compress >= 500);
            g.scalefac_scale = static_cast<int32_t>(reader.Read(1));
            g.count1table_select = static_cast<int32_t>(reader.Read(1));
            if (mpeg1 && gr == 1) g.scfsi = (scfsiBits >> (4 * (channels - 1 - ch))) & 15;
            if (g.big_values > 288) return false;
            totalLength += g.part2_3_length;
        }
    }
    if (mpeg1) {
        // Short blocks in either granule leave nothing to reuse.
        for (int ch = 0; ch < channels; ++ch) {
            if (granules_[ch].block_type == 2 || granules_[channels + ch].block_type == 2) {
                granules_[channels + ch].scfsi = 0;
            }
        }
    }
    if (reader.position > reader.limit) return false;
    return static_cast<int64_t>(totalLength) + reader.position <=
           static_cast<int64_t>(reader.limit) + 8 * mainDataBegin;
}

void Mp3Decoder::ReadScaleFactors(Mp3GranuleInfo& g, int channel, const uint8_t* header) {
    // Band counts of the four scale-factor groups: MPEG-1 long, short, mixed, then the
    // MPEG-2 partitions of ISO/IEC 13818-3 (three without intensity stereo, three for the
    // right channel with it), each as long, short, mixed.
    static const uint8_t kMpeg1Groups[3][4] = {{6, 5, 5, 5}, {9, 9, 9, 9}, {8, 9, 9, 9}};
    static const uint8_t kMpeg2Groups[6][3][4] = {
        {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
        {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
        {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
        {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
        {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
        {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
    };
    static const uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                         {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
    static const uint8_t kPretab[10] = {1, 1, 1, 1, 2, 2, 3, 3, 3, 2};

    const int kind = g.shortBands == 0 ? 0 : g.longBands == 0 ? 1 : 2;
    uint8_t* previous = intensityPositions_[channel];
    int count = 0;
    if (IsMpeg1(header)) {
        const int slen1 = kSlen[0][g.scalefac_compress & 15];
        const int slen2 = kSlen[1][g.scalefac_compress & 15];
        for (int group = 0; group < 4; ++group) {
            const int bands = kMpeg1Groups[kind][group];
            const int slen = group < 2 ? slen1 : slen2;
            if (g.scfsi & (8 >> group)) {
                std::memcpy(scaleFactors_ + count, previous + count, bands);
            } else {
                for (int b = 0; b < bands; ++b) {
                    const uint8_t value = slen ? static_cast<uint8_t>(mainReader_.Read(slen)) : 0;
                    scaleFactors_[count + b] = value;
                    previous[count + b] = value;
                }
            }
            count += bands;
        }
    } else {
        const bool intensityRight = IsIntensity(header) && channel == 1;
        int slen[4] = {};
        int partition = 0;
        if (!intensityRight) {
            const int sfc = g.scalefac_compress;
            if (sfc < 400) {
                slen[0] = (sfc >> 4) / 5;
                slen[1] = (sfc >> 4) % 5;
                slen[2] = (sfc & 15) >> 2;
                slen[3] = sfc & 3;
            } else if (sfc < 500) {
                const int s = sfc - 400;
                slen[0] = (s >> 2) / 5;
                slen[1] = (s >> 2) % 5;
                slen[2] = s & 3;
                partition = 1;
            } else {
                const int s = sfc - 500;
                slen[0] = s / 3;
                slen[1] = s % 3;
                partition = 2;
            }
        } else {
            // The right channel's scale factors are intensity positions; its preflag is 0.
            const int isc = g.scalefac_compress >> 1;
            if (isc < 180) {
                slen[0] = isc / 36;
                slen[1] = (isc % 36) / 6;
                slen[2] = (isc % 36) % 6;
                partition = 3;
            } else if (isc < 244) {
                const int s = isc - 180;
                slen[0] = (s & 63) >> 4;
                slen[1] = (s & 15) >> 2;
                slen[2] = s & 3;
                partition = 4;
            } else {
                const int s = isc - 244;
                slen[0] = s / 3;
                slen[1] = s % 3;
                partition = 5;
            }
            g.preflag = 0;
        }
        for (int group = 0; group < 4; ++group) {
            const int bands = kMpeg2Groups[partition][kind][group];
            const int bits = slen[group];
            const int illegal = (1 << bits) - 1;
            for (int b = 0; b < bands; ++b) {
                const int value = bits ? static_cast<int>(mainReader_.Read(bits)) : 0;
                scaleFactors_[count + b] = static_cast<uint8_t>(value);
                previous[count + b] = (bits && value == illegal) ? 255 : static_cast<uint8_t>(value);
            }
            count += bands;
        }
    }
    std::memset(scaleFactors_ + count, 0, sizeof(scaleFactors_) - count);

    if (g.shortBands) {
        const int shift = 2 - g.scalefac_scale;
        for (int i = 0; i < g.shortBands; ++i) {
            scaleFactors_[g.longBands + i] =
                static_cast<uint8_t>(scaleFactors_[g.longBands + i] + (g.subblock_gain[i % 3] << shift));
        }
    } else if (g.preflag) {
        for (int i = 0; i < 10; ++i) scaleFactors_[11 + i] = static_cast<uint8_t>(scaleFactors_[11 + i] + kPretab[i]);
    }
}

void Mp3Decoder::ComputeBandMultipliers(const Mp3GranuleInfo& g, const uint8_t* header) {
    // 2048 * 2^(-(258 - global_gain)/4) is the standard's gain times 1/2 (the synthesis
    // window carries the 2); mid/side frames also take their 1/sqrt(2) here.
    const int exponent = 258 - g.global_gain + (IsMidSide(header) ? 2 : 0);
    const int shift = g.scalefac_scale + 1;
    for (int band = 0; band < 40 && g.bandTable[band] != 0; ++band) {
        bandMultipliers_[band] = 2048.0f * PowQuarter(exponent + (scaleFactors_[band] << shift));
    }
}

void Mp3Decoder::DecodeHuffman(const Mp3GranuleInfo& g, float* lines, int32_t endBit) {
    BitCache cache(mainData_, static_cast<int>(sizeof(mainData_)), mainReader_.position);
    const float* pow43 = Mp3Tables::Pow43();
    const uint8_t* widths = g.bandTable;
    int band = 0;
    int line = 0;
    int pairsLeft = g.big_values;
    int bandPairsLeft = 0;  // pairs of the current band not yet decoded
    float multiplier = 0.0f;

    for (int region = 0; region < 3 && pairsLeft > 0; ++region) {
        const Mp3Tables::HuffmanLookup lookup = Mp3Tables::BigValueLookup(g.table_select[region]);
        for (int bands = g.region_count[region] + 1; bands > 0 && pairsLeft > 0; --bands) {
            const int width = widths[band];
            if (width == 0) {
                pairsLeft = 0;
                break;
            }
            multiplier = bandMultipliers_[band++];
            const int pairs = std::min(width / 2, pairsLeft);
            bandPairsLeft = width / 2 - pairs;
            pairsLeft -= pairs;
            if (lookup.entries == nullptr) {
                line += 2 * pairs;  // tables 0, 4 and 14 read nothing and give zeros
                continue;
            }
            for (int p = 0; p < pairs; ++p) {
                cache.Refill();
                const int leaf = ReadCode(cache, lookup.entries, Mp3Tables::kFirstStageBits);
                const int x = leaf & 15;
                const int y = leaf >> 4;
                if (x) lines[line] = ReadValue(cache, x, lookup.linbits, multiplier, pow43);
                if (y) lines[line + 1] = ReadValue(cache, y, lookup.linbits, multiplier, pow43);
                line += 2;
            }
        }
    }

    // Count1 quadruples continue in the band where the pairs stopped.
    const int16_t* tableA = Mp3Tables::Count1LookupA();
    for (;;) {
        if (line + 4 > 576) break;
        cache.Refill();
        int quad;
        if (g.count1table_select) {
            quad = 15 - static_cast<int>(cache.Peek(4));
            cache.Skip(4);
        } else {
            quad = ReadCode(cache, tableA, Mp3Tables::kCount1FirstStageBits);
        }
        if (cache.Position() > endBit) break;
        for (int half = 0; half < 2; ++half) {
            if (bandPairsLeft == 0) {
                const int width = widths[band];
                if (width == 0) return;
                multiplier = bandMultipliers_[band++];
                bandPairsLeft = width / 2;
            }
            --bandPairsLeft;
            for (int i = 0; i < 2; ++i) {
                if (quad & (8 >> (2 * half + i))) {
                    const bool negative = cache.Peek(1) != 0;
                    cache.Skip(1);
                    lines[line + i] = negative ? -multiplier : multiplier;
                }
            }
            line += 2;
        }
    }
}

void Mp3Decoder::SaveReservoir() {
    const int position = mainReader_.position;
    const int limit = mainReader_.limit;
    if (position > limit) {
        reservoirCount_ = 0;
        return;
    }
    const int end = limit >> 3;
    const int keep = std::min(end - ((position + 7) >> 3), kReservoirBytes);
    std::memmove(reservoir_, mainData_ + end - keep, keep);
    reservoirCount_ = keep;
}

}  // namespace Audio

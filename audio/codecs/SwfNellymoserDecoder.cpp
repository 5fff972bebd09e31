#include "audio/codecs/SwfNellymoserDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace SwfNellymoserDecoder {

namespace {

// The codec's published tables.
constexpr uint16_t kInitialValues[64] = {
    3134,  5342,  6870,  7792,  8569,  9185,  9744,  10191, 10631, 11061, 11434, 11770, 12116, 12513, 12925, 13300,
    13674, 14027, 14352, 14716, 15117, 15477, 15824, 16157, 16513, 16804, 17090, 17401, 17679, 17948, 18238, 18520,
    18764, 19078, 19381, 19640, 19921, 20205, 20500, 20813, 21162, 21465, 21794, 22137, 22453, 22756, 23067, 23350,
    23636, 23926, 24227, 24521, 24819, 25107, 25414, 25730, 26120, 26497, 26895, 27344, 27877, 28463, 29426, 31355,
};

constexpr int16_t kDeltas[32] = {
    -11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039, -3507, -3030, -2596, -2170, -1774, -1383, -1016, -660,
    -329,   -1,    337,   696,   1085,  1512,  1962,  2433,  2968,  3569,  4314,  5279,  6622,  8154,  10076, 12975,
};

// The 2^b values of a b-bit code start at index 2^b - 1.
constexpr float kDequantization[127] = {
    0.0f,       -0.847256f, 0.722471f,  -1.524748f, -0.453148f, 0.375361f,  1.47179f,   -1.982258f, -1.192938f,
    -0.582937f, -0.069378f, 0.390957f,  0.90692f,   1.486274f,  2.221541f,  -2.388787f, -1.806754f, -1.410542f,
    -1.077361f, -0.799501f, -0.555811f, -0.333402f, -0.132449f, 0.056802f,  0.254877f,  0.477355f,  0.738685f,
    1.044306f,  1.395446f,  1.809875f,  2.391876f,  -2.389383f, -1.988468f, -1.751404f, -1.564312f, -1.392213f,
    -1.216465f, -1.04695f,  -0.89051f,  -0.764558f, -0.645458f, -0.525928f, -0.405955f, -0.302972f, -0.20969f,
    -0.123987f, -0.047923f, 0.025773f,  0.100134f,  0.173718f,  0.258554f,  0.35229f,   0.456988f,  0.576775f,
    0.700316f,  0.842552f,  1.009388f,  1.182135f,  1.353456f,  1.532082f,  1.733262f,  1.972235f,  2.397814f,
    -2.575631f, -2.057332f, -1.898492f, -1.772781f, -1.66626f,  -1.574218f, -1.499332f, -1.431664f, -1.365228f,
    -1.300099f, -1.228093f, -1.158858f, -1.092125f, -1.013574f, -0.920285f, -0.828705f, -0.737489f, -0.644776f,
    -0.559094f, -0.485714f, -0.411032f, -0.34597f,  -0.285116f, -0.234162f, -0.187058f, -0.14425f,  -0.110717f,
    -0.073968f, -0.036561f, -0.007329f, 0.020361f,  0.047904f,  0.075197f,  0.0981f,    0.122039f,  0.1459f,
    0.169435f,  0.197046f,  0.225243f,  0.255687f,  0.28701f,   0.31971f,   0.352583f,  0.388907f,  0.433492f,
    0.476946f,  0.520482f,  0.564453f,  0.612204f,  0.668593f,  0.734165f,  0.803216f,  0.878404f,  0.956621f,
    1.039707f,  1.129377f,  1.221116f,  1.308028f,  1.40248f,   1.505682f,  1.622773f,  1.772496f,  1.943088f,
    2.290393f,
};

constexpr uint8_t kBandSizes[kBands] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 12, 14, 15};

struct TransformTables {
    std::vector<float> matrix;  // 256 x 128, row n
    std::array<float, kBlockSamples> window{};

    TransformTables() : matrix(static_cast<size_t>(kBlockSamples) * kCoefficients) {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < kBlockSamples; ++n) {
            for (int k = 0; k < kCoefficients; ++k)
                matrix[static_cast<size_t>(n) * kCoefficients + k] =
                    static_cast<float>(std::cos(pi * (n + 0.5 + 64) * (k + 0.5) / 128));
            window[static_cast<size_t>(n)] = static_cast<float>(std::sin(pi * (n + 0.5) / 256) / 262144.0);
        }
    }
};

const TransformTables& Tables() {
    static const TransformTables tables;
    return tables;
}

// The allocation works in 32-bit signed arithmetic that may wrap: compute wider and keep
// the low 32 bits.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// Left by n, or arithmetically right by -n.
int32_t ShiftBy(int32_t value, int32_t n) {
    if (n >= 0) return Wrap(static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) << std::min(n, 63)));
    return value >> std::min(-n, 31);
}

// Shifts x left until its highest set bit of |x| is bit 30; answers the shift (31 for 0).
int32_t Headroom(int32_t& x) {
    if (x == 0) return 31;
    const uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    int32_t top = 31;
    while (top > 0 && !(magnitude & (1u << top))) --top;
    const int32_t shift = 30 - top;
    x = ShiftBy(x, shift);
    return shift;
}

int32_t CodeSize(int16_t value, int32_t shift, int16_t offset) {
    const int32_t scaled = ShiftBy(static_cast<int32_t>(value) - offset, -(shift - 1));
    return std::clamp(Wrap(static_cast<int64_t>(scaled) + 1) >> 1, 0, 6);
}

// Bits of a block, least significant bit of each byte first.
uint32_t ReadBits(const uint8_t* block, int32_t& position, int32_t count) {
    if (position + count > kBlockBytes * 8) {
        position += count;
        return 0;
    }
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i, ++position)
        value |= static_cast<uint32_t>((block[position >> 3] >> (position & 7)) & 1u) << i;
    return value;
}

}  // namespace

int32_t SumBits(const int16_t* shiftedValues, int32_t shift, int16_t offset) {
    int32_t total = 0;
    for (int32_t i = 0; i < kCodedCoefficients; ++i) total += CodeSize(shiftedValues[i], shift, offset);
    return total;
}

void AllocateBits(const std::array<float, kCoefficients>& bandValues, std::array<int32_t, kCoefficients>& codeSizes) {
    int32_t integers[kCodedCoefficients];
    int32_t max = 0;
    for (int32_t i = 0; i < kCodedCoefficients; ++i) {
        const float value = bandValues[static_cast<size_t>(i)];
        integers[i] = std::isfinite(value) ? static_cast<int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f)) : 0;
        max = std::max(max, integers[i]);
    }
    const int32_t shift = Headroom(max) - 16;

    int16_t shifted[kCodedCoefficients];
    int32_t sum = 0;
    for (int32_t i = 0; i < kCodedCoefficients; ++i) {
        int32_t s = ShiftBy(integers[i], shift);
        s = Wrap(static_cast<int64_t>(s) * 3) >> 2;
        shifted[i] = static_cast<int16_t>(s);
        sum = Wrap(static_cast<int64_t>(sum) + shifted[i]);
    }

    const int32_t shiftSaved = shift + 11;
    sum = Wrap(static_cast<int64_t>(sum) - ShiftBy(kSetBits, shiftSaved));
    const int32_t headroom = Headroom(sum);
    int32_t offset = Wrap(static_cast<int64_t>(4228) * (sum >> 16)) >> 15;
    offset = ShiftBy(offset, 12 - headroom);

    int32_t bits = SumBits(shifted, shiftSaved, static_cast<int16_t>(offset));
    if (bits != kSetBits) {
        int32_t d = bits - kSetBits;
        int32_t n = 0;
        while (std::abs(d) <= 16383) {
            d *= 2;
            ++n;
        }
        d = Wrap(static_cast<int64_t>(d) * 4228) >> 15;
        d = ShiftBy(d, shiftSaved - (n + 4));

        int32_t lastOffset = offset;
        int32_t lastBits = bits;
        int32_t j = 1;
        for (;; ++j) {
            lastOffset = offset;
            offset = Wrap(static_cast<int64_t>(offset) + d);
            lastBits = bits;
            bits = SumBits(shifted, shiftSaved, static_cast<int16_t>(offset));
            if ((bits - kSetBits) * (lastBits - kSetBits) <= 0 || j == 19) break;
        }

        int32_t big, bigBits, small, smallBits;
        if (bits > kSetBits) {
            big = offset;
            bigBits = bits;
            small = lastOffset;
            smallBits = lastBits;
        } else {
            big = lastOffset;
            bigBits = lastBits;
            small = offset;
            smallBits = bits;
        }
        while (bits != kSetBits && j <= 19) {
            const int32_t mid = Wrap(static_cast<int64_t>(big) + small) >> 1;
            bits = SumBits(shifted, shiftSaved, static_cast<int16_t>(mid));
            if (bits > kSetBits) {
                big = mid;
                bigBits = bits;
            } else {
                small = mid;
                smallBits = bits;
            }
            ++j;
        }
        if (std::abs(bigBits - kSetBits) < std::abs(smallBits - kSetBits)) {
            offset = big;
            bits = bigBits;
        } else {
            offset = small;
            bits = smallBits;
        }
    }

    for (int32_t i = 0; i < kCodedCoefficients; ++i)
        codeSizes[static_cast<size_t>(i)] = CodeSize(shifted[i], shiftSaved, static_cast<int16_t>(offset));
    for (int32_t i = kCodedCoefficients; i < kCoefficients; ++i) codeSizes[static_cast<size_t>(i)] = 0;

    if (bits > kSetBits) {
        int32_t total = 0;
        int32_t i = 0;
        for (; i < kCodedCoefficients && total < kSetBits; ++i) total += codeSizes[static_cast<size_t>(i)];
        if (i > 0) codeSizes[static_cast<size_t>(i - 1)] -= total - kSetBits;
        for (; i < kCoefficients; ++i) codeSizes[static_cast<size_t>(i)] = 0;
    }
}

void DecodeBlock(const uint8_t* bytes, int32_t length, int32_t offset, Stream& stream, std::vector<float>& output) {
    if (!bytes || offset < 0 || length - offset < kBlockBytes) return;
    const uint8_t* block = bytes + offset;
    int32_t position = 0;

    float value = kInitialValues[ReadBits(block, position, 6)];
    int32_t coefficient = 0;
    for (int32_t band = 0; band < kBands; ++band) {
        if (band > 0) value += kDeltas[ReadBits(block, position, 5)];
        const double exponent = value / 2048.0;
        const double amplitude = exponent > 20 ? 1048576.0 : exponent < -20 ? 0.0 : std::exp2(exponent);
        for (int32_t i = 0; i < kBandSizes[band]; ++i, ++coefficient) {
            stream.bandValues[static_cast<size_t>(coefficient)] = value;
            stream.amplitudes[static_cast<size_t>(coefficient)] = static_cast<float>(amplitude);
        }
    }
    for (; coefficient < kCoefficients; ++coefficient) {
        stream.bandValues[static_cast<size_t>(coefficient)] = 0;
        stream.amplitudes[static_cast<size_t>(coefficient)] = 0;
    }

    AllocateBits(stream.bandValues, stream.codeSizes);

    const TransformTables& tables = Tables();
    for (int32_t set = 0; set < 2; ++set) {
        position = 116 + kSetBits * set;
        for (int32_t k = 0; k < kCoefficients; ++k) {
            float c = 0;
            if (k < kCodedCoefficients) {
                const int32_t bits = stream.codeSizes[static_cast<size_t>(k)];
                const float amplitude = stream.amplitudes[static_cast<size_t>(k)];
                if (bits == 0) {
                    uint32_t x = stream.randomState;
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    stream.randomState = x;
                    c = amplitude * 0.70710677f;
                    if (x & 0x10000u) c = -c;
                } else {
                    const uint32_t u = ReadBits(block, position, bits);
                    c = amplitude * kDequantization[(1u << bits) - 1 + u];
                }
            }
            stream.coefficients[static_cast<size_t>(k)] = c;
        }
        for (int32_t n = 0; n < kBlockSamples; ++n) {
            const float* row = tables.matrix.data() + static_cast<size_t>(n) * kCoefficients;
            double sum = 0;
            for (int32_t k = 0; k < kCoefficients; ++k) sum += static_cast<double>(row[k]) * stream.coefficients[static_cast<size_t>(k)];
            stream.transformOutput[static_cast<size_t>(n)] = static_cast<float>(tables.window[static_cast<size_t>(n)] * sum);
        }
        for (int32_t n = 0; n < kCoefficients; ++n) {
            const float sample = stream.overlap[static_cast<size_t>(n)] + stream.transformOutput[static_cast<size_t>(n)];
            output.push_back(std::clamp(sample, -1.0f, 1.0f));
            stream.overlap[static_cast<size_t>(n)] = stream.transformOutput[static_cast<size_t>(n + kCoefficients)];
        }
    }
}

Stream::Stream() = default;

std::vector<float> Stream::Decode(const std::vector<uint8_t>& bytes, int32_t offset, int32_t count) {
    return Decode(bytes.data(), static_cast<int32_t>(bytes.size()), offset, count);
}

std::vector<float> Stream::Decode(const uint8_t* bytes, int32_t length, int32_t offset, int32_t count) {
    std::vector<float> output;
    if (!bytes || length <= 0) return output;
    offset = std::clamp(offset, 0, length);
    count = std::clamp(count, 0, length - offset);
    if (count == 0) return output;
    output.reserve(static_cast<size_t>((pendingCount + count) / kBlockBytes) * kBlockSamples);

    if (pendingCount > 0) {
        const int32_t take = std::min(count, kBlockBytes - pendingCount);
        std::memcpy(pendingBytes.data() + pendingCount, bytes + offset, static_cast<size_t>(take));
        pendingCount += take;
        offset += take;
        count -= take;
        if (pendingCount < kBlockBytes) return output;
        DecodeBlock(pendingBytes.data(), kBlockBytes, 0, *this, output);
        pendingCount = 0;
    }
    while (count >= kBlockBytes) {
        DecodeBlock(bytes, length, offset, *this, output);
        offset += kBlockBytes;
        count -= kBlockBytes;
    }
    std::memcpy(pendingBytes.data(), bytes + offset, static_cast<size_t>(count));
    pendingCount = count;
    return output;
}

std::shared_ptr<DecodedSound> DecodeAll(const uint8_t* bytes, int32_t length, int32_t rate, std::string& error) {
    if (!bytes || length <= 0) {
        error = "Nellymoser payload is empty";
        return nullptr;
    }
    if (length < kBlockBytes) {
        error = "no complete Nellymoser frames decoded";
        return nullptr;
    }
    // The stream is large for a stack of a worker thread; keep it on the heap.
    auto stream = std::make_unique<Stream>();
    std::vector<float> samples = stream->Decode(bytes, length, 0, length / kBlockBytes * kBlockBytes);
    if (samples.empty()) {
        error = "no complete Nellymoser frames decoded";
        return nullptr;
    }
    auto sound = std::make_shared<DecodedSound>();
    sound->samples = std::move(samples);
    sound->channels = 1;
    sound->sampleRate = rate > 0 ? rate : 8000;
    return sound;
}

}  // namespace SwfNellymoserDecoder

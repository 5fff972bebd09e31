// The second half of a Layer III granule: joint-stereo processing, short-block
// reordering, antialiasing, inverse MDCT with overlap-add, frequency inversion and the
// polyphase synthesis filter bank into interleaved float PCM.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/codecs/Mp3Decoder.h"
#include "audio/codecs/Mp3Header.h"
#include "audio/codecs/Mp3Tables.h"

namespace Audio {

using namespace Mp3Header;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSqrt2 = 1.41421356237309504880f;

// Transform constants, computed once.
struct TransformTables {
    float antialiasCs[8];
    float antialiasCa[8];
    float longWindows[4][36];  // by block type; 2 is unused
    float shortWindow[12];
    // 18-point DCT-IV through an 18-point DCT-II: inputs scaled by 1/(2 cos(pi(2k+1)/72)).
    float dct4Scale18[18];
    // 18-point DCT-II: odd half scaled by 1/(2 cos(pi(2k+1)/36)), then 9-point DCT-II.
    float dct2Scale18[9];
    float dct9[9][9];
    float dct4x6[6][6];
    // 32-point DCT-II by halving: 1/(2 cos(pi(2k+1)/(2N))) for N = 32, 16, 8, 4, 2.
    float dct2Scale32[16];
    float dct2Scale16[8];
    float dct2Scale8[4];
    float dct2Scale4[2];
    float dct2Scale2[1];

    TransformTables() {
        static const double kAntialias[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int i = 0; i < 8; ++i) {
            const double norm = std::sqrt(1.0 + kAntialias[i] * kAntialias[i]);
            antialiasCs[i] = static_cast<float>(1.0 / norm);
            antialiasCa[i] = static_cast<float>(kAntialias[i] / norm);
        }
        for (int i = 0; i < 36; ++i) {
            const double longSine = std::sin(kPi / 36 * (i + 0.5));
            longWindows[0][i] = static_cast<float>(longSine);
            longWindows[2][i] = 0.0f;
            // Start window: long rise, flat, short fall, zeros; stop window the mirror.
            double start = longSine;
            if (i >= 18 && i < 24) start = 1.0;
            else if (i >= 24 && i < 30) start = std::sin(kPi / 12 * (i - 18 + 0.5));
            else if (i >= 30) start = 0.0;
            longWindows[1][i] = static_cast<float>(start);
            longWindows[3][35 - i] = static_cast<float>(start);
        }
        for (int i = 0; i < 12; ++i) shortWindow[i] = static_cast<float>(std::sin(kPi / 12 * (i + 0.5)));
        for (int k = 0; k < 18; ++k) dct4Scale18[k] = static_cast<float>(0.5 / std::cos(kPi * (2 * k + 1) / 72));
        for (int k = 0; k < 9; ++k) dct2Scale18[k] = static_cast<float>(0.5 / std::cos(kPi * (2 * k + 1) / 36));
        for (int j = 0; j < 9; ++j)
            for (int k = 0; k < 9; ++k) dct9[j][k] = static_cast<float>(std::cos(kPi * (2 * k + 1) * j / 18));
        for (int m = 0; m < 6; ++m)
            for (int k = 0; k < 6; ++k) dct4x6[m][k] = static_cast<float>(std::cos(kPi / 24 * (2 * m + 1) * (2 * k + 1)));
        auto fill = [](float* out, int n) {
            for (int k = 0; k < n / 2; ++k) out[k] = static_cast<float>(0.5 / std::cos(kPi * (2 * k + 1) / (2 * n)));
        };
        fill(dct2Scale32, 32);
        fill(dct2Scale16, 16);
        fill(dct2Scale8, 8);
        fill(dct2Scale4, 4);
        fill(dct2Scale2, 2);
    }
};

const TransformTables& Tables() {
    static const TransformTables tables;
    return tables;
}

// X[j] = sum_k x[k] cos(pi (2k+1) j / 18), k, j < 9. Pairs k and 8 - k share their cosines
// up to the sign (-1)^j.
void Dct2Of9(const float* x, float* out, const TransformTables& t) {
    float sum[4];
    float diff[4];
    for (int k = 0; k < 4; ++k) {
        sum[k] = x[k] + x[8 - k];
        diff[k] = x[k] - x[8 - k];
    }
    for (int j = 0; j < 9; j += 2) {
        float acc = x[4] * t.dct9[j][4];
        for (int k = 0; k < 4; ++k) acc += sum[k] * t.dct9[j][k];
        out[j] = acc;
    }
    for (int j = 1; j < 9; j += 2) {
        float acc = 0.0f;
        for (int k = 0; k < 4; ++k) acc += diff[k] * t.dct9[j][k];
        out[j] = acc;
    }
}

// Y[m] = sum_k x[k] cos(pi (2m+1)(2k+1) / 72), k, m < 18, through DCT-II:
// 2 cos(a) cos((2m+1) a) = cos(2(m+1) a) + cos(2m a) with a = pi (2k+1) / 72.
void Dct4Of18(const float* x, float* y, const TransformTables& t) {
    float scaled[18];
    for (int k = 0; k < 18; ++k) scaled[k] = x[k] * t.dct4Scale18[k];
    // 18-point DCT-II of `scaled`: even outputs from the folded sums, odd ones through the
    // same identity one size down.
    float even[9];
    float odd[9];
    for (int k = 0; k < 9; ++k) {
        even[k] = scaled[k] + scaled[17 - k];
        odd[k] = (scaled[k] - scaled[17 - k]) * t.dct2Scale18[k];
    }
    float evenOut[9];
    float oddOut[9];
    Dct2Of9(even, evenOut, t);
    Dct2Of9(odd, oddOut, t);
    float z[19];
    for (int j = 0; j < 9; ++j) {
        z[2 * j] = evenOut[j];
        z[2 * j + 1] = oddOut[j] + (j < 8 ? oddOut[j + 1] : 0.0f);
    }
    z[18] = 0.0f;
    for (int m = 0; m < 18; ++m) y[m] = z[m] + z[m + 1];
}

// The standard's 36-point inverse MDCT of one subband with its window, overlap-added.
void Imdct36(float* lines, float* overlap, const float* window, const TransformTables& t) {
    float y[18];
    Dct4Of18(lines, y, t);
    // x[0..8] = y[9..17], x[9..26] = -y[17..0], x[27..35] = -y[0..8].
    float x[36];
    for (int i = 0; i < 9; ++i) {
        x[i] = y[9 + i];
        x[27 + i] = -y[i];
    }
    for (int i = 0; i < 18; ++i) x[9 + i] = -y[17 - i];
    for (int i = 0; i < 18; ++i) {
        lines[i] = x[i] * window[i] + overlap[i];
        overlap[i] = x[18 + i] * window[18 + i];
    }
}

// Three 12-point inverse MDCTs (windows interleaved in the lines after reordering), placed
// at 6, 12 and 18 of the 36-sample block.
void Imdct12x3(float* lines, float* overlap, const TransformTables& t) {
    float z[36] = {};
    for (int w = 0; w < 3; ++w) {
        float y[6];
        for (int m = 0; m < 6; ++m) {
            float acc = 0.0f;
            for (int k = 0; k < 6; ++k) acc += lines[3 * k + w] * t.dct4x6[m][k];
            y[m] = acc;
        }
        // x[0..2] = y[3..5], x[3..8] = -y[5..0], x[9..11] = -y[0..2].
        float x[12];
        for (int i = 0; i < 3; ++i) {
            x[i] = y[3 + i];
            x[9 + i] = -y[i];
        }
        for (int i = 0; i < 6; ++i) x[3 + i] = -y[5 - i];
        for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += x[i] * t.shortWindow[i];
    }
    for (int i = 0; i < 18; ++i) {
        lines[i] = z[i] + overlap[i];
        overlap[i] = z[18 + i];
    }
}

// X[m] = sum_k x[k] cos(pi m (2k+1) / (2N)), by halving: the even outputs are the DCT-II
// of the folded sums, the odd ones B[j] + B[j+1] of the DCT-II of the scaled differences.
// Every element is a row of the 18 time slots of a granule, so the loops over a row are
// plain vector work.
constexpr int kSlots = 18;

template <int N>
void Dct2Rows(const float* x, float* out, const float* const* scales) {
    if constexpr (N == 1) {
        for (int t = 0; t < kSlots; ++t) out[t] = x[t];
    } else {
        constexpr int H = N / 2;
        const float* scale = scales[0];
        float a[H * kSlots];
        float b[H * kSlots];
        for (int k = 0; k < H; ++k) {
            const float* lo = x + k * kSlots;
            const float* hi = x + (N - 1 - k) * kSlots;
            const float s = scale[k];
            for (int t = 0; t < kSlots; ++t) {
                a[k * kSlots + t] = lo[t] + hi[t];
                b[k * kSlots + t] = (lo[t] - hi[t]) * s;
            }
        }
        float evenOut[H * kSlots];
        float oddOut[H * kSlots];
        Dct2Rows<H>(a, evenOut, scales + 1);
        Dct2Rows<H>(b, oddOut, scales + 1);
        for (int j = 0; j < H; ++j) {
            float* even = out + 2 * j * kSlots;
            float* odd = even + kSlots;
            const float* e = evenOut + j * kSlots;
            const float* o = oddOut + j * kSlots;
            for (int t = 0; t < kSlots; ++t) even[t] = e[t];
            if (j + 1 < H) {
                for (int t = 0; t < kSlots; ++t) odd[t] = o[t] + o[kSlots + t];
            } else {
                for (int t = 0; t < kSlots; ++t) odd[t] = o[t];
            }
        }
    }
}

}  // namespace

void Mp3Decoder::SynthesizeGranule(const Mp3GranuleInfo* granules, int channels, const uint8_t* header,
                                   float* pcm) {
    const TransformTables& t = Tables();
    if (channels == 2) {
        if (IsIntensity(header)) {
            IntensityStereo(granules[0], granules[1], header);
        } else if (IsMidSide(header)) {
            // The 1/sqrt(2) is in the band multipliers.
            for (int i = 0; i < 576; ++i) {
                const float mid = spectrum_[0][i];
                const float side = spectrum_[1][i];
                spectrum_[0][i] = mid + side;
                spectrum_[1][i] = mid - side;
            }
        }
    }
    for (int ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& g = granules[ch];
        float* lines = spectrum_[ch];
        const int longSubbands = g.mixed_block_flag ? (Is8000Hz(header) ? 4 : 2) : 0;
        int boundaries = 31;
        if (g.shortBands) {
            ReorderShortBlocks(g, lines, longSubbands);
            boundaries = longSubbands > 0 ? longSubbands - 1 : 0;
        }
        for (int sb = 0; sb < boundaries; ++sb) {
            float* upper = lines + 18 * (sb + 1);
            for (int i = 0; i < 8; ++i) {
                const float below = upper[-1 - i];
                const float above = upper[i];
                upper[-1 - i] = below * t.antialiasCs[i] - above * t.antialiasCa[i];
                upper[i] = above * t.antialiasCs[i] + below * t.antialiasCa[i];
            }
        }
        InverseTransform(g, lines, overlap_[ch], longSubbands);
        Synthesize(lines, ch, channels, pcm);
    }
}

void Mp3Decoder::IntensityStereo(const Mp3GranuleInfo& left, const Mp3GranuleInfo& right,
                                 const uint8_t* header) {
    const uint8_t* widths = left.bandTable;
    const int bands = left.longBands + left.shortBands;
    float* l = spectrum_[0];
    float* r = spectrum_[1];

    // The top band of each window: the last band coded in the right channel.
    int top[3] = {-1, -1, -1};
    int line = 0;
    for (int i = 0; i < bands; ++i) {
        const int width = widths[i];
        for (int k = 0; k < width && line + k + 1 < 576; k += 2) {
            if (r[line + k] != 0.0f || r[line + k + 1] != 0.0f) {
                top[i % 3] = i;
                break;
            }
        }
        line += width;
    }
    if (left.longBands) {
        const int highest = std::max(top[0], std::max(top[1], top[2]));
        top[0] = top[1] = top[2] = highest;
    }

    const bool mpeg1 = IsMpeg1(header);
    uint8_t* positions = intensityPositions_[1];
    // The last band of each window carries no position of its own.
    const int windows = left.shortBands ? 3 : 1;
    for (int w = 0; w < windows; ++w) {
        const int last = bands - windows + w;
        const int before = last - windows;
        if (last < 0 || before < 0) continue;
        positions[last] = before <= top[last % 3] ? (mpeg1 ? 3 : 0) : positions[before];
    }

    const bool midSide = IsMidSide(header);
    const int legalLimit = mpeg1 ? 7 : 64;
    const int quarterSteps = (right.scalefac_compress & 1) ? 2 : 1;
    line = 0;
    for (int i = 0; i < bands && line < 576; ++i) {
        const int width = std::min<int>(widths[i], 576 - line);
        const int position = positions[i];
        if (i > top[i % 3] && position < legalLimit) {
            float kl;
            float kr;
            if (mpeg1) {
                if (position == 6) {
                    kl = 1.0f;
                    kr = 0.0f;
                } else {
                    const double ratio = std::tan(position * kPi / 12);
                    kl = static_cast<float>(ratio / (1 + ratio));
                    kr = static_cast<float>(1 / (1 + ratio));
                }
            } else {
                const float k = static_cast<float>(std::exp2(-((position + 1) / 2) * quarterSteps / 4.0));
                kl = (position & 1) ? k : 1.0f;
                kr = (position & 1) ? 1.0f : k;
            }
            if (midSide) {
                kl *= kSqrt2;
                kr *= kSqrt2;
            }
            for (int k = 0; k < width; ++k) {
                r[line + k] = l[line + k] * kr;
                l[line + k] *= kl;
            }
        } else if (midSide) {
            for (int k = 0; k < width; ++k) {
                const float mid = l[line + k];
                const float side = r[line + k];
                l[line + k] = mid + side;
                r[line + k] = mid - side;
            }
        }
        line += width;
    }
}

void Mp3Decoder::ReorderShortBlocks(const Mp3GranuleInfo& g, float* lines, int longSubbands) {
    const uint8_t* widths = g.bandTable + g.longBands;
    float* scratch = synthesisScratch_;
    for (int line = 18 * longSubbands; *widths != 0; widths += 3) {
        const int width = widths[0];
        if (line + 3 * width > 576) break;
        for (int k = 0; k < width; ++k) {
            for (int w = 0; w < 3; ++w) scratch[3 * k + w] = lines[line + w * width + k];
        }
        std::memcpy(lines + line, scratch, sizeof(float) * 3 * width);
        line += 3 * width;
    }
}

void Mp3Decoder::InverseTransform(const Mp3GranuleInfo& g, float* lines, float* overlap, int longSubbands) {
    const TransformTables& t = Tables();
    for (int sb = 0; sb < 32; ++sb) {
        float* x = lines + 18 * sb;
        float* carried = overlap + 18 * sb;
        bool silent = true;
        for (int i = 0; i < 18 && silent; ++i) silent = x[i] == 0.0f;
        if (silent) {
            // A silent subband only releases what the previous granule left.
            for (int i = 0; i < 18; ++i) {
                x[i] = carried[i];
                carried[i] = 0.0f;
            }
        } else {
            const int blockType = sb < longSubbands ? 0 : g.block_type;
            if (blockType == 2) {
                Imdct12x3(x, carried, t);
            } else {
                Imdct36(x, carried, t.longWindows[blockType], t);
            }
        }
        if (sb & 1) {
            for (int i = 1; i < 18; i += 2) x[i] = -x[i];
        }
    }
}

void Mp3Decoder::Synthesize(const float* subbands, int channel, int channels, float* pcm) {
    static const float* const kScales[5] = {Tables().dct2Scale32, Tables().dct2Scale16, Tables().dct2Scale8,
                                            Tables().dct2Scale4, Tables().dct2Scale2};
    const float* window = Mp3Tables::SynthesisWindow();
    float* blocks = synthesisScratch_;
    std::memcpy(blocks, synthesisState_[channel], sizeof(synthesisState_[channel]));

    // The subband samples are laid out subband by subband, 18 time slots each: the rows
    // the transform works on.
    float x[32 * kSlots];
    Dct2Rows<32>(subbands, x, kScales);
    for (int slot = 0; slot < kSlots; ++slot) {
        // The standard's 64 filter inputs V[0..63] follow from X by the symmetries of the
        // matrixing cosines; a block keeps V[0..31] then V[32..63].
        float* v = blocks + (kSynthesisHistory + slot) * kSynthesisBlock;
        const float* column = x + slot;
        for (int j = 0; j < 16; ++j) v[j] = column[(16 + j) * kSlots];
        v[16] = 0.0f;
        for (int j = 17; j < 32; ++j) v[j] = -column[(48 - j) * kSlots];
        for (int j = 0; j <= 16; ++j) v[32 + j] = -column[(16 - j) * kSlots];
        for (int j = 17; j < 32; ++j) v[32 + j] = -column[(j - 16) * kSlots];

        // out[j] = sum over i < 8 of V(t - 2i)[j] D[64i + j] + V(t - 2i - 1)[32 + j] D[64i + 32 + j].
        float out[32] = {};
        for (int i = 0; i < 8; ++i) {
            const float* recent = v - 2 * i * kSynthesisBlock;
            const float* older = recent - kSynthesisBlock + 32;
            const float* d = window + 64 * i;
            for (int j = 0; j < 32; ++j) out[j] += recent[j] * d[j] + older[j] * d[32 + j];
        }
        float* destination = pcm + 32 * slot * channels + channel;
        for (int j = 0; j < 32; ++j) destination[j * channels] = out[j];
    }
    std::memcpy(synthesisState_[channel], blocks + 18 * kSynthesisBlock, sizeof(synthesisState_[channel]));
}

}  // namespace Audio

#include "swf/compress/Lzma.h"

#include "base/core/Exception.h"
#include "swf/SwfReadException.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

#define LZMA_LIKELY(x) __builtin_expect(!!(x), 1)
#define LZMA_UNLIKELY(x) __builtin_expect(!!(x), 0)

constexpr uint32_t kTopValue = 1u << 24;
constexpr uint32_t kProbBits = 11;
constexpr uint32_t kProbInit = 1u << (kProbBits - 1);
constexpr uint32_t kMoveBits = 5;

constexpr uint32_t kStates = 12;
constexpr uint32_t kPosStatesMax = 16;
constexpr uint32_t kFirstMatchState = 7;  // states 7..11 follow a match: literals use the match byte
constexpr uint32_t kAlignBits = 4;
constexpr uint32_t kStartPosModelIndex = 4;
constexpr uint32_t kEndPosModelIndex = 14;
constexpr uint32_t kFullDistances = 1u << (kEndPosModelIndex >> 1);
constexpr uint32_t kLenToPosStates = 4;
constexpr uint32_t kMatchMinLen = 2;
constexpr uint32_t kEndMarkerDistance = 0xFFFFFFFFu;

// Counter layout: the one every LZMA implementation shares, so dumps compare directly.
constexpr uint32_t kIsMatch = 0;
constexpr uint32_t kIsRep = kIsMatch + kStates * kPosStatesMax;        // 192
constexpr uint32_t kIsRepG0 = kIsRep + kStates;                         // 204
constexpr uint32_t kIsRepG1 = kIsRepG0 + kStates;                       // 216
constexpr uint32_t kIsRepG2 = kIsRepG1 + kStates;                       // 228
constexpr uint32_t kIsRep0Long = kIsRepG2 + kStates;                    // 240
constexpr uint32_t kPosSlot = kIsRep0Long + kStates * kPosStatesMax;    // 432
constexpr uint32_t kSpecPos = kPosSlot + (kLenToPosStates << 6);        // 688
constexpr uint32_t kAlign = kSpecPos + kFullDistances - kEndPosModelIndex;  // 802
constexpr uint32_t kMatchLenCoder = kAlign + (1u << kAlignBits);        // 818
constexpr uint32_t kLenChoice = 0;
constexpr uint32_t kLenChoice2 = 1;
constexpr uint32_t kLenLow = 2;                                         // 16 x 8
constexpr uint32_t kLenMid = kLenLow + (kPosStatesMax << 3);            // 16 x 8
constexpr uint32_t kLenHigh = kLenMid + (kPosStatesMax << 3);           // 256
constexpr uint32_t kLenCoderSize = kLenHigh + 256;                      // 514
constexpr uint32_t kRepLenCoder = kMatchLenCoder + kLenCoderSize;       // 1332
constexpr uint32_t kLiteral = kRepLenCoder + kLenCoderSize;             // 1846
constexpr uint32_t kLiteralCoderSize = 0x300;

static_assert(kIsRep == 192 && kIsRepG0 == 204 && kIsRepG1 == 216 && kIsRepG2 == 228 &&
              kIsRep0Long == 240 && kPosSlot == 432 && kSpecPos == 688 && kAlign == 802 &&
              kMatchLenCoder == 818 && kRepLenCoder == 1332 && kLiteral == 1846);

constexpr uint32_t kPropertiesLimit = 9 * 5 * 5;  // (pb 0..4) x (lp 0..4) x (lc 0..8)

// State after a literal, indexed by the state before it.
constexpr uint8_t kLiteralNextState[kStates] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

[[noreturn, gnu::cold, gnu::noinline]] void ThrowRead(const char* message) {
    throw SwfReadException(message);
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowIndexOutOfRange() {
    throw IndexOutOfRangeException(ExceptionText::IndexOutOfRange);
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowDistance(uint32_t rep0, size_t outPos) {
    throw SwfReadException("LZMA match distance " + std::to_string(rep0) + " exceeds " +
                           std::to_string(outPos) + " decoded bytes.");
}

// Copies len bytes from dist bytes back, forward, so that a distance shorter than the
// length repeats the pattern. room = bytes of the buffer at and after out.
inline void CopyMatch(uint8_t* out, size_t dist, size_t len, size_t room) {
    const uint8_t* src = out - dist;
    if (dist >= 8 && room >= len + 8) {
        // Whole 8-byte steps may write up to 7 bytes past the match; room covers them
        // and later symbols overwrite them. Each step reads only bytes already final.
        uint8_t* end = out + len;
        do {
            uint64_t chunk;
            std::memcpy(&chunk, src, 8);
            std::memcpy(out, &chunk, 8);
            out += 8;
            src += 8;
        } while (out < end);
    } else if (dist == 1) {
        std::memset(out, *src, len);
    } else {
        for (size_t i = 0; i < len; ++i)
            out[i] = src[i];
    }
}

}  // namespace

std::vector<uint8_t> Lzma::Decode(const uint8_t* properties, int32_t propertiesLength,
                                  const uint8_t* input, int32_t inputLength, int32_t start,
                                  int32_t length, int32_t outputSize, LzmaDecodeReport* report) {
    if (properties == nullptr || propertiesLength < 5)
        ThrowRead("LZMA property block is shorter than five bytes.");
    if (outputSize < 0)
        ThrowRead("Negative LZMA output size.");
    const uint32_t propByte = properties[0];
    if (propByte >= kPropertiesLimit) {
        char message[64];
        std::snprintf(message, sizeof message, "Invalid LZMA properties byte 0x%02X.", propByte);
        ThrowRead(message);
    }
    const uint32_t lc = propByte % 9;
    const uint32_t lp = (propByte / 9) % 5;
    const uint32_t pb = propByte / 45;

    std::vector<uint8_t> output(static_cast<size_t>(outputSize));
    if (outputSize == 0) {
        if (report) {
            report->bytesConsumed = 0;
            report->clean = true;
        }
        return output;
    }
    if (start < 0 && length > 0)
        ThrowIndexOutOfRange();

    // Input window. Positions are 64-bit so that start + length cannot wrap; a window
    // past the array's end is detected at the first byte it would need from there.
    if (input == nullptr || inputLength < 0)
        inputLength = 0;
    const int64_t declaredEnd = static_cast<int64_t>(start) + length;
    int64_t inEnd = declaredEnd < inputLength ? declaredEnd : inputLength;
    if (inEnd < start)
        inEnd = start;
    int64_t pos = start;
    uint32_t overrun = 0;

    // Every fetch of a range-coder byte. Past the array but inside the declared window
    // is the caller's lie and an error; past the declared window supplies zeros.
#define LZMA_NEXT_BYTE(dest)                                    \
    do {                                                        \
        if (LZMA_LIKELY(pos < inEnd)) {                         \
            dest |= input[pos++];                               \
        } else {                                                \
            if (pos < declaredEnd)                              \
                ThrowIndexOutOfRange();                         \
            ++overrun;                                          \
        }                                                       \
    } while (0)

    uint32_t range = 0xFFFFFFFFu;
    uint32_t code = 0;
    {
        uint32_t ignored = 0;
        LZMA_NEXT_BYTE(ignored);
        (void)ignored;
        for (int i = 0; i < 4; ++i) {
            code <<= 8;
            LZMA_NEXT_BYTE(code);
        }
    }

#define LZMA_NORMALIZE()                                        \
    do {                                                        \
        if (range < kTopValue) {                                \
            range <<= 8;                                        \
            code <<= 8;                                         \
            LZMA_NEXT_BYTE(code);                               \
        }                                                       \
    } while (0)

    // Decodes one bit with the counter at p, runs ON0 or ON1, then normalises.
#define LZMA_BIT(p, ON0, ON1)                                   \
    do {                                                        \
        uint16_t* prob_ = (p);                                  \
        uint32_t ttt_ = *prob_;                                 \
        uint32_t bound_ = (range >> kProbBits) * ttt_;          \
        if (code < bound_) {                                    \
            range = bound_;                                     \
            *prob_ = uint16_t(ttt_ + (((1u << kProbBits) - ttt_) >> kMoveBits)); \
            ON0;                                                \
        } else {                                                \
            range -= bound_;                                    \
            code -= bound_;                                     \
            *prob_ = uint16_t(ttt_ - (ttt_ >> kMoveBits));      \
            ON1;                                                \
        }                                                       \
        LZMA_NORMALIZE();                                       \
    } while (0)

    // Bit-tree step: m becomes 2m + bit.
#define LZMA_TREE_BIT(probs, m) LZMA_BIT((probs) + (m), (m) = (m) << 1, (m) = ((m) << 1) | 1)

    const size_t probCount = kLiteral + (size_t(kLiteralCoderSize) << (lc + lp));
    std::vector<uint16_t> probVector(probCount, uint16_t(kProbInit));
    uint16_t* const probs = probVector.data();

    uint8_t* const out = output.data();
    const size_t outSize = static_cast<size_t>(outputSize);
    size_t outPos = 0;
    const uint32_t pbMask = (1u << pb) - 1;
    const uint32_t lpMask = (1u << lp) - 1;
    const uint32_t lcShift = 8 - lc;
    uint32_t state = 0;
    uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    uint32_t prevByte = 0;
    bool endMarker = false;
    bool cut = false;

    while (outPos < outSize) {
        if (LZMA_UNLIKELY(overrun > 4))
            break;
        const uint32_t posState = uint32_t(outPos) & pbMask;
        uint16_t* prob = probs + kIsMatch + (state << 4) + posState;
        uint32_t isMatch;
        LZMA_BIT(prob, isMatch = 0, isMatch = 1);

        if (isMatch == 0) {
            uint16_t* lit = probs + kLiteral +
                            kLiteralCoderSize * (((uint32_t(outPos) & lpMask) << lc) + (prevByte >> lcShift));
            uint32_t symbol = 1;
            if (state < kFirstMatchState) {
                LZMA_TREE_BIT(lit, symbol);
                LZMA_TREE_BIT(lit, symbol);
                LZMA_TREE_BIT(lit, symbol);
                LZMA_TREE_BIT(lit, symbol);
                LZMA_TREE_BIT(lit, symbol);
                LZMA_TREE_BIT(lit, symbol);
                LZMA_TREE_BIT(lit, symbol);
                LZMA_TREE_BIT(lit, symbol);
            } else {
                if (LZMA_UNLIKELY(rep0 >= outPos))
                    ThrowRead("LZMA stream references data before the start of output.");
                // While the decoded bits agree with the match byte the counters of the
                // matched half (0x100 + matchBit * 0x100) are used; offs drops to 0 at
                // the first disagreement and the plain tree takes over.
                uint32_t matchByte = out[outPos - rep0 - 1];
                uint32_t offs = 0x100;
                do {
                    matchByte <<= 1;
                    const uint32_t bit = offs;
                    offs &= matchByte;
                    uint16_t* p = lit + offs + bit + symbol;
                    LZMA_BIT(p, (symbol <<= 1, offs ^= bit), (symbol = (symbol << 1) | 1));
                } while (symbol < 0x100);
            }
            prevByte = symbol & 0xFF;
            out[outPos++] = uint8_t(prevByte);
            state = kLiteralNextState[state];
            continue;
        }

        uint32_t isRep;
        LZMA_BIT(probs + kIsRep + state, isRep = 0, isRep = 1);
        uint16_t* lenCoder;
        if (isRep == 0) {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            state = state < kFirstMatchState ? 7 : 10;
            lenCoder = probs + kMatchLenCoder;
        } else {
            uint32_t g0;
            LZMA_BIT(probs + kIsRepG0 + state, g0 = 0, g0 = 1);
            if (g0 == 0) {
                uint32_t long0;
                LZMA_BIT(probs + kIsRep0Long + (state << 4) + posState, long0 = 0, long0 = 1);
                if (long0 == 0) {
                    state = state < kFirstMatchState ? 9 : 11;
                    if (LZMA_UNLIKELY(rep0 >= outPos))
                        ThrowRead("LZMA short repeat references data before output start.");
                    prevByte = out[outPos - rep0 - 1];
                    out[outPos++] = uint8_t(prevByte);
                    continue;
                }
            } else {
                uint32_t g1, dist;
                LZMA_BIT(probs + kIsRepG1 + state, g1 = 0, g1 = 1);
                if (g1 == 0) {
                    dist = rep1;
                } else {
                    uint32_t g2;
                    LZMA_BIT(probs + kIsRepG2 + state, g2 = 0, g2 = 1);
                    if (g2 == 0) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            state = state < kFirstMatchState ? 8 : 11;
            lenCoder = probs + kRepLenCoder;
        }

        // Length, 0-based (0..271; the match is two longer).
        uint32_t len;
        {
            uint32_t choice;
            LZMA_BIT(lenCoder + kLenChoice, choice = 0, choice = 1);
            uint32_t m = 1;
            if (choice == 0) {
                uint16_t* t = lenCoder + kLenLow + (posState << 3);
                LZMA_TREE_BIT(t, m);
                LZMA_TREE_BIT(t, m);
                LZMA_TREE_BIT(t, m);
                len = m - 8;
            } else {
                uint32_t choice2;
                LZMA_BIT(lenCoder + kLenChoice2, choice2 = 0, choice2 = 1);
                if (choice2 == 0) {
                    uint16_t* t = lenCoder + kLenMid + (posState << 3);
                    LZMA_TREE_BIT(t, m);
                    LZMA_TREE_BIT(t, m);
                    LZMA_TREE_BIT(t, m);
                    len = m - 8 + 8;
                } else {
                    uint16_t* t = lenCoder + kLenHigh;
                    for (int i = 0; i < 8; ++i)
                        LZMA_TREE_BIT(t, m);
                    len = m - 256 + 16;
                }
            }
        }

        if (isRep == 0) {
            const uint32_t lenState = len < kLenToPosStates - 1 ? len : kLenToPosStates - 1;
            uint16_t* t = probs + kPosSlot + (lenState << 6);
            uint32_t slot = 1;
            for (int i = 0; i < 6; ++i)
                LZMA_TREE_BIT(t, slot);
            slot -= 64;
            uint32_t dist = slot;
            if (slot >= kStartPosModelIndex) {
                const uint32_t directBits = (slot >> 1) - 1;
                dist = (2 | (slot & 1)) << directBits;
                if (slot < kEndPosModelIndex) {
                    // Reverse tree: bit i of the distance's low part comes i-th.
                    uint16_t* spec = probs + kSpecPos + dist - slot - 1;
                    uint32_t m = 1;
                    for (uint32_t i = 0; i < directBits; ++i) {
                        LZMA_BIT(spec + m, m <<= 1, (m = (m << 1) | 1, dist |= 1u << i));
                    }
                } else {
                    uint32_t direct = 0;
                    for (uint32_t i = directBits - kAlignBits; i > 0; --i) {
                        range >>= 1;
                        // Borrow-free compare: all ones when code < range.
                        const uint32_t less = 0u - ((code - range) >> 31);
                        code -= range & ~less;
                        direct = (direct << 1) + (1 + less);
                        LZMA_NORMALIZE();
                    }
                    dist += direct << kAlignBits;
                    uint16_t* align = probs + kAlign;
                    uint32_t m = 1;
                    LZMA_BIT(align + m, m <<= 1, (m = (m << 1) | 1, dist |= 1));
                    LZMA_BIT(align + m, m <<= 1, (m = (m << 1) | 1, dist |= 2));
                    LZMA_BIT(align + m, m <<= 1, (m = (m << 1) | 1, dist |= 4));
                    LZMA_BIT(align + m, m <<= 1, (m = (m << 1) | 1, dist |= 8));
                    if (dist == kEndMarkerDistance) {
                        rep0 = dist;
                        endMarker = true;
                        break;
                    }
                }
            }
            rep0 = dist;
        }

        if (LZMA_UNLIKELY(rep0 >= outPos))
            ThrowDistance(rep0, outPos);

        size_t matchLen = len + kMatchMinLen;
        const size_t room = outSize - outPos;
        if (matchLen > room) {
            matchLen = room;
            cut = true;
        }
        CopyMatch(out + outPos, size_t(rep0) + 1, matchLen, room);
        outPos += matchLen;
        prevByte = out[outPos - 1];
    }

#undef LZMA_TREE_BIT
#undef LZMA_BIT
#undef LZMA_NORMALIZE
#undef LZMA_NEXT_BYTE

    if (report) {
        report->bytesConsumed = int32_t(pos - start);
        report->clean = !endMarker && !cut && overrun == 0 && outPos == outSize;
    }
    output.resize(outPos);
    return output;
}

std::vector<uint8_t> Lzma::DecodeVector(const std::vector<uint8_t>& properties,
                                        const std::vector<uint8_t>& input, int32_t start,
                                        int32_t length, int32_t outputSize) {
    return Decode(properties.empty() ? nullptr : properties.data(),
                  static_cast<int32_t>(properties.size()), input.data(),
                  static_cast<int32_t>(input.size()), start, length, outputSize, nullptr);
}

#undef LZMA_UNLIKELY
#undef LZMA_LIKELY

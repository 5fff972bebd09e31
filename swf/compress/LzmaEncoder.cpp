// The LZMA encoder: one greedy pass over 3-byte hash chains with fixed properties
// (lc 3, lp 0, pb 2). It never emits repeat matches or an end marker, so its model is
// the plain match/literal half of the format; the decoder (Lzma.cpp) reads it with
// the size taken from the header.

#include "swf/compress/Lzma.h"

#include "base/core/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kProbBits = 11;
constexpr uint16_t kProbInit = 1u << (kProbBits - 1);
constexpr uint32_t kMoveBits = 5;
constexpr uint32_t kTopValue = 1u << 24;

constexpr uint32_t kStates = 12;
constexpr uint32_t kFirstMatchState = 7;  // states 7..11 follow a match: literals use the match byte
constexpr uint32_t kPosStatesMax = 16;
constexpr uint32_t kPosStateMask = 3;     // pb 2
constexpr uint32_t kLiteralContextShift = 5;  // lc 3: the top three bits of the previous byte
constexpr uint32_t kLiteralContexts = 8;
constexpr uint32_t kLiteralCoderSize = 0x300;
constexpr uint32_t kLenToPosStates = 4;
constexpr uint32_t kEndPosModelIndex = 14;
constexpr uint32_t kSpecPosCount = 114;   // reverse-tree counters of slots 4..13
constexpr uint32_t kAlignBits = 4;

constexpr uint8_t kPropertiesByte = 0x5D;  // (pb 2 * 5 + lp 0) * 9 + lc 3
constexpr uint32_t kDictionarySize = 0x00100000;

// Match finder geometry: distances up to the 1 MiB dictionary that the header names,
// 16-bit hashes of three bytes, and a short chain walk so repetitive data stays linear.
constexpr int32_t kMaxDistance = 0x100000;
constexpr int32_t kHashSize = 1 << 16;
constexpr int32_t kMaxChainCandidates = 48;
constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 273;

// State after a literal, indexed by the state before it.
constexpr uint8_t kLiteralNextState[kStates] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

    void EncodeBit(uint16_t& prob, uint32_t bit) {
        const uint32_t bound = (range_ >> kProbBits) * prob;
        if (bit == 0) {
            range_ = bound;
            prob = uint16_t(prob + (((1u << kProbBits) - prob) >> kMoveBits));
        } else {
            low_ += bound;
            range_ -= bound;
            prob = uint16_t(prob - (prob >> kMoveBits));
        }
        while (range_ < kTopValue) {
            range_ <<= 8;
            ShiftLow();
        }
    }

    // The `bits` low bits of value, most significant first, without counters.
    void EncodeDirect(uint32_t value, uint32_t bits) {
        while (bits-- > 0) {
            range_ >>= 1;
            if ((value >> bits) & 1)
                low_ += range_;
            while (range_ < kTopValue) {
                range_ <<= 8;
                ShiftLow();
            }
        }
    }

    // `bits` bits of value through a bit tree, most significant first.
    void EncodeTree(uint16_t* probs, uint32_t bits, uint32_t value) {
        uint32_t m = 1;
        while (bits-- > 0) {
            const uint32_t bit = (value >> bits) & 1;
            EncodeBit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }

    // `bits` bits of value through a bit tree, least significant first.
    void EncodeReverseTree(uint16_t* probs, uint32_t bits, uint32_t value) {
        uint32_t m = 1;
        for (uint32_t i = 0; i < bits; ++i) {
            const uint32_t bit = value & 1;
            value >>= 1;
            EncodeBit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }

    void Flush() {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
    }

private:
    // The top byte of low leaves only once no carry can reach it: a byte below 0xFF is
    // held in cache_, and 0xFF bytes after it are counted, until the next byte shows
    // whether a carry came (all of them go up by one) or not.
    void ShiftLow() {
        if (uint32_t(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = uint8_t(low_ >> 32);
            uint8_t pending = cache_;
            do {
                out_.push_back(uint8_t(pending + carry));
                pending = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = uint8_t(uint32_t(low_) >> 24);
        }
        ++cacheSize_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }

    std::vector<uint8_t>& out_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t cacheSize_ = 1;
};

struct LengthCoder {
    uint16_t choice = kProbInit;
    uint16_t choice2 = kProbInit;
    uint16_t low[kPosStatesMax][8];
    uint16_t mid[kPosStatesMax][8];
    uint16_t high[256];

    LengthCoder() {
        std::fill(&low[0][0], &low[0][0] + sizeof low / sizeof(uint16_t), kProbInit);
        std::fill(&mid[0][0], &mid[0][0] + sizeof mid / sizeof(uint16_t), kProbInit);
        std::fill(std::begin(high), std::end(high), kProbInit);
    }

    // len is the match length less 2 (1..271 here).
    void Encode(RangeEncoder& rc, uint32_t len, uint32_t posState) {
        if (len < 8) {
            rc.EncodeBit(choice, 0);
            rc.EncodeTree(low[posState], 3, len);
        } else if (len < 16) {
            rc.EncodeBit(choice, 1);
            rc.EncodeBit(choice2, 0);
            rc.EncodeTree(mid[posState], 3, len - 8);
        } else {
            rc.EncodeBit(choice, 1);
            rc.EncodeBit(choice2, 1);
            rc.EncodeTree(high, 8, len - 16);
        }
    }
};

struct Model {
    uint16_t isMatch[kStates][kPosStatesMax];
    uint16_t isRep[kStates];
    uint16_t literals[kLiteralContexts][kLiteralCoderSize];
    uint16_t posSlot[kLenToPosStates][64];
    uint16_t specPos[kSpecPosCount];
    uint16_t align[1u << kAlignBits];
    LengthCoder matchLength;

    Model() {
        std::fill(&isMatch[0][0], &isMatch[0][0] + sizeof isMatch / sizeof(uint16_t), kProbInit);
        std::fill(std::begin(isRep), std::end(isRep), kProbInit);
        std::fill(&literals[0][0], &literals[0][0] + sizeof literals / sizeof(uint16_t), kProbInit);
        std::fill(&posSlot[0][0], &posSlot[0][0] + sizeof posSlot / sizeof(uint16_t), kProbInit);
        std::fill(std::begin(specPos), std::end(specPos), kProbInit);
        std::fill(std::begin(align), std::end(align), kProbInit);
    }
};

inline uint32_t PositionSlot(uint32_t distance) {
    if (distance < 4)
        return distance;
    const uint32_t top = 31u - uint32_t(__builtin_clz(distance));
    return 2 * top + ((distance >> (top - 1)) & 1);
}

inline int32_t Hash(const uint8_t* p) {
    return ((p[2] << 11) ^ (p[0] << 8) ^ (p[1] << 4) ^ p[2]) & (kHashSize - 1);
}

// Equal bytes of a and b from `from` up to `limit`, eight at a time while both fit.
inline int32_t MatchLength(const uint8_t* a, const uint8_t* b, int32_t from, int32_t limit) {
    int32_t length = from;
    while (length + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y)
            return length + __builtin_ctzll(x ^ y) / 8;
        length += 8;
    }
    while (length < limit && a[length] == b[length])
        ++length;
    return length;
}

void EncodeLiteral(RangeEncoder& rc, Model& model, uint32_t state, uint8_t previous, uint8_t byte,
                   uint8_t matchByte) {
    uint16_t* probs = model.literals[previous >> kLiteralContextShift];
    if (state < kFirstMatchState) {
        rc.EncodeTree(probs, 8, byte);
        return;
    }
    // While the bits agree with the match byte the counters of its half (0x100 or 0x200
    // plus the tree node) are used; from the first difference on, the plain tree.
    uint32_t node = 1;
    uint32_t offs = 0x100;
    uint32_t match = matchByte;
    for (int i = 7; i >= 0; --i) {
        match <<= 1;
        const uint32_t matchBit = match & offs;
        const uint32_t bit = (byte >> i) & 1;
        rc.EncodeBit(probs[offs + matchBit + node], bit);
        node = (node << 1) | bit;
        if ((matchBit != 0) != (bit != 0))
            offs = 0;
    }
}

// distance is 0-based (the format's "distance - 1"), length 3..273.
void EncodeMatch(RangeEncoder& rc, Model& model, uint32_t posState, uint32_t distance, uint32_t length) {
    model.matchLength.Encode(rc, length - 2, posState);
    const uint32_t lenState = std::min(length - 2, kLenToPosStates - 1);
    const uint32_t slot = PositionSlot(distance);
    rc.EncodeTree(model.posSlot[lenState], 6, slot);
    if (slot < 4)
        return;
    const uint32_t footerBits = (slot >> 1) - 1;
    const uint32_t base = (2 | (slot & 1)) << footerBits;
    const uint32_t reduced = distance - base;
    if (slot < kEndPosModelIndex) {
        // The counters of each slot's reverse tree sit at base - slot (1-based nodes).
        rc.EncodeReverseTree(model.specPos + base - slot - 1, footerBits, reduced);
    } else {
        rc.EncodeDirect(reduced >> kAlignBits, footerBits - kAlignBits);
        rc.EncodeReverseTree(model.align, kAlignBits, reduced & ((1u << kAlignBits) - 1));
    }
}

}  // namespace

std::vector<uint8_t> Lzma::Encode(const uint8_t* bytes, int32_t length, int32_t offset, int32_t count) {
    if (bytes == nullptr && length != 0)
        throw ArgumentNullException("input");
    if (offset < 0 || count < 0 || int64_t{offset} + count > length)
        throw ArgumentOutOfRangeException(std::string(ExceptionText::ArgumentOutOfRange) + " (Parameter 'count')");
    const uint8_t* const data = count > 0 ? bytes + offset : nullptr;

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(count) / 2 + 64);
    out.push_back(kPropertiesByte);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(kDictionarySize >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(uint64_t(count) >> (8 * i)));

    RangeEncoder rc(out);
    auto model = std::make_unique<Model>();
    std::vector<int32_t> head(kHashSize, -1);
    // One entry per position of the last MiB. The index is position & (1 MiB - 1): for a
    // range up to 1 MiB that is the position itself, below the vector's size.
    std::vector<int32_t> chain(static_cast<size_t>(std::max(1, std::min(count, kMaxDistance))));
    constexpr int32_t kChainMask = kMaxDistance - 1;
    const int32_t lastHashable = count - kMinMatch;
    auto insert = [&](int32_t position) {
        const int32_t h = Hash(data + position);
        chain[position & kChainMask] = head[h];
        head[h] = position;
    };

    uint32_t state = 0;
    uint32_t rep0 = 0;
    int32_t p = 0;
    while (p < count) {
        const int32_t remaining = count - p;
        int32_t bestLength = 0;
        int32_t bestDistance = 0;
        if (remaining >= kMinMatch) {
            const int32_t maxLength = std::min(remaining, kMaxMatch);
            int32_t candidate = head[Hash(data + p)];
            for (int32_t tries = 0; candidate >= 0 && tries < kMaxChainCandidates; ++tries) {
                const int32_t distance = p - candidate;
                if (distance < 1 || distance > kMaxDistance)
                    break;
                // Only a candidate that agrees at the byte past the best match can beat
                // it; the check skips the others without changing the choice.
                if (data[candidate + bestLength] == data[p + bestLength]) {
                    const int32_t length = MatchLength(data + candidate, data + p, 0, maxLength);
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = distance;
                        if (length >= maxLength)
                            break;
                    }
                }
                const int32_t next = chain[candidate & kChainMask];
                // An entry not below the candidate was overwritten by a later position
                // a whole chain further on: the chain ends here.
                if (next < 0 || next >= candidate)
                    break;
                candidate = next;
            }
        }

        const uint32_t posState = uint32_t(p) & kPosStateMask;
        if (bestLength >= kMinMatch) {
            rc.EncodeBit(model->isMatch[state][posState], 1);
            rc.EncodeBit(model->isRep[state], 0);
            rep0 = uint32_t(bestDistance - 1);
            EncodeMatch(rc, *model, posState, rep0, uint32_t(bestLength));
            state = state < kFirstMatchState ? 7 : 10;
            const int32_t end = p + bestLength;
            for (int32_t q = p; q < end && q <= lastHashable; ++q)
                insert(q);
            p = end;
        } else {
            rc.EncodeBit(model->isMatch[state][posState], 0);
            const uint8_t previous = p > 0 ? data[p - 1] : 0;
            // After a match p > rep0, so the match byte lies inside the range.
            const uint8_t matchByte = state >= kFirstMatchState ? data[p - int32_t(rep0) - 1] : 0;
            EncodeLiteral(rc, *model, state, previous, data[p], matchByte);
            state = kLiteralNextState[state];
            if (remaining >= kMinMatch)
                insert(p);
            ++p;
        }
    }
    rc.Flush();
    return out;
}

std::vector<uint8_t> Lzma::EncodeVector(const std::vector<uint8_t>& bytes, int32_t offset, int32_t count) {
    // No int32 window reaches past 2^31 - 1 bytes, so a longer vector is cut there.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    return Encode(bytes.data(), length, offset, count);
}

#pragma once
// Stream sources for the LZMA decoder tests: liblzma's LZMA1 encoder (the oracle for real
// streams) and a small hand-driven writer for streams that no encoder would produce
// (faulty distances, repeats before any output, lc + lp above liblzma's limit of 4).

#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace LzmaTest {

// Text, structured records, runs and noise: every kind of symbol the coder has.
inline std::vector<uint8_t> MixedData(size_t size, uint32_t seed) {
    static const char* const words[] = {"movie", "frame", "sprite", "shape", "the ", "and ",
                                        "DefineBitsLossless", "PlaceObject2", "\n", ", ",
                                        "ActionScript", "timeline", "0123456789", "    "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    data.reserve(size);
    while (data.size() < size) {
        const uint32_t kind = rng() % 4;
        const size_t piece = 16 + rng() % 512;
        for (size_t i = 0; i < piece && data.size() < size; ++i) {
            switch (kind) {
            case 0: {
                const char* w = words[rng() % (sizeof words / sizeof *words)];
                for (; *w && data.size() < size; ++w)
                    data.push_back(uint8_t(*w));
                break;
            }
            case 1:  // little-endian records with a slowly growing counter
                data.push_back(uint8_t(data.size() >> 4));
                break;
            case 2:
                data.push_back(uint8_t(0xA0 + kind));
                break;
            default:
                data.push_back(uint8_t(rng()));
                break;
            }
        }
    }
    return data;
}

struct Encoded {
    std::vector<uint8_t> properties;  // 5 bytes: lc/lp/pb byte, dictionary size LE
    std::vector<uint8_t> stream;      // range-coder bytes, no size field
};

struct EncoderSettings {
    uint32_t preset = 6;
    bool extreme = false;
    uint32_t lc = 3, lp = 0, pb = 2;
    uint32_t dictSize = 0;  // 0: the preset's
    bool endMarker = false;
};

inline std::vector<uint8_t> PropertyBlock(uint32_t lc, uint32_t lp, uint32_t pb, uint32_t dictSize) {
    return {uint8_t((pb * 5 + lp) * 9 + lc), uint8_t(dictSize), uint8_t(dictSize >> 8),
            uint8_t(dictSize >> 16), uint8_t(dictSize >> 24)};
}

inline std::vector<uint8_t> RunCoder(lzma_stream& strm, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(data.size() + data.size() / 2 + 4096);
    strm.next_in = data.data();
    strm.avail_in = data.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    for (;;) {
        lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK)
            throw std::runtime_error("liblzma failed: " + std::to_string(int(ret)));
        if (strm.avail_out == 0) {
            const size_t used = out.size();
            out.resize(out.size() * 2);
            strm.next_out = out.data() + used;
            strm.avail_out = out.size() - used;
        }
    }
    out.resize(strm.total_out);
    lzma_end(&strm);
    return out;
}

// Raw LZMA1 through liblzma. Without an end marker it uses LZMA1EXT, whose encoder writes
// none (the size is known outside the stream, as in a movie header).
inline Encoded EncodeWithLiblzma(const std::vector<uint8_t>& data, const EncoderSettings& s) {
    lzma_options_lzma opt;
    std::memset(&opt, 0, sizeof opt);
    if (lzma_lzma_preset(&opt, s.preset | (s.extreme ? LZMA_PRESET_EXTREME : 0)))
        throw std::runtime_error("bad preset");
    opt.lc = s.lc;
    opt.lp = s.lp;
    opt.pb = s.pb;
    if (s.dictSize)
        opt.dict_size = s.dictSize;
    opt.ext_flags = 0;
    lzma_filter filters[2];
    filters[0].id = s.endMarker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT;
    filters[0].options = &opt;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK)
        throw std::runtime_error("lzma_raw_encoder refused the settings");
    Encoded e;
    e.stream = RunCoder(strm, data);
    e.properties = PropertyBlock(opt.lc, opt.lp, opt.pb, opt.dict_size);
    return e;
}

// The .lzma ("alone") form: 5 property bytes, uint64 size (all ones: unknown), stream with
// an end marker. Tools that write 'Z' movies start from this.
inline std::vector<uint8_t> EncodeAlone(const std::vector<uint8_t>& data, uint32_t preset) {
    lzma_options_lzma opt;
    if (lzma_lzma_preset(&opt, preset))
        throw std::runtime_error("bad preset");
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&strm, &opt) != LZMA_OK)
        throw std::runtime_error("lzma_alone_encoder failed");
    return RunCoder(strm, data);
}

// liblzma's raw decoder over a stream that ends with an end marker (lc + lp <= 4 only).
inline std::vector<uint8_t> DecodeWithLiblzma(const std::vector<uint8_t>& stream, uint32_t lc,
                                              uint32_t lp, uint32_t pb) {
    lzma_options_lzma opt;
    std::memset(&opt, 0, sizeof opt);
    lzma_lzma_preset(&opt, 6);
    opt.lc = lc;
    opt.lp = lp;
    opt.pb = pb;
    opt.dict_size = 1u << 24;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&strm, filters) != LZMA_OK)
        throw std::runtime_error("lzma_raw_decoder failed");
    std::vector<uint8_t> out(1 << 16);
    strm.next_in = stream.data();
    strm.avail_in = stream.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    for (;;) {
        lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK) {
            lzma_end(&strm);
            throw std::runtime_error("liblzma rejected the stream: " + std::to_string(int(ret)));
        }
        if (strm.avail_out == 0) {
            const size_t used = out.size();
            out.resize(out.size() * 2);
            strm.next_out = out.data() + used;
            strm.avail_out = out.size() - used;
        }
    }
    out.resize(strm.total_out);
    lzma_end(&strm);
    return out;
}

// Writes LZMA symbols chosen by the test, with any lc/lp/pb. It keeps the bytes the
// symbols stand for (Expected()) as long as their distances are valid.
class StreamWriter {
public:
    StreamWriter(uint32_t lc, uint32_t lp, uint32_t pb)
        : lc_(lc), lp_(lp), pb_(pb), literals_(size_t(0x300) << (lc + lp), kInit) {
        for (auto& r : isMatch_) for (auto& p : r) p = kInit;
        for (uint16_t* a : {isRep_, isRepG0_, isRepG1_, isRepG2_})
            for (int i = 0; i < 12; ++i) a[i] = kInit;
        for (auto& r : isRep0Long_) for (auto& p : r) p = kInit;
        for (auto& r : posSlot_) for (auto& p : r) p = kInit;
        for (auto& p : specPos_) p = kInit;
        for (auto& p : align_) p = kInit;
    }

    std::vector<uint8_t> Properties(uint32_t dictSize = 1u << 20) const {
        return PropertyBlock(lc_, lp_, pb_, dictSize);
    }
    const std::vector<uint8_t>& Expected() const { return history_; }

    void Literal(uint8_t value) {
        const uint32_t posState = PosState();
        EncodeBit(isMatch_[state_][posState], 0);
        const uint32_t prev = history_.empty() ? 0 : history_.back();
        uint16_t* probs = literals_.data() +
                          0x300 * (((history_.size() & ((1u << lp_) - 1)) << lc_) + (prev >> (8 - lc_)));
        if (state_ < 7) {
            EncodeTree(probs, 8, value);
        } else {
            const uint32_t matchByte = ByteBack(rep_[0] + size_t(1));
            uint32_t context = 1;
            bool same = true;
            for (int i = 7; i >= 0; --i) {
                const uint32_t bit = (value >> i) & 1;
                uint32_t index = context;
                if (same) {
                    const uint32_t matchBit = (matchByte >> i) & 1;
                    index += (1 + matchBit) << 8;
                    same = matchBit == bit;
                }
                EncodeBit(probs[index], bit);
                context = (context << 1) | bit;
            }
        }
        state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
        history_.push_back(value);
    }

    // distance is 0-based (0 = the previous byte); length 2..273.
    void Match(uint32_t distance, uint32_t length) {
        const uint32_t posState = PosState();
        EncodeBit(isMatch_[state_][posState], 1);
        EncodeBit(isRep_[state_], 0);
        EncodeLength(matchLen_, length - 2, posState);
        const uint32_t lenState = length - 2 < 3 ? length - 2 : 3;
        const uint32_t slot = Slot(distance);
        EncodeTree(posSlot_[lenState], 6, slot);
        if (slot >= 4) {
            const uint32_t footerBits = (slot >> 1) - 1;
            const uint32_t base = (2 | (slot & 1)) << footerBits;
            const uint32_t reduced = distance - base;
            if (slot < 14) {
                EncodeReverse(specPos_ + base - slot - 1, footerBits, reduced);
            } else {
                EncodeDirect(reduced >> 4, footerBits - 4);
                EncodeReverse(align_, 4, reduced & 15);
            }
        }
        rep_[3] = rep_[2];
        rep_[2] = rep_[1];
        rep_[1] = rep_[0];
        rep_[0] = distance;
        state_ = state_ < 7 ? 7 : 10;
        if (distance != 0xFFFFFFFFu)
            Copy(length);
    }

    void EndMarker() { Match(0xFFFFFFFFu, 2); }

    // Repeat of rep[index] (0..3), length 2..273.
    void Rep(uint32_t index, uint32_t length) {
        const uint32_t posState = PosState();
        EncodeBit(isMatch_[state_][posState], 1);
        EncodeBit(isRep_[state_], 1);
        if (index == 0) {
            EncodeBit(isRepG0_[state_], 0);
            EncodeBit(isRep0Long_[state_][posState], 1);
        } else {
            EncodeBit(isRepG0_[state_], 1);
            EncodeBit(isRepG1_[state_], index == 1 ? 0 : 1);
            if (index > 1)
                EncodeBit(isRepG2_[state_], index == 2 ? 0 : 1);
            const uint32_t distance = rep_[index];
            for (uint32_t i = index; i > 0; --i)
                rep_[i] = rep_[i - 1];
            rep_[0] = distance;
        }
        EncodeLength(repLen_, length - 2, posState);
        state_ = state_ < 7 ? 8 : 11;
        Copy(length);
    }

    void ShortRep() {
        const uint32_t posState = PosState();
        EncodeBit(isMatch_[state_][posState], 1);
        EncodeBit(isRep_[state_], 1);
        EncodeBit(isRepG0_[state_], 0);
        EncodeBit(isRep0Long_[state_][posState], 0);
        state_ = state_ < 7 ? 9 : 11;
        Copy(1);
    }

    // zeroTail: flush the smallest value of the final interval that is a multiple of 2^24,
    // so the stream ends in three zero bytes that a reader may drop.
    std::vector<uint8_t> Finish(bool zeroTail = false) {
        if (zeroTail)
            low_ = (low_ + 0xFFFFFF) & ~uint64_t(0xFFFFFF);
        for (int i = 0; i < 5; ++i)
            ShiftLow();
        return bytes_;
    }

private:
    static constexpr uint16_t kInit = 1024;

    struct LengthCoder {
        uint16_t choice = kInit, choice2 = kInit;
        uint16_t low[16][8], mid[16][8], high[256];
        LengthCoder() {
            for (auto& row : low) for (auto& p : row) p = kInit;
            for (auto& row : mid) for (auto& p : row) p = kInit;
            for (auto& p : high) p = kInit;
        }
    };

    uint32_t PosState() const { return uint32_t(history_.size()) & ((1u << pb_) - 1); }

    uint8_t ByteBack(size_t distance) const {
        return distance <= history_.size() ? history_[history_.size() - distance] : 0;
    }

    void Copy(uint32_t length) {
        const size_t distance = size_t(rep_[0]) + 1;
        for (uint32_t i = 0; i < length; ++i)
            history_.push_back(ByteBack(distance));
    }

    static uint32_t Slot(uint32_t distance) {
        if (distance < 4)
            return distance;
        const uint32_t top = 31 - __builtin_clz(distance);
        return 2 * top + ((distance >> (top - 1)) & 1);
    }

    void EncodeLength(LengthCoder& c, uint32_t len, uint32_t posState) {
        if (len < 8) {
            EncodeBit(c.choice, 0);
            EncodeTree(c.low[posState], 3, len);
        } else if (len < 16) {
            EncodeBit(c.choice, 1);
            EncodeBit(c.choice2, 0);
            EncodeTree(c.mid[posState], 3, len - 8);
        } else {
            EncodeBit(c.choice, 1);
            EncodeBit(c.choice2, 1);
            EncodeTree(c.high, 8, len - 16);
        }
    }

    void EncodeTree(uint16_t* probs, int bits, uint32_t value) {
        uint32_t m = 1;
        for (int i = bits - 1; i >= 0; --i) {
            const uint32_t bit = (value >> i) & 1;
            EncodeBit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }

    void EncodeReverse(uint16_t* probs, uint32_t bits, uint32_t value) {
        uint32_t m = 1;
        for (uint32_t i = 0; i < bits; ++i) {
            const uint32_t bit = value & 1;
            value >>= 1;
            EncodeBit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }

    void EncodeBit(uint16_t& p, uint32_t bit) {
        const uint32_t bound = (range_ >> 11) * p;
        if (bit == 0) {
            range_ = bound;
            p = uint16_t(p + ((2048 - p) >> 5));
        } else {
            low_ += bound;
            range_ -= bound;
            p = uint16_t(p - (p >> 5));
        }
        Normalize();
    }

    void EncodeDirect(uint32_t value, uint32_t bits) {
        for (int i = int(bits) - 1; i >= 0; --i) {
            range_ >>= 1;
            if ((value >> i) & 1)
                low_ += range_;
            Normalize();
        }
    }

    void Normalize() {
        while (range_ < (1u << 24)) {
            range_ <<= 8;
            ShiftLow();
        }
    }

    // A byte is held back while a carry may still reach it; 0xFF bytes wait behind it.
    void ShiftLow() {
        if (uint32_t(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = uint8_t(low_ >> 32);
            uint8_t temp = cache_;
            do {
                bytes_.push_back(uint8_t(temp + carry));
                temp = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = uint8_t(uint32_t(low_) >> 24);
        }
        ++cacheSize_;
        low_ = (low_ & 0x00FFFFFF) << 8;
    }

    uint32_t lc_, lp_, pb_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t cacheSize_ = 1;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> history_;
    uint32_t state_ = 0;
    uint32_t rep_[4] = {0, 0, 0, 0};
    uint16_t isMatch_[12][16] = {};
    uint16_t isRep_[12] = {}, isRepG0_[12] = {}, isRepG1_[12] = {}, isRepG2_[12] = {};
    uint16_t isRep0Long_[12][16] = {};
    uint16_t posSlot_[4][64] = {};
    uint16_t specPos_[114] = {};
    uint16_t align_[16] = {};
    LengthCoder matchLen_, repLen_;
    std::vector<uint16_t> literals_;

};

}  // namespace LzmaTest

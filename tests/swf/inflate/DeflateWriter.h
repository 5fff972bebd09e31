#pragma once
// A minimal DEFLATE bit writer for hand-made streams: damaged headers, odd codes
// and symbols that zlib never emits. Codes are the canonical codes of RFC 1951
// 3.2.2, computed here independently of the decoder.

#include <cstdint>
#include <vector>

namespace deflate_writer {

class BitWriter {
public:
    // Fixed-width field, least significant bit first.
    void Bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            Bit(i < 32 ? (value >> i) & 1u : 0u);
    }

    // Huffman code, most significant bit first.
    void Code(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1u);
    }

    void Bytes(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            Bits(b, 8);
    }

    void AlignToByte()
    {
        while (bitCount_ != 0)
            Bit(0);
    }

    std::vector<uint8_t> Finish()
    {
        AlignToByte();
        return bytes_;
    }

private:
    void Bit(uint32_t bit)
    {
        if (bitCount_ == 0)
            bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(bit << bitCount_);
        bitCount_ = (bitCount_ + 1) & 7;
    }

    std::vector<uint8_t> bytes_;
    int bitCount_ = 0;
};

// Canonical code assignment: codes[i] for every symbol with lengths[i] != 0.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths)
{
    uint32_t counts[16] = {};
    for (uint8_t len : lengths)
        ++counts[len];
    counts[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + counts[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] != 0)
            codes[i] = next[lengths[i]]++;
    }
    return codes;
}

struct Alphabet {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;

    explicit Alphabet(std::vector<uint8_t> l) : lengths(std::move(l)), codes(CanonicalCodes(lengths)) {}
    void Write(BitWriter& w, int symbol) const { w.Code(codes[symbol], lengths[symbol]); }
};

inline Alphabet FixedLiterals()
{
    std::vector<uint8_t> l(288);
    for (int i = 0; i < 288; ++i)
        l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return Alphabet(l);
}

inline Alphabet FixedDistances()
{
    // All 32 codes of length 5, so that the unused symbols 30 and 31 can be written.
    return Alphabet(std::vector<uint8_t>(32, 5));
}

struct LengthCode {
    int symbol;
    int extraBits;
    int base;
};

inline LengthCode LengthToCode(int length)
{
    static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int i = 28; i >= 0; --i) {
        if (length >= base[i])
            return {257 + i, extra[i], base[i]};
    }
    return {257, 0, 3};
}

inline LengthCode DistanceToCode(int distance)
{
    static const int base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (int i = 29; i >= 0; --i) {
        if (distance >= base[i])
            return {i, extra[i], base[i]};
    }
    return {0, 0, 1};
}

inline void WriteMatch(BitWriter& w, const Alphabet& lit, const Alphabet& dist, int length, int distance)
{
    const LengthCode l = LengthToCode(length);
    lit.Write(w, l.symbol);
    w.Bits(static_cast<uint32_t>(length - l.base), l.extraBits);
    const LengthCode d = DistanceToCode(distance);
    dist.Write(w, d.symbol);
    w.Bits(static_cast<uint32_t>(distance - d.base), d.extraBits);
}

// One code-length symbol with the value of its extra bits (16: 2 bits, 17: 3, 18: 7).
struct CodeLengthSymbol {
    int symbol;
    uint32_t extra = 0;
};

// Writes HLIT, HDIST, HCLEN, the code-length code and the given code-length symbols.
// The code-length code given by default is complete: symbols 0-12 of length 4,
// 13-18 of length 5.
inline void WriteDynamicHeader(BitWriter& w, int hlit, int hdist, const std::vector<CodeLengthSymbol>& symbols,
                               std::vector<uint8_t> codeLengthLengths = {})
{
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    if (codeLengthLengths.empty()) {
        codeLengthLengths.assign(19, 4);
        for (int s = 13; s < 19; ++s)
            codeLengthLengths[s] = 5;
    }
    w.Bits(static_cast<uint32_t>(hlit - 257), 5);
    w.Bits(static_cast<uint32_t>(hdist - 1), 5);
    w.Bits(19 - 4, 4);
    for (int i = 0; i < 19; ++i)
        w.Bits(codeLengthLengths[order[i]], 3);
    const Alphabet cl(codeLengthLengths);
    for (const CodeLengthSymbol& s : symbols) {
        cl.Write(w, s.symbol);
        if (s.symbol == 16)
            w.Bits(s.extra, 2);
        else if (s.symbol == 17)
            w.Bits(s.extra, 3);
        else if (s.symbol == 18)
            w.Bits(s.extra, 7);
    }
}

// Code-length symbols that spell out the given lengths one by one.
inline std::vector<CodeLengthSymbol> Literally(const std::vector<uint8_t>& lengths)
{
    std::vector<CodeLengthSymbol> out;
    for (uint8_t l : lengths)
        out.push_back({l});
    return out;
}

} // namespace deflate_writer

#pragma once
// Inputs of several kinds and zlib's deflate as the reference encoder.

#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zlib_oracle {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Word salad: skewed letter statistics and many repeats at varied distances.
inline std::vector<uint8_t> Text(size_t n, uint32_t seed)
{
    static const char* words[] = {"the",   "movie", "frame", "sprite", "shape",  "bitmap", "of",
                                  "and",   "a",     "tag",   "player", "stage",  "button", "sound",
                                  "text",  "font",  "glyph", "record", "matrix", "colour", "timeline",
                                  "\n",    "    ",  "{",     "}",      "();",    "var",    "function"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(n + 16);
    while (v.size() < n) {
        const char* w = words[rng() % (sizeof(words) / sizeof(words[0]))];
        v.insert(v.end(), w, w + std::char_traits<char>::length(w));
        v.push_back(rng() % 7 == 0 ? ',' : ' ');
    }
    v.resize(n);
    return v;
}

// Long runs of one byte and short periodic patterns (distances 1 to 7 and beyond).
inline std::vector<uint8_t> Repetitive(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(n);
    while (v.size() < n) {
        const size_t period = 1 + rng() % 12;
        const size_t run = 1 + rng() % 600;
        uint8_t pattern[12];
        for (auto& p : pattern)
            p = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < run && v.size() < n; ++i)
            v.push_back(pattern[i % period]);
    }
    return v;
}

// Symbol frequencies halving from one byte value to the next, so Huffman codes
// reach 15 bits.
inline std::vector<uint8_t> Skewed(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        uint32_t r = rng();
        int k = 0;
        while ((r & 1u) != 0 && k < 30) {
            r >>= 1;
            ++k;
        }
        b = static_cast<uint8_t>(k * 7 + 1);
    }
    return v;
}

// Text, tables, random and repetitive sections one after another.
inline std::vector<uint8_t> Mixed(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v;
    uint32_t s = seed;
    while (v.size() < n) {
        std::vector<uint8_t> part;
        switch (s % 4) {
        case 0: part = Text(9000, s); break;
        case 1: part = Repetitive(7000, s); break;
        case 2: part = RandomBytes(3000, s); break;
        default:
            for (uint32_t i = 0; i < 1500; ++i) {
                const uint32_t value = i * 37 + s;
                for (int b = 0; b < 4; ++b)
                    part.push_back(static_cast<uint8_t>(value >> (8 * b)));
            }
        }
        v.insert(v.end(), part.begin(), part.end());
        ++s;
    }
    v.resize(n);
    return v;
}

struct Settings {
    int level = Z_DEFAULT_COMPRESSION;
    int windowBits = 15;  // negative: raw DEFLATE without the zlib wrapper
    int memLevel = 8;
    int strategy = Z_DEFAULT_STRATEGY;
};

inline std::string Describe(const Settings& s)
{
    return "level " + std::to_string(s.level) + " windowBits " + std::to_string(s.windowBits) + " memLevel " +
           std::to_string(s.memLevel) + " strategy " + std::to_string(s.strategy);
}

// Compresses with zlib; `chunk` > 0 feeds the input in pieces with Z_SYNC_FLUSH
// between them, which adds empty stored blocks mid-stream.
inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& input, const Settings& s, size_t chunk = 0)
{
    z_stream z{};
    if (deflateInit2(&z, s.level, Z_DEFLATED, s.windowBits, s.memLevel, s.strategy) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Each flush may add a stored block header and an empty stored block (10 bytes).
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())) + 64 +
                             (chunk ? (input.size() / chunk + 1) * 16 : 0));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t pos = 0;
    int rc;
    do {
        const size_t piece = chunk ? std::min(chunk, input.size() - pos) : input.size() - pos;
        z.next_in = const_cast<Bytef*>(input.data() + pos);
        z.avail_in = static_cast<uInt>(piece);
        pos += piece;
        const int flush = pos == input.size() ? Z_FINISH : Z_SYNC_FLUSH;
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR || rc == Z_BUF_ERROR) {
            deflateEnd(&z);
            throw std::runtime_error("deflate failed");
        }
    } while (rc != Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// BTYPE of the first block: the first byte's bits 1-2 (after any zlib header).
inline int FirstBlockType(const std::vector<uint8_t>& raw) { return (raw.at(0) >> 1) & 3; }

} // namespace zlib_oracle

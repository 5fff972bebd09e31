#pragma once
// The third-party movies of the shared corpus and an independent walk of their tag
// streams (sprite bodies included) that lists which character tags they hold, so corpus
// tests can check each definition against what the parser registered.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "swf/SwfBitReader.h"
#include "swf/SwfParser.h"
#include "tests/support/corpus/Corpus.h"

namespace CorpusWalk {

namespace fs = std::filesystem;


struct Definition {
    int32_t code = 0;
    uint16_t id = 0;
};

namespace detail {

constexpr int32_t kDefineSprite = 39;

inline void WalkTags(SwfBitReader reader, const std::vector<int32_t>& codes, std::vector<Definition>& out) {
    while (reader.Remaining() >= 2) {
        const uint16_t head = reader.ReadU16();
        const int32_t code = head >> 6;
        int64_t length = head & 63;
        if (length == 63) {
            if (reader.Remaining() < 4) return;
            length = reader.ReadU32();
        }
        if (code == 0) return;
        length = std::min<int64_t>(length, reader.Remaining());
        const int32_t start = reader.Position();
        SwfBitReader body = reader.Window(start, length);
        if (std::find(codes.begin(), codes.end(), code) != codes.end() && length >= 2) {
            out.push_back({code, body.ReadU16()});
        } else if (code == kDefineSprite && length >= 4) {
            body.ReadU16();  // id
            body.ReadU16();  // frame count
            WalkTags(body, codes, out);
        }
        reader.Seek(start + length);
    }
}

}  // namespace detail

// Every tag with one of the codes, in file order, sprite bodies walked where they stand.
inline std::vector<Definition> FindDefinitions(const std::vector<uint8_t>& file, const std::vector<int32_t>& codes) {
    const SwfHeaderResult header = SwfParser::ReadHeader(file);
    SwfBitReader reader(header.body);
    reader.ReadRect();
    reader.ReadU16();  // frame rate
    reader.ReadU16();  // frame count
    std::vector<Definition> out;
    detail::WalkTags(reader, codes, out);
    return out;
}

}  // namespace CorpusWalk

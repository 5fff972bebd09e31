#pragma once
// The benchmarks' shared input: the same bytes for every coder measured against its
// reference.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace SwfBench {

// About 4 MiB of what movies carry: script text, tag records, vector data, noise-like
// image bytes and long runs.
inline std::vector<uint8_t> MixedContent() {
    static const char* const words[] = {"function ", "var ", "this.", "gotoAndPlay(", "_root.", "onEnterFrame",
                                        "return ", "if (", ") {\n", "}\n", "MovieClip", "TextField",
                                        "addEventListener", "0.5", "true", "false", " = ", ";\n"};
    std::mt19937 rng(2024);
    std::vector<uint8_t> data;
    const size_t size = 4u << 20;
    data.reserve(size);
    while (data.size() < size) {
        const uint32_t kind = rng() % 10;
        const size_t piece = 64 + rng() % 4096;
        for (size_t i = 0; i < piece && data.size() < size; ++i) {
            if (kind < 4) {
                for (const char* w = words[rng() % (sizeof words / sizeof *words)]; *w; ++w)
                    data.push_back(uint8_t(*w));
            } else if (kind < 6) {  // records: small deltas, repeated field layout
                const uint32_t v = uint32_t(data.size() / 16) + rng() % 4;
                data.push_back(uint8_t(v));
                data.push_back(uint8_t(v >> 8));
                data.push_back(0x3F);
                data.push_back(uint8_t(rng() % 3));
            } else if (kind < 8) {  // smooth image-like rows
                data.push_back(uint8_t(128 + 60 * std::sin(double(data.size()) * 0.01) + rng() % 5));
            } else if (kind < 9) {
                data.push_back(uint8_t(rng()));
            } else {
                data.push_back(0xFF);
            }
        }
    }
    data.resize(size);
    return data;
}

}  // namespace SwfBench

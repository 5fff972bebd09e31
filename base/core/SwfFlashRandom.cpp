#include "base/core/SwfFlashRandom.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

bool IsSeedSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The environment's seed, read once for every generator of the process.
const std::optional<int32_t>& EnvironmentSeed() {
    static const std::optional<int32_t> seed = [] {
        const char* text = std::getenv("VORBELIN_FLASH_RANDOM_SEED");
        return text ? SwfFlashRandom::ParseSeed(text) : std::nullopt;
    }();
    return seed;
}

}  // namespace

std::optional<int32_t> SwfFlashRandom::ParseSeed(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsSeedSpace(text[at])) ++at;
    if (at == text.size()) return std::nullopt;
    bool negative = false;
    if (text[at] == '-' || text[at] == '+') {
        negative = text[at] == '-';
        ++at;
        if (at == text.size()) return std::nullopt;
    }
    const size_t digitsStart = at;
    uint64_t magnitude = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (magnitude <= 2147483648ull) magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
        ++at;
    }
    if (at == digitsStart) return std::nullopt;
    while (at < text.size() && IsSeedSpace(text[at])) ++at;
    while (at < text.size() && text[at] == '\0') ++at;
    if (at != text.size()) return std::nullopt;
    if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return static_cast<int32_t>(value);
}

SwfFlashRandom::SwfFlashRandom() {
    if (const std::optional<int32_t>& seed = EnvironmentSeed()) {
        state = static_cast<uint32_t>(*seed);
        seeded = true;
    }
}

int32_t SwfFlashRandom::Next() {
    if (!seeded) {
        seeded = true;
        // 100-ns ticks since 1970 divided by ten: microseconds, low 32 bits kept.
        const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        state = static_cast<uint32_t>(micros);
    }
    uint32_t a = state;
    if (a == 0) a = 1;
    if (a & 1) a ^= 0x90000001u;
    a >>= 1;
    state = a;
    // 32-bit signed arithmetic that wraps: products, sums and left shifts are done on the
    // unsigned pattern; ">>" stays the sign-propagating shift of the signed value.
    auto sar = [](uint32_t value, int bits) { return static_cast<uint32_t>(static_cast<int32_t>(value) >> bits); };
    const uint32_t x = a * 71u;
    const uint32_t y = (x ^ (x << 13)) - sar(x, 21);
    const uint32_t w = ((((y * y * 15731u) + 789221u) * y - 771171059u) & 0x7FFFFFFFu) + y;
    const uint32_t r = (w ^ (w << 13)) - sar(w, 21);
    return static_cast<int32_t>(r & 0x7FFFFFFFu);
}

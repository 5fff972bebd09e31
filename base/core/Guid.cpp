#include "base/core/Guid.h"

#include <random>

namespace {

struct ThreadGenerator {
    std::mt19937_64 engine;
    bool seeded = false;
};

// std::mt19937_64 is MT19937-64 with the published parameters, tempering and seeding.
std::mt19937_64& Generator()
{
    thread_local ThreadGenerator generator;
    if (!generator.seeded) {
        std::random_device device;
        const uint64_t low = device();
        const uint64_t high = device();
        generator.engine.seed(low ^ (high << 32));
        generator.seeded = true;
    }
    return generator.engine;
}

void AppendHex(std::string& out, uint64_t value)
{
    static constexpr char Digits[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(Digits[(value >> shift) & 15]);
}

}  // namespace

std::string Guid::NewGuidString(char format)
{
    std::mt19937_64& engine = Generator();
    const uint64_t a = engine();
    const uint64_t b = engine();
    return FromDraws(a, b, format);
}

std::string Guid::FromDraws(uint64_t a, uint64_t b, char format)
{
    a = (a & ~((uint64_t(1) << 12) | (uint64_t(1) << 13) | (uint64_t(1) << 15))) | (uint64_t(1) << 14);
    b = (b & ~(uint64_t(1) << 62)) | (uint64_t(1) << 63);
    std::string digits;
    digits.reserve(36);
    AppendHex(digits, a);
    AppendHex(digits, b);
    if (format == 'N' || format == 'n') return digits;
    return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' + digits.substr(16, 4) +
           '-' + digits.substr(20);
}

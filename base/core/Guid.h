#pragma once
// Fresh random identifiers in the text form of version-4 UUIDs (RFC 4122), for
// multipart boundaries, script-visible ids and the like. Not for secrets: the digits
// come from a per-thread MT19937-64 seeded once from the system's random device.

#include <cstdint>
#include <string>

class Guid {
public:
    Guid() = delete;

    // 'N' or 'n': 32 lower-case hexadecimal digits. Any other letter: the same digits
    // as 8-4-4-4-12 groups joined by '-'. Any thread; threads share no state.
    static std::string NewGuidString(char format);

    // The text of the identifier made from two draws a and b: the version nibble (bits
    // 12-15 of a) becomes 4 and the top two bits of b become 1 and 0.
    static std::string FromDraws(uint64_t a, uint64_t b, char format);
};

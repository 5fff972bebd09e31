#pragma once
// The Flash-compatible random generator behind the AVM1 random action and Math.random of
// both script machines: a 32-bit shift register followed by an integer hash, giving 31-bit
// results. VORBELIN_FLASH_RANDOM_SEED (read once per process) forces a seed so runs repeat.
// One generator per script-machine context, used on that machine's thread only.

#include <cstdint>
#include <optional>
#include <string_view>

class SwfFlashRandom {
public:
    SwfFlashRandom();

    // The next value, in 0 .. 2147483647. An unseeded generator seeds itself from the clock.
    int32_t Next();

    // The seed rule: white space around, an optional sign followed by digits, a value in
    // the signed 32-bit range; anything else gives no seed.
    static std::optional<int32_t> ParseSeed(std::string_view text);

    uint32_t state = 0;
    bool seeded = false;
};

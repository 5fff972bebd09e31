#pragma once
// SHA-256 (FIPS 180-4), one-shot and incremental. The compression function runs
// on the processor's SHA extensions when the start-up check found them, otherwise
// on the portable code; both give identical digests.

#include <array>
#include <cstddef>
#include <cstdint>

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    static constexpr size_t DigestSize = 32;
    static constexpr size_t BlockSize = 64;

    Sha256() noexcept { Init(); }

    static Sha256Digest Hash(const void* data, size_t length) noexcept;

    void Init() noexcept;
    void Update(const void* data, size_t length) noexcept;
    // Writes the digest and resets the context, so it can hash again at once.
    void Final(uint8_t out[DigestSize]) noexcept;
    Sha256Digest Final() noexcept;

    // CPUID: highest leaf at least 7, SHA extensions (leaf 7 EBX bit 29) and
    // SSE4.1 (leaf 1 ECX bit 19).
    static bool ShaExtensionsSupported() noexcept;
    // The path choice is made once at start-up, before any thread hashes; it
    // starts as ShaExtensionsSupported(). Asking for the hardware path on a
    // processor without it keeps the portable path. Returns the path now in use.
    static bool SetHardwarePath(bool useHardware) noexcept;
    static bool HardwarePath() noexcept;

private:
    uint32_t state_[8];
    uint64_t total_;            // bytes hashed so far
    uint8_t block_[BlockSize];  // the partial input block
    uint64_t filled_;           // bytes waiting in block_, 0 to 63
};

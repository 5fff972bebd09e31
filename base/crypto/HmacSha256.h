#pragma once
// HMAC-SHA256 (RFC 2104): the encrypted RTMP handshake digests and the RTMFP
// session keys.

#include <cstddef>
#include <cstdint>

#include "base/crypto/Sha256.h"

class HmacSha256 {
public:
    // A key longer than one SHA-256 block (64 bytes) is replaced by its digest
    // first; a shorter one is zero-padded. `out` is written last, so it may overlap
    // the inputs.
    static void Compute(uint8_t out[Sha256::DigestSize], const void* key, size_t keyLength, const void* message,
                        size_t messageLength) noexcept;
    static Sha256Digest Compute(const void* key, size_t keyLength, const void* message, size_t messageLength) noexcept;
};

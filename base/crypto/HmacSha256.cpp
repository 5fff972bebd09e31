#include "base/crypto/HmacSha256.h"

#include <cstring>

void HmacSha256::Compute(uint8_t out[Sha256::DigestSize], const void* key, size_t keyLength, const void* message,
                         size_t messageLength) noexcept {
    uint8_t paddedKey[Sha256::BlockSize] = {};
    if (keyLength > Sha256::BlockSize) {
        const Sha256Digest keyDigest = Sha256::Hash(key, keyLength);
        std::memcpy(paddedKey, keyDigest.data(), keyDigest.size());
    } else if (keyLength > 0) {
        std::memcpy(paddedKey, key, keyLength);
    }

    uint8_t pad[Sha256::BlockSize];
    Sha256 context;

    for (size_t i = 0; i < Sha256::BlockSize; ++i) pad[i] = paddedKey[i] ^ 0x36;
    context.Update(pad, sizeof(pad));
    context.Update(message, messageLength);
    uint8_t innerDigest[Sha256::DigestSize];
    context.Final(innerDigest);

    for (size_t i = 0; i < Sha256::BlockSize; ++i) pad[i] = paddedKey[i] ^ 0x5c;
    context.Update(pad, sizeof(pad));
    context.Update(innerDigest, sizeof(innerDigest));
    context.Final(out);
}

Sha256Digest HmacSha256::Compute(const void* key, size_t keyLength, const void* message,
                                 size_t messageLength) noexcept {
    Sha256Digest digest;
    Compute(digest.data(), key, keyLength, message, messageLength);
    return digest;
}

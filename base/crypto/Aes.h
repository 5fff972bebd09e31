#pragma once
// The AES block cipher (FIPS-197) with 128-, 192- and 256-bit keys, one block at
// a time. Block mode, padding and initialisation vectors are the caller's business.

#include <cstddef>
#include <cstdint>

struct AesKeySchedule {
    int32_t rounds = 0;  // 10, 12 or 14 once expanded
    // Expanded key words in FIPS-197 order; only 16 x (rounds + 1) bytes are used.
    uint8_t roundKeys[240] = {};

    AesKeySchedule() = default;
    // Throws DotNet::CryptographicException for a key that is not 16, 24 or 32 bytes.
    AesKeySchedule(const void* key, size_t keyLength);

    void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const noexcept;
    void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const noexcept;
};

class Aes {
public:
    static constexpr size_t BlockSize = 16;

    // Throws DotNet::CryptographicException "Specified key is not a valid size for
    // this algorithm." unless keyLength is 16, 24 or 32; the schedule is then untouched.
    static void ExpandKey(AesKeySchedule& schedule, const void* key, size_t keyLength);

    // `in` and `out` may be the same block. Decryption uses the encryption schedule.
    static void EncryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]) noexcept;
    static void DecryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]) noexcept;

    // The S-box (256 bytes) directly followed by its inverse (256 bytes), built on
    // first use.
    static const uint8_t* Tables() noexcept;
};

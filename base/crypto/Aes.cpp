#include "base/crypto/Aes.h"

#include <cassert>
#include <cstring>

#include "base/core/Exception.h"

namespace {

struct AesTables {
    uint8_t bytes[512];  // S-box, then its inverse
};

inline uint8_t Rotl8(uint8_t x, int n) {
    return uint8_t((x << n) | (x >> (8 - n)));
}

// Multiplication by x (that is, 2) in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
inline uint8_t XTime(uint8_t x) {
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

inline uint8_t Multiply(uint8_t x, uint8_t y) {
    uint8_t product = 0;
    while (y != 0) {
        if (y & 1) product ^= x;
        x = XTime(x);
        y >>= 1;
    }
    return product;
}

AesTables BuildTables() {
    AesTables tables{};
    uint8_t* sbox = tables.bytes;
    uint8_t* inverse = tables.bytes + 256;
    // p walks the multiplicative group by powers of 3 while q walks it by powers of
    // 3^-1, so q is always the inverse of p; the affine map then gives the entry.
    uint8_t p = 1, q = 1;
    do {
        p = uint8_t(p ^ XTime(p));
        q ^= uint8_t(q << 1);
        q ^= uint8_t(q << 2);
        q ^= uint8_t(q << 4);
        if (q & 0x80) q ^= 0x09;
        sbox[p] = uint8_t(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    sbox[0] = 0x63;  // zero has no inverse; the affine map of 0
    for (int i = 0; i < 256; ++i) inverse[sbox[i]] = uint8_t(i);
    return tables;
}

const AesTables& Tables() {
    static const AesTables tables = BuildTables();
    return tables;
}

inline void AddRoundKey(uint8_t state[16], const uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) state[i] ^= roundKey[i];
}

// State byte (row r, column c) sits at r + 4c, as the block's bytes come in.
inline void SubBytesShiftRows(uint8_t state[16], const uint8_t* sbox) {
    uint8_t shifted[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) shifted[r + 4 * c] = sbox[state[r + 4 * ((c + r) & 3)]];
    std::memcpy(state, shifted, 16);
}

inline void InvShiftRowsInvSubBytes(uint8_t state[16], const uint8_t* inverse) {
    uint8_t shifted[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) shifted[r + 4 * ((c + r) & 3)] = inverse[state[r + 4 * c]];
    std::memcpy(state, shifted, 16);
}

inline void MixColumns(uint8_t state[16]) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* column = state + 4 * c;
        const uint8_t a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
        const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        // 2a ^ 3b ^ c ^ d = a ^ (a ^ b ^ c ^ d) ^ 2(a ^ b)
        column[0] = uint8_t(a0 ^ all ^ XTime(a0 ^ a1));
        column[1] = uint8_t(a1 ^ all ^ XTime(a1 ^ a2));
        column[2] = uint8_t(a2 ^ all ^ XTime(a2 ^ a3));
        column[3] = uint8_t(a3 ^ all ^ XTime(a3 ^ a0));
    }
}

inline void InvMixColumns(uint8_t state[16]) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* column = state + 4 * c;
        const uint8_t a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
        column[0] = Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9);
        column[1] = Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13);
        column[2] = Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11);
        column[3] = Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14);
    }
}

inline bool ValidRounds(int32_t rounds) {
    return rounds == 10 || rounds == 12 || rounds == 14;
}

}  // namespace

const uint8_t* Aes::Tables() noexcept {
    return ::Tables().bytes;
}

void Aes::ExpandKey(AesKeySchedule& schedule, const void* key, size_t keyLength) {
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw DotNet::CryptographicException("Specified key is not a valid size for this algorithm.");
    const uint8_t* sbox = ::Tables().bytes;

    const int keyWords = int(keyLength / 4);
    schedule.rounds = keyWords + 6;
    std::memset(schedule.roundKeys, 0, sizeof(schedule.roundKeys));
    std::memcpy(schedule.roundKeys, key, keyLength);

    uint8_t roundConstant = 1;
    const int totalWords = 4 * (schedule.rounds + 1);
    for (int i = keyWords; i < totalWords; ++i) {
        uint8_t word[4];
        std::memcpy(word, schedule.roundKeys + 4 * (i - 1), 4);
        if (i % keyWords == 0) {
            const uint8_t first = word[0];
            word[0] = uint8_t(sbox[word[1]] ^ roundConstant);
            word[1] = sbox[word[2]];
            word[2] = sbox[word[3]];
            word[3] = sbox[first];
            roundConstant = XTime(roundConstant);
        } else if (keyWords > 6 && i % keyWords == 4) {
            for (uint8_t& b : word) b = sbox[b];
        }
        for (int j = 0; j < 4; ++j)
            schedule.roundKeys[4 * i + j] = uint8_t(schedule.roundKeys[4 * (i - keyWords) + j] ^ word[j]);
    }
}

void Aes::EncryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]) noexcept {
    assert(ValidRounds(schedule.rounds) && "AES schedule used before Aes::ExpandKey");
    if (!ValidRounds(schedule.rounds)) {
        std::memset(out, 0, 16);
        return;
    }
    const uint8_t* sbox = ::Tables().bytes;
    const int rounds = schedule.rounds;

    uint8_t state[16];
    std::memcpy(state, in, 16);
    AddRoundKey(state, schedule.roundKeys);
    for (int round = 1; round < rounds; ++round) {
        SubBytesShiftRows(state, sbox);
        MixColumns(state);
        AddRoundKey(state, schedule.roundKeys + 16 * round);
    }
    SubBytesShiftRows(state, sbox);
    AddRoundKey(state, schedule.roundKeys + 16 * rounds);
    std::memcpy(out, state, 16);
}

void Aes::DecryptBlock(const AesKeySchedule& schedule, const uint8_t in[16], uint8_t out[16]) noexcept {
    assert(ValidRounds(schedule.rounds) && "AES schedule used before Aes::ExpandKey");
    if (!ValidRounds(schedule.rounds)) {
        std::memset(out, 0, 16);
        return;
    }
    const uint8_t* inverse = ::Tables().bytes + 256;
    const int rounds = schedule.rounds;

    uint8_t state[16];
    std::memcpy(state, in, 16);
    AddRoundKey(state, schedule.roundKeys + 16 * rounds);
    for (int round = rounds - 1; round >= 0; --round) {
        InvShiftRowsInvSubBytes(state, inverse);
        AddRoundKey(state, schedule.roundKeys + 16 * round);
        if (round > 0) InvMixColumns(state);
    }
    std::memcpy(out, state, 16);
}

AesKeySchedule::AesKeySchedule(const void* key, size_t keyLength) {
    Aes::ExpandKey(*this, key, keyLength);
}

void AesKeySchedule::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const noexcept {
    Aes::EncryptBlock(*this, in, out);
}

void AesKeySchedule::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const noexcept {
    Aes::DecryptBlock(*this, in, out);
}

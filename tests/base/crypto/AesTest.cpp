#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "base/crypto/Aes.h"
#include "tests/base/crypto/CryptoTestUtil.h"

namespace {

struct AesVector {
    const char* name;
    const char* key;
    const char* plaintext;
    const char* ciphertext;
    int rounds;
};

// FIPS-197 Appendix C (C.1 to C.3) and the Appendix B example.
const AesVector kVectors[] = {
    {"C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
    {"C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
    {"C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 14},
    {"B AES-128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32", 10},
};

TEST(Aes, EncryptsAndDecryptsTheFips197Vectors) {
    for (const AesVector& v : kVectors) {
        SCOPED_TRACE(v.name);
        const std::vector<uint8_t> key = FromHex(v.key);
        const std::vector<uint8_t> plaintext = FromHex(v.plaintext);
        AesKeySchedule schedule;
        Aes::ExpandKey(schedule, key.data(), key.size());
        EXPECT_EQ(schedule.rounds, v.rounds);

        uint8_t block[16];
        Aes::EncryptBlock(schedule, plaintext.data(), block);
        EXPECT_EQ(ToHex(std::vector<uint8_t>(block, block + 16)), v.ciphertext);
        Aes::DecryptBlock(schedule, block, block);
        EXPECT_EQ(ToHex(std::vector<uint8_t>(block, block + 16)), v.plaintext);

        const std::vector<uint8_t> ciphertext = FromHex(v.ciphertext);
        uint8_t decrypted[16];
        Aes::DecryptBlock(schedule, ciphertext.data(), decrypted);
        EXPECT_EQ(ToHex(std::vector<uint8_t>(decrypted, decrypted + 16)), v.plaintext);
    }
}

TEST(Aes, KeyExpansionEndsWithTheFips197AppendixALastRoundKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "d014f9a8c9ee2589e13f0cc8b6630ca6"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "e98ba06f448c773c8ecc720401002202"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "fe4890d1e6188d0b046df344706c631e"},
    };
    for (const auto& [keyHex, lastRoundKey] : cases) {
        SCOPED_TRACE(keyHex);
        const std::vector<uint8_t> key = FromHex(keyHex);
        AesKeySchedule schedule;
        Aes::ExpandKey(schedule, key.data(), key.size());
        const uint8_t* last = schedule.roundKeys + 16 * schedule.rounds;
        EXPECT_EQ(ToHex(std::vector<uint8_t>(last, last + 16)), lastRoundKey);
        // The key itself opens the schedule, and nothing is written past the used words.
        EXPECT_EQ(0, std::memcmp(schedule.roundKeys, key.data(), key.size()));
        for (size_t i = 16 * (schedule.rounds + 1); i < sizeof(schedule.roundKeys); ++i)
            ASSERT_EQ(schedule.roundKeys[i], 0) << "byte " << i;
    }
}

TEST(Aes, ExpandKeyRejectsKeysOfOtherLengthsWithTheRuntimeMessage) {
    const std::vector<uint8_t> key(64, 0x5a);
    for (size_t length :
         {size_t(0), size_t(8), size_t(15), size_t(17), size_t(23), size_t(31), size_t(33), size_t(64)}) {
        SCOPED_TRACE(length);
        AesKeySchedule schedule;
        try {
            Aes::ExpandKey(schedule, key.data(), length);
            ADD_FAILURE() << "no exception";
        } catch (const ::CryptographicException&) {
            ADD_FAILURE() << "threw the top-level CryptographicException, not the DotNet one";
        } catch (const DotNet::CryptographicException& e) {
            EXPECT_STREQ(e.what(), "Specified key is not a valid size for this algorithm.");
            EXPECT_STREQ(e.TypeName(), "CryptographicException");
        }
        EXPECT_EQ(schedule.rounds, 0);
    }
}

TEST(Aes, ScheduleObjectAndInPlaceBlocksMatchTheFreeOperations) {
    const std::vector<uint8_t> key = FromHex(kVectors[2].key);
    const AesKeySchedule schedule(key.data(), key.size());
    std::vector<uint8_t> block = FromHex(kVectors[2].plaintext);
    schedule.EncryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), kVectors[2].ciphertext);
    schedule.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), kVectors[2].plaintext);
    EXPECT_THROW(AesKeySchedule(key.data(), 20), DotNet::CryptographicException);
}

TEST(Aes, DecryptionInvertsEncryptionForManyBlocksAndKeys) {
    for (size_t keyLength : {size_t(16), size_t(24), size_t(32)}) {
        std::vector<uint8_t> key(keyLength);
        for (size_t i = 0; i < keyLength; ++i) key[i] = uint8_t(i * 29 + keyLength);
        const AesKeySchedule schedule(key.data(), key.size());
        for (int n = 0; n < 64; ++n) {
            uint8_t plain[16], cipher[16], back[16];
            for (int i = 0; i < 16; ++i) plain[i] = uint8_t(n * 37 + i * 11);
            schedule.EncryptBlock(plain, cipher);
            ASSERT_NE(0, std::memcmp(plain, cipher, 16));
            schedule.DecryptBlock(cipher, back);
            ASSERT_EQ(0, std::memcmp(plain, back, 16)) << "key " << keyLength << " block " << n;
        }
    }
}

TEST(Aes, TablesHoldTheSboxFollowedByItsInverse) {
    const uint8_t* tables = Aes::Tables();
    const uint8_t* sbox = tables;
    const uint8_t* inverse = tables + 256;
    // Entries of the FIPS-197 S-box (Figure 7) and inverse S-box (Figure 14).
    EXPECT_EQ(sbox[0x00], 0x63);
    EXPECT_EQ(sbox[0x01], 0x7c);
    EXPECT_EQ(sbox[0x53], 0xed);
    EXPECT_EQ(sbox[0x9a], 0xb8);
    EXPECT_EQ(sbox[0xff], 0x16);
    EXPECT_EQ(inverse[0x00], 0x52);
    EXPECT_EQ(inverse[0x63], 0x00);
    EXPECT_EQ(inverse[0xff], 0x7d);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(inverse[sbox[i]], i) << "entry " << i;
}

}  // namespace

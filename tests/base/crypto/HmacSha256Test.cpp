#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/crypto/HmacSha256.h"
#include "tests/base/crypto/CryptoTestUtil.h"

namespace {

struct HmacCase {
    const char* name;
    std::vector<uint8_t> key;
    std::vector<uint8_t> message;
    const char* mac;  // in hexadecimal; shorter than 64 digits for a truncated output
};

std::vector<HmacCase> Rfc4231Cases() {
    return {
        {"case 1", std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 5 (truncated to 128 bits)", std::vector<uint8_t>(20, 0x0c), Bytes("Test With Truncation"),
         "a3b6167473100ee06e0c796c2955552b"},
        {"case 6", std::vector<uint8_t>(131, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", std::vector<uint8_t>(131, 0xaa),
         Bytes("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
               "to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
}

std::vector<uint8_t> Counting(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i);
    return bytes;
}

void ExpectCasesOnCurrentPath() {
    for (const HmacCase& c : Rfc4231Cases()) {
        SCOPED_TRACE(c.name);
        uint8_t out[Sha256::DigestSize];
        HmacSha256::Compute(out, c.key.data(), c.key.size(), c.message.data(), c.message.size());
        const std::string expected = c.mac;
        EXPECT_EQ(ToHex(std::vector<uint8_t>(out, out + expected.size() / 2)), expected);
        EXPECT_EQ(ToHex(HmacSha256::Compute(c.key.data(), c.key.size(), c.message.data(), c.message.size()))
                      .substr(0, expected.size()),
                  expected);
    }
}

TEST(HmacSha256, ReproducesTheRfc4231TestCases) {
    ExpectCasesOnCurrentPath();
}

TEST(HmacSha256, ReproducesTheRfc4231TestCasesOnBothShaPaths) {
    if (!Sha256::ShaExtensionsSupported()) GTEST_SKIP() << "no SHA extensions on this processor";
    const bool saved = Sha256::HardwarePath();
    for (bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "SHA extensions" : "portable");
        Sha256::SetHardwarePath(hardware);
        ExpectCasesOnCurrentPath();
    }
    Sha256::SetHardwarePath(saved);
}

TEST(HmacSha256, KeyOfExactlyOneBlockIsUsedAsItIsAndOneByteMoreIsHashedFirst) {
    // MACs from an independent implementation, key bytes 0, 1, 2, ...
    const std::vector<uint8_t> message = Bytes("message");
    const std::vector<uint8_t> key64 = Counting(64);
    const std::vector<uint8_t> key65 = Counting(65);
    EXPECT_EQ(ToHex(HmacSha256::Compute(key64.data(), 64, message.data(), message.size())),
              "eb97f15211c02e38e3213edb045e8301601867c1cd49df01c687eb04f8909e98");
    EXPECT_EQ(ToHex(HmacSha256::Compute(key65.data(), 65, message.data(), message.size())),
              "2d55f05a56fff8d5ba47a50eb1c006240377002f70e09d8862f8a5cb1c880e4a");

    // A long key and its digest as key give the same MAC: the long key is hashed first.
    const Sha256Digest keyDigest = Sha256::Hash(key65.data(), key65.size());
    EXPECT_EQ(HmacSha256::Compute(keyDigest.data(), keyDigest.size(), message.data(), message.size()),
              HmacSha256::Compute(key65.data(), 65, message.data(), message.size()));
}

TEST(HmacSha256, EmptyKeyAndEmptyMessageGiveTheKnownMac) {
    EXPECT_EQ(ToHex(HmacSha256::Compute(nullptr, 0, nullptr, 0)),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(HmacSha256, OutputMayOverlapTheMessage) {
    std::vector<uint8_t> buffer = Bytes("Hi There");
    buffer.resize(Sha256::DigestSize);
    const std::vector<uint8_t> key(20, 0x0b);
    HmacSha256::Compute(buffer.data(), key.data(), key.size(), buffer.data(), 8);
    EXPECT_EQ(ToHex(buffer), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/crypto/Sha256.h"
#include "tests/base/crypto/CryptoTestUtil.h"

namespace {

// Runs every case on the portable path and, where the processor has them, on the
// SHA extensions; restores the start-up choice afterwards.
class Sha256PathTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        saved_ = Sha256::HardwarePath();
        if (GetParam() && !Sha256::ShaExtensionsSupported()) GTEST_SKIP() << "no SHA extensions on this processor";
        ASSERT_EQ(Sha256::SetHardwarePath(GetParam()), GetParam());
    }
    void TearDown() override { Sha256::SetHardwarePath(saved_); }

private:
    bool saved_ = false;
};

std::vector<uint8_t> Pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

struct Vector {
    std::string message;
    const char* digest;
};

TEST_P(Sha256PathTest, HashReproducesThePublishedDigests) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.message.size());
        EXPECT_EQ(ToHex(Sha256::Hash(v.message.data(), v.message.size())), v.digest);
    }
}

TEST_P(Sha256PathTest, PaddingIsRightOnBothSidesOfTheBlockBoundaries) {
    // Bytes (7i + 3) mod 256; digests from an independent implementation.
    const std::pair<size_t, const char*> cases[] = {
        {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
        {127, "a8d23e75d936f303d248888d9b165ee543f4cbafcad3c9dd2a79bd84faa11d07"},
        {128, "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6"},
    };
    for (const auto& [length, digest] : cases) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> message = Pattern(length);
        EXPECT_EQ(ToHex(Sha256::Hash(message.data(), message.size())), digest);
    }
}

TEST_P(Sha256PathTest, UpdateInTwoPiecesSplitAtEveryByteEqualsOneShot) {
    const std::vector<uint8_t> message = Pattern(200);
    const Sha256Digest expected = Sha256::Hash(message.data(), message.size());
    Sha256 context;
    for (size_t split = 0; split <= message.size(); ++split) {
        context.Update(message.data(), split);
        context.Update(message.data() + split, message.size() - split);
        ASSERT_EQ(context.Final(), expected) << "split at " << split;
    }
}

TEST_P(Sha256PathTest, UpdateInUnevenPiecesEqualsOneShot) {
    const std::vector<uint8_t> message = Pattern(1000);
    const Sha256Digest expected = Sha256::Hash(message.data(), message.size());
    for (size_t pieceSize : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(127), size_t(200)}) {
        Sha256 context;
        for (size_t offset = 0; offset < message.size(); offset += pieceSize)
            context.Update(message.data() + offset, std::min(pieceSize, message.size() - offset));
        EXPECT_EQ(context.Final(), expected) << "pieces of " << pieceSize;
    }
}

TEST_P(Sha256PathTest, ContextHashesFromScratchAfterFinal) {
    Sha256 context;
    context.Update("some earlier message", 20);
    uint8_t first[Sha256::DigestSize];
    context.Final(first);
    context.Update("abc", 3);
    EXPECT_EQ(ToHex(context.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ToHex(context.Final()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_P(Sha256PathTest, InitDiscardsWhatWasFedBefore) {
    Sha256 context;
    context.Update("abandoned input", 15);
    context.Init();
    context.Update("abc", 3);
    EXPECT_EQ(ToHex(context.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Sha256PathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ShaExtensions" : "Portable";
                         });

TEST(Sha256, HardwareAndPortablePathsAgreeOnEveryLengthUpToFiveBlocks) {
    if (!Sha256::ShaExtensionsSupported()) GTEST_SKIP() << "no SHA extensions on this processor";
    const bool saved = Sha256::HardwarePath();
    std::vector<uint8_t> message(320);
    for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t((i * 131) ^ (i >> 3));
    for (size_t length = 0; length <= message.size(); ++length) {
        Sha256::SetHardwarePath(false);
        const Sha256Digest portable = Sha256::Hash(message.data(), length);
        Sha256::SetHardwarePath(true);
        const Sha256Digest hardware = Sha256::Hash(message.data(), length);
        ASSERT_EQ(ToHex(portable), ToHex(hardware)) << "length " << length;
    }
    Sha256::SetHardwarePath(saved);
}

TEST(Sha256, StartsOnTheHardwarePathExactlyWhenTheProcessorHasIt) {
    // Nothing else in this program changes the choice before the tests run.
    EXPECT_EQ(Sha256::HardwarePath(), Sha256::ShaExtensionsSupported());
}

}  // namespace

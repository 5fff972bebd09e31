#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "base/core/Exception.h"
#include "base/crypto/RandomNumberGenerator.h"

namespace {

// A scripted stand-in for the system generator: records each request and answers
// from a list of results (bytes filled, or negative for failure).
struct FakeSource {
    static inline std::vector<size_t> requests;
    static inline std::vector<long> results;  // consumed in order; when empty, fill all
    static inline bool touchMemory = true;

    static long Call(void* buffer, size_t count) {
        requests.push_back(count);
        long result = long(count);
        if (!results.empty()) {
            result = results.front();
            results.erase(results.begin());
        }
        if (touchMemory && result > 0) std::memset(buffer, 0xA5, size_t(result));
        return result;
    }
};

class RandomNumberGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSource::requests.clear();
        FakeSource::results.clear();
        FakeSource::touchMemory = true;
        previous_ = RandomNumberGenerator::SetSourceForTesting(&FakeSource::Call);
    }
    void TearDown() override { RandomNumberGenerator::SetSourceForTesting(previous_); }

private:
    RandomNumberGenerator::Source previous_ = nullptr;
};

TEST_F(RandomNumberGeneratorTest, FillOfZeroBytesMakesNoSystemCall) {
    RandomNumberGenerator::Fill(nullptr, 0);
    EXPECT_TRUE(FakeSource::requests.empty());
}

TEST_F(RandomNumberGeneratorTest, LargeRequestsGoToTheSystemInPiecesOfAtMostTwoToTheThirty) {
    // Address space only: the fake never writes, so nothing is committed.
    const size_t count = 2 * RandomNumberGenerator::MaxPiece + 100;
    void* region = mmap(nullptr, count, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    FakeSource::touchMemory = false;
    RandomNumberGenerator::Fill(region, count);
    munmap(region, count);
    EXPECT_EQ(FakeSource::requests,
              (std::vector<size_t>{RandomNumberGenerator::MaxPiece, RandomNumberGenerator::MaxPiece, 100}));
}

TEST_F(RandomNumberGeneratorTest, ShortAnswersAreFollowedByRequestsForTheRest) {
    FakeSource::results = {10, 5};
    std::vector<uint8_t> buffer(40, 0);
    RandomNumberGenerator::Fill(buffer.data(), buffer.size());
    EXPECT_EQ(FakeSource::requests, (std::vector<size_t>{40, 30, 25}));
    EXPECT_EQ(buffer, std::vector<uint8_t>(40, 0xA5));
}

TEST_F(RandomNumberGeneratorTest, SystemFailureThrowsAndKeepsTheBytesAlreadyFilled) {
    for (long failure : {-1L, 0L}) {
        SCOPED_TRACE(failure);
        FakeSource::results = {16, failure};
        std::vector<uint8_t> buffer(64, 0);
        try {
            RandomNumberGenerator::Fill(buffer.data(), buffer.size());
            ADD_FAILURE() << "no exception";
        } catch (const DotNet::CryptographicException& e) {
            EXPECT_STREQ(e.what(), "The system random number generator failed.");
        }
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 16), std::vector<uint8_t>(16, 0xA5));
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 16, buffer.end()), std::vector<uint8_t>(48, 0));
    }
}

TEST(RandomNumberGenerator, SystemGeneratorFillsTheWholeBufferWithFreshBytes) {
    // A guard byte on each side shows that nothing outside the range is written.
    std::vector<uint8_t> first(4096 + 2, 0), second(4096 + 2, 0);
    RandomNumberGenerator::Fill(first.data() + 1, 4096);
    RandomNumberGenerator::Fill(second.data() + 1, 4096);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 0);
    EXPECT_NE(first, second);
    // Each quarter holds some non-zero byte: the fill reached the end of the range.
    for (int quarter = 0; quarter < 4; ++quarter) {
        const uint8_t* part = first.data() + 1 + 1024 * quarter;
        bool anyNonZero = false;
        for (int i = 0; i < 1024; ++i) anyNonZero |= part[i] != 0;
        EXPECT_TRUE(anyNonZero) << "quarter " << quarter;
    }
}

}  // namespace

// Decoding ahead on the main thread (the default mode: VORBELIN_ALL_CORES unset), and
// the performance zone around every bitmap decode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/core/PerfZone.h"
#include "base/threading/Threading.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "tests/render/texcache/TexCacheFixtures.h"

namespace {

using namespace texcache;
using Rendering::TextureCacheStats;

constexpr Color32 Teal{0, 128, 128, 255};

struct Predecode : CacheFixture {
    void SetUp() override {
        if (!Threading::LimitHelperCores()) GTEST_SKIP() << "worker mode selected by the environment";
        CacheFixture::SetUp();
    }
    static int64_t Later(int64_t nanoseconds) { return SwfLoadTiming::NowNanoseconds() + nanoseconds; }
};

TEST_F(Predecode, QueuesLargeBitmapsAndMakesTheirTexturesBetweenFrames) {
    movie->AddCharacter(SolidLossless(1, 128, 128, Teal));                       // 16384 pixels: queued
    movie->AddCharacter(SolidLossless(2, 127, 128, Teal));                       // below the smallest size
    movie->AddCharacter(Encoded(3, SwfBitmapFormat::Jpeg, {0xFF, 0xD8, 0xFF}));  // no readable size
    cache->StartPredecode();
    ASSERT_EQ(cache->PendingPredecodeCount(), 1u);
    cache->StartPredecode();  // planned once only
    EXPECT_EQ(cache->PendingPredecodeCount(), 1u);

    // 50 microseconds left: nothing is started.
    cache->RunBetweenFrames(Later(50000));
    EXPECT_EQ(cache->PendingPredecodeCount(), 1u);
    EXPECT_FALSE(cache->IsResolved(1));

    const int64_t aheadBefore = TextureCacheStats::decodedAheadUsed.load();
    const int64_t bytesBefore = TextureCacheStats::predecodedBytes.load();
    cache->RunBetweenFrames(Later(5'000'000'000));
    EXPECT_EQ(cache->PendingPredecodeCount(), 0u);
    ASSERT_TRUE(cache->IsResolved(1));
    EXPECT_EQ(TextureCacheStats::decodedAheadUsed.load() - aheadBefore, 1);
    EXPECT_EQ(TextureCacheStats::predecodedBytes.load(), bytesBefore);
    EXPECT_FALSE(cache->IsResolved(2));

    std::shared_ptr<Gfx::Texture2D> texture = cache->GetTexture(1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), "SwfBitmap1");
    EXPECT_EQ(texture->GetWidth(), 128);
    EXPECT_TRUE(SameColor(ReadBack(*texture).at(1000), Teal));
}

TEST_F(Predecode, FirstUseBeforeItsTurnDecodesOnTheSpot) {
    movie->AddCharacter(SolidLossless(1, 200, 100, Teal));
    cache->StartPredecode();
    ASSERT_EQ(cache->PendingPredecodeCount(), 1u);
    const int64_t aheadBefore = TextureCacheStats::decodedAheadUsed.load();
    ASSERT_NE(cache->GetTexture(1), nullptr);
    EXPECT_EQ(cache->PendingPredecodeCount(), 0u);
    EXPECT_EQ(TextureCacheStats::decodedAheadUsed.load(), aheadBefore);
    // The idle step finds nothing left to do.
    cache->RunBetweenFrames(Later(5'000'000'000));
    EXPECT_EQ(cache->TextureCount(), 1u);
}

TEST_F(Predecode, FailedDecodeAheadIsRetriedAndReportedOnFirstUse) {
    auto character = SolidLossless(9, 128, 128, Teal);
    character->data = Block(bitmapfixtures::CorruptZlib());
    movie->AddCharacter(character);
    cache->StartPredecode();
    cache->RunBetweenFrames(Later(5'000'000'000));
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0);
    EXPECT_EQ(cache->GetTexture(9), nullptr);
    EXPECT_EQ(Warnings("Bitmap 9 failed to decode: InvalidDataException: The bitmap's zlib data is corrupt."), 1);
}

TEST_F(Predecode, DisposeDropsTheQueue) {
    movie->AddCharacter(SolidLossless(1, 128, 128, Teal));
    cache->StartPredecode();
    cache->Dispose();
    EXPECT_EQ(cache->PendingPredecodeCount(), 0u);
    cache->RunBetweenFrames(Later(5'000'000'000));
    EXPECT_EQ(cache->TextureCount(), 0u);
}

// Runs only with VORBELIN_ALL_CORES=1 in the environment.
TEST(PredecodeOnWorker, FirstUseGetsThePictureWhoeverDecodedIt) {
    if (Threading::LimitHelperCores()) GTEST_SKIP() << "needs VORBELIN_ALL_CORES=1";
    auto movie = std::make_shared<SwfMovie>();
    movie->AddCharacter(SolidLossless(1, 600, 600, Teal));
    movie->AddCharacter(SolidLossless(2, 300, 300, Teal));  // too small for the worker's queue
    Rendering::SwfTextureCache cache(movie, nullptr);
    cache.StartPredecode();
    ASSERT_EQ(cache.PendingPredecodeCount(), 1u);
    std::shared_ptr<Gfx::Texture2D> texture = cache.GetTexture(1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache.PendingPredecodeCount(), 0u);
    EXPECT_TRUE(SameColor(ReadBack(*texture).at(360000 - 1), Teal));
    cache.Dispose();
}

// The hook sees zone names; nothing else installs one.
std::vector<std::pair<std::string, bool>>* gZoneEvents = nullptr;
void RecordZone(const char* name, bool begin) {
    if (gZoneEvents) gZoneEvents->emplace_back(name, begin);
}

struct Zones : CacheFixture {
    std::vector<std::pair<std::string, bool>> events;
    void SetUp() override {
        CacheFixture::SetUp();
        gZoneEvents = &events;
        PerfZone::SetHook(&RecordZone);
    }
    void TearDown() override {
        PerfZone::SetHook(nullptr);
        gZoneEvents = nullptr;
    }
};

TEST_F(Zones, EveryBitmapDecodeRunsInsideTheBitmapDecodeZone) {
    movie->AddCharacter(SolidLossless(1, 2, 2, Teal));
    cache->GetTexture(1);
    cache->GetTexture(1);
    cache->GetTexture(2);  // no character: nothing decoded
    const std::vector<std::pair<std::string, bool>> expected = {{"Vorbelin.BitmapDecode", true},
                                                                {"Vorbelin.BitmapDecode", false}};
    EXPECT_EQ(events, expected);
}

TEST_F(Zones, AreTimedOnlyOnTheProfilingThreadAndOnlyOncePerNesting) {
    PerfZone::SetProfilingThread();
    PerfZone::ResetTotals();
    {
        PerfZone outer(PerfZoneKind::MeshBuild);
        PerfZone inner(PerfZoneKind::MeshBuild);
        EXPECT_GT(outer.StartForTesting(), 0);
        EXPECT_EQ(inner.StartForTesting(), -1);
        inner.End();
        inner.End();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t total = PerfZone::Total(4);
    EXPECT_GE(total, 1'000'000);
    std::thread([] {
        PerfZone worker(PerfZoneKind::MeshBuild);
        EXPECT_EQ(worker.StartForTesting(), 0);
    }).join();
    EXPECT_EQ(PerfZone::Total(4), total);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Vorbelin.MeshBuild", true},  {"Vorbelin.MeshBuild", true}, {"Vorbelin.MeshBuild", false},
        {"Vorbelin.MeshBuild", false}, {"Vorbelin.MeshBuild", true}, {"Vorbelin.MeshBuild", false}};
    EXPECT_EQ(events, expected);
    PerfZone::ResetTotals();
    EXPECT_EQ(PerfZone::Total(4), 0);
    EXPECT_STREQ(PerfZone::Name(9), "");
}

}  // namespace

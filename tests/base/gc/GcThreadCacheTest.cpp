#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "base/gc/GcArena.h"
#include "base/gc/GcHeap.h"
#include "tests/base/gc/GcTestSupport.h"

namespace {

using gctest::HeapTest;
using gctest::IsDestroyed;
using gctest::Node;

// A node of exactly Size bytes, so its size class is known.
template<size_t Size>
class SizedNode : public Node {
public:
    char pad[Size - sizeof(Node)] = {};
};
static_assert(sizeof(SizedNode<400>) == 400 && sizeof(SizedNode<2000>) == 2000);

constexpr uint64_t CachedPerRefill(size_t size) {
    return GcThreadCache::RefillCount(GcArena::SizeClassOf(size));
}

using GcThreadCacheTest = HeapTest;

TEST_F(GcThreadCacheTest, CachedBlocksAreNotInUseAndObjectsFromThemAreCountedTracedAndCollectedAsAny) {
    GcArena& arena = GcArena::Instance();
    GcHeap::Free(GcHeap::Allocate(16));  // this thread has a cache from here on
    ASSERT_NE(GcThreadCache::Current(), nullptr);
    GcThreadCache::Current()->Flush();
    const uint64_t bytes = arena.BytesInUse();
    const uint64_t cached = arena.ThreadCachedBytes();

    // 25 objects take three refills of 10 blocks; 5 blocks wait in the cache.
    static_assert(CachedPerRefill(400) == 10);
    std::vector<Node*> kept;
    for (int i = 0; i < 25; ++i) kept.push_back(GcNew<SizedNode<400>>());
    AddCallback([&kept](GcTracer& tracer) { tracer.Mark(kept); });
    EXPECT_EQ(heap.LiveObjects(), baselineLive + 25);
    EXPECT_EQ(arena.BytesInUse(), bytes + 25 * 400);
    EXPECT_EQ(arena.ThreadCachedBytes(), cached + 5 * 400);

    EXPECT_EQ(heap.Collect(false), 0u);
    std::vector<uint64_t> dropped;
    for (size_t i = 10; i < kept.size(); ++i) dropped.push_back(kept[i]->id);
    kept.resize(10);
    EXPECT_EQ(heap.Collect(false), 15u);
    for (uint64_t id : dropped) EXPECT_TRUE(IsDestroyed(id));
    EXPECT_EQ(heap.LiveObjects(), baselineLive + 10);
    EXPECT_EQ(arena.BytesInUse(), bytes + 10 * 400);
    // Collections neither take the waiting blocks nor add freed ones to the cache.
    EXPECT_EQ(arena.ThreadCachedBytes(), cached + 5 * 400);

    kept.clear();
    EXPECT_EQ(heap.Collect(false), 10u);
    EXPECT_EQ(arena.BytesInUse(), bytes);
    GcThreadCache::Current()->Flush();
    EXPECT_EQ(arena.ThreadCachedBytes(), cached);
}

TEST_F(GcThreadCacheTest, AThreadThatEndsGivesItsCachedBlocksBack) {
    GcArena& arena = GcArena::Instance();
    const size_t caches = arena.ThreadCacheCount();
    const uint64_t bytes = arena.BytesInUse();
    const uint64_t cached = arena.ThreadCachedBytes();
    constexpr size_t Size = 1008;  // a class no other test uses: its page holds only this thread's blocks
    int64_t page = -1;
    size_t cachesDuring = 0;
    uint64_t cachedDuring = 0;
    std::thread worker([&] {
        void* block = GcHeap::Allocate(Size);
        page = arena.PageIndexOf(block);
        cachesDuring = arena.ThreadCacheCount();
        cachedDuring = arena.ThreadCachedBytes();
        GcHeap::Free(block);
    });
    worker.join();
    EXPECT_EQ(cachesDuring, caches + 1);
    EXPECT_EQ(cachedDuring, cached + (CachedPerRefill(Size) - 1) * Size);
    EXPECT_EQ(arena.ThreadCacheCount(), caches);
    EXPECT_EQ(arena.ThreadCachedBytes(), cached);
    EXPECT_EQ(arena.BytesInUse(), bytes);
    ASSERT_GE(page, 0);
    EXPECT_EQ(arena.Page(static_cast<size_t>(page)).liveBlocks, 0u);
}

TEST_F(GcThreadCacheTest, SeveralThreadsAllocatingWhileTheMutatorCollectsNeverShareABlock) {
    GcArena& arena = GcArena::Instance();
    GcHeap::Free(GcHeap::Allocate(16));
    GcThreadCache::Current()->Flush();
    const size_t caches = arena.ThreadCacheCount();
    const uint64_t bytes = arena.BytesInUse();
    const uint64_t cached = arena.ThreadCachedBytes();
    std::atomic<int> overwritten{0};
    // Each thread holds up to 64 blocks of random sizes (some too large for the
    // arena), each filled with its own byte, and checks the byte before freeing.
    auto work = [&](uint32_t seed) {
        struct Held {
            unsigned char* p;
            size_t n;
            unsigned char tag;
        };
        auto release = [&](const Held& held) {
            if (static_cast<size_t>(std::count(held.p, held.p + held.n, held.tag)) != held.n) overwritten++;
            GcHeap::Free(held.p);
        };
        std::mt19937 rng(seed);
        std::vector<Held> held;
        for (int i = 0; i < 20000; ++i) {
            if (held.empty() || (held.size() < 64 && rng() % 3 != 0)) {
                Held block{nullptr, rng() % 2200, static_cast<unsigned char>(rng())};
                block.p = static_cast<unsigned char*>(GcHeap::Allocate(block.n));
                std::memset(block.p, block.tag, block.n);
                held.push_back(block);
            } else {
                size_t k = rng() % held.size();
                Held block = held[k];
                held[k] = held.back();
                held.pop_back();
                release(block);
            }
        }
        for (const Held& block : held) release(block);
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) threads.emplace_back(work, 0x5eed0000u + t);
    for (int i = 0; i < 20; ++i) {
        MakeGarbage(2000);
        EXPECT_EQ(heap.Collect(false), 2000u);
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(overwritten.load(), 0);
    EXPECT_EQ(arena.ThreadCacheCount(), caches);
    EXPECT_EQ(arena.BytesInUse(), bytes);
    GcThreadCache::Current()->Flush();
    EXPECT_EQ(arena.ThreadCachedBytes(), cached);
    EXPECT_EQ(heap.LiveObjects(), baselineLive);
}

// Whether the first 4 KiB of the arena page at this address have physical memory.
bool Resident(uintptr_t page) {
    unsigned char vector = 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(page), 4096, &vector), 0);
    return (vector & 1) != 0;
}

class GcRetainedPagesTest : public HeapTest {
protected:
    // Fills 48 pages with unreachable 2000-byte objects (32 to a page) and
    // collects them: 32 empty pages stay cached, the others are listed as
    // decommitted. Returns the start addresses of those listed pages.
    std::vector<uintptr_t> EmptyMorePagesThanTheCacheKeeps() {
        GcArena& arena = GcArena::Instance();
        std::vector<uintptr_t> pages;
        for (int i = 0; i < 48 * 32; ++i) {
            auto address = reinterpret_cast<uintptr_t>(GcNew<SizedNode<2000>>());
            uintptr_t page = address & ~(uintptr_t{GcArena::PageSize} - 1);
            if (pages.empty() || pages.back() != page) pages.push_back(page);
        }
        EXPECT_EQ(heap.Collect(false), 48u * 32u);
        std::vector<uint32_t> decommitted = arena.DecommittedPages();
        std::vector<uintptr_t> listed;
        for (uintptr_t page : pages) {
            auto index = static_cast<uint32_t>(arena.PageIndexOf(reinterpret_cast<void*>(page)));
            if (std::find(decommitted.begin(), decommitted.end(), index) != decommitted.end()) listed.push_back(page);
        }
        return listed;
    }
};

TEST_F(GcRetainedPagesTest, PagesACollectionEmptiesStayBackedUntilTheNextCollectionStarts) {
    std::vector<uintptr_t> listed = EmptyMorePagesThanTheCacheKeeps();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(GcArena::Instance().PendingDecommitCount(), listed.size());
    for (uintptr_t page : listed) EXPECT_TRUE(Resident(page));
    heap.Collect(false);
    EXPECT_EQ(GcArena::Instance().PendingDecommitCount(), 0u);
    for (uintptr_t page : listed) EXPECT_FALSE(Resident(page));
}

TEST_F(GcRetainedPagesTest, PagesACollectionEmptiesAreReleasedAfterEnoughPacingChecksWithoutOne) {
    std::vector<uintptr_t> listed = EmptyMorePagesThanTheCacheKeeps();
    ASSERT_FALSE(listed.empty());
    for (uint64_t i = 1; i < GcHeap::RetainedPagesFrames; ++i) ASSERT_FALSE(heap.MaybeCollect(true));
    EXPECT_TRUE(Resident(listed.front()));
    EXPECT_FALSE(heap.MaybeCollect(true));
    EXPECT_EQ(GcArena::Instance().PendingDecommitCount(), 0u);
    for (uintptr_t page : listed) EXPECT_FALSE(Resident(page));
}

}  // namespace

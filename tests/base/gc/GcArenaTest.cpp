#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/gc/GcArena.h"
#include "base/gc/GcHeap.h"

namespace {

constexpr uint64_t Page = GcArena::PageSize;

GcArena MakeArena(uint64_t pages) { return GcArena(GcArena::Options{{pages * Page}, false}); }

// Allocates whole pages of one size class and returns their blocks page by page.
std::vector<std::vector<void*>> FillPages(GcArena& arena, size_t blockSize, size_t pages) {
    const size_t perPage = Page / blockSize;
    std::vector<std::vector<void*>> result(pages);
    for (auto& page : result) {
        for (size_t i = 0; i < perPage; ++i) page.push_back(arena.Allocate(blockSize));
    }
    return result;
}

TEST(GcArenaTest, RequestSizesRoundUpToSixteenByteClasses) {
    struct Case {
        size_t request;
        size_t block;
    };
    const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {48, 48}, {49, 64}, {2047, 2048}, {2048, 2048}};
    GcArena arena = MakeArena(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        uint64_t before = arena.BytesInUse();
        void* p = arena.Allocate(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(arena.BytesInUse() - before, c.block);
        EXPECT_EQ(arena.Page(static_cast<size_t>(arena.PageIndexOf(p))).sizeClass, c.block / 16 - 1);
        ASSERT_TRUE(arena.Free(p));
        EXPECT_EQ(arena.BytesInUse(), before);
    }
    EXPECT_EQ(arena.Allocate(2049), nullptr);
}

TEST(GcArenaTest, HeapServesUpTo2048BytesFromTheArenaAndLargerFromTheGeneralAllocator) {
    GcArena& arena = GcArena::Instance();
    void* small = GcHeap::Allocate(2048);
    void* zero = GcHeap::Allocate(0);
    void* large = GcHeap::Allocate(2049);
    ASSERT_TRUE(arena.IsReserved());
    EXPECT_TRUE(arena.Contains(small));
    EXPECT_TRUE(arena.Contains(zero));
    EXPECT_FALSE(arena.Contains(large));
    uint64_t before = arena.BytesInUse();
    GcHeap::Free(small);
    GcHeap::Free(zero);
    GcHeap::Free(large);
    GcHeap::Free(nullptr);
    EXPECT_EQ(before - arena.BytesInUse(), 2048u + 16u);
}

TEST(GcArenaTest, APageHoldsAsManyWholeBlocksAsFit) {
    struct Case {
        size_t block;
        uint32_t capacity;
    };
    const Case cases[] = {{16, 4096}, {48, 1365}, {1008, 65}, {2048, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        GcArena arena = MakeArena(4);
        std::vector<void*> blocks;
        for (uint32_t i = 0; i < c.capacity; ++i) blocks.push_back(arena.Allocate(c.block));
        int64_t first = arena.PageIndexOf(blocks.front());
        for (void* p : blocks) ASSERT_EQ(arena.PageIndexOf(p), first);
        auto* start = static_cast<uint8_t*>(blocks.front());
        auto* highest = static_cast<uint8_t*>(*std::max_element(blocks.begin(), blocks.end()));
        EXPECT_EQ(static_cast<size_t>(highest - start) + c.block, static_cast<size_t>(c.capacity) * c.block);
        EXPECT_EQ(arena.Page(static_cast<size_t>(first)).capacity, c.capacity);
        EXPECT_NE(arena.PageIndexOf(arena.Allocate(c.block)), first);
    }
}

TEST(GcArenaTest, FreeingTheLastBlockOfTheCurrentPageKeepsItCurrentAndCommitted) {
    GcArena arena = MakeArena(4);
    void* p = arena.Allocate(64);
    size_t index = static_cast<size_t>(arena.PageIndexOf(p));
    arena.Free(p);
    GcArena::PageInfo info = arena.Page(index);
    EXPECT_TRUE(info.current);
    EXPECT_EQ(info.liveBlocks, 0u);
    EXPECT_TRUE(arena.CachedPages().empty());
    EXPECT_TRUE(arena.DecommittedPages().empty());
    // The free list hands the same block back, and the memory is still writable.
    void* again = arena.Allocate(64);
    EXPECT_EQ(again, p);
    static_cast<char*>(again)[63] = 1;
}

TEST(GcArenaTest, APartlyFreePageIsReusedBeforeANewPage) {
    GcArena arena = MakeArena(8);
    auto pages = FillPages(arena, 2048, 2);
    void* hole = pages[0][5];
    arena.Free(hole);
    EXPECT_TRUE(arena.Page(0).inPartlyFreeList);
    EXPECT_FALSE(arena.Page(0).current);
    EXPECT_EQ(arena.Allocate(2048), hole);
    EXPECT_TRUE(arena.Page(0).current);
    EXPECT_FALSE(arena.Page(0).inPartlyFreeList);
    EXPECT_EQ(arena.PageCount(), 2u);
}

TEST(GcArenaTest, EmptyPagesBeyondThirtyTwoAreDecommittedAndReusedCachedFirstThenDecommittedThenFresh) {
    GcArena arena = MakeArena(64);
    auto pages = FillPages(arena, 2048, 34);  // pages 0..33; 33 is current
    for (size_t page = 0; page < 33; ++page) {
        for (void* p : pages[page]) arena.Free(p);
    }
    std::vector<uint32_t> expectedCached;
    for (uint32_t i = 0; i < 32; ++i) expectedCached.push_back(i);
    EXPECT_EQ(arena.CachedPages(), expectedCached);
    EXPECT_EQ(arena.DecommittedPages(), std::vector<uint32_t>{32});
    EXPECT_EQ(arena.BytesInUse(), 32u * 2048u);

    // Another class takes the empty pages: cached ones most recent first, then the
    // decommitted one (committed again), then a fresh page at the end.
    std::vector<int64_t> order;
    for (int i = 0; i < 34; ++i) {
        std::vector<void*> blocks;
        for (int b = 0; b < 64; ++b) blocks.push_back(arena.Allocate(1024));
        order.push_back(arena.PageIndexOf(blocks.front()));
        static_cast<char*>(blocks.back())[1023] = 1;  // committed read-write
    }
    std::vector<int64_t> expectedOrder;
    for (int64_t i = 31; i >= 0; --i) expectedOrder.push_back(i);
    expectedOrder.push_back(32);
    expectedOrder.push_back(34);
    EXPECT_EQ(order, expectedOrder);
    EXPECT_TRUE(arena.CachedPages().empty());
    EXPECT_TRUE(arena.DecommittedPages().empty());
}

// Whether the first 4 KiB of the page holding p has physical memory.
bool Resident(const void* p) {
    auto address = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{GcArena::PageSize} - 1);
    unsigned char vector = 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(address), 4096, &vector), 0);
    return (vector & 1) != 0;
}

TEST(GcArenaTest, ABatchReleasesItsDecommittedPagesAtTheEndButNotOnesReusedMeanwhile) {
    GcArena arena = MakeArena(64);
    auto pages = FillPages(arena, 2048, 40);  // page 39 stays current
    arena.BeginDecommitBatch();
    for (size_t page = 0; page < 39; ++page) {
        for (void* p : pages[page]) arena.Free(p);
    }
    // Pages 32..38 are listed as decommitted but still hold memory.
    EXPECT_EQ(arena.DecommittedPages(), (std::vector<uint32_t>{32, 33, 34, 35, 36, 37, 38}));
    EXPECT_TRUE(Resident(pages[33][0]));
    // Taking pages back during the batch: the cached ones first, then page 38.
    std::vector<void*> reused;
    for (int i = 0; i < 33 * 32; ++i) reused.push_back(arena.Allocate(2048));
    auto* kept = static_cast<char*>(reused.back());
    ASSERT_EQ(arena.PageIndexOf(kept), 38);
    std::fill(kept, kept + 2048, 'k');
    arena.EndDecommitBatch();
    EXPECT_EQ(std::count(kept, kept + 2048, 'k'), 2048);
    EXPECT_TRUE(Resident(kept));
    EXPECT_FALSE(Resident(pages[32][0]));
    EXPECT_FALSE(Resident(pages[37][0]));
    EXPECT_EQ(arena.DecommittedPages(), (std::vector<uint32_t>{32, 33, 34, 35, 36, 37}));
    // A released page comes back committed and writable.
    for (int i = 0; i < 32; ++i) static_cast<char*>(arena.Allocate(2048))[2047] = 1;
}

TEST(GcArenaTest, AFullReservationOrNoReservationLeavesAllocationToTheCaller) {
    GcArena small = MakeArena(2);
    FillPages(small, 2048, 2);
    EXPECT_EQ(small.Allocate(2048), nullptr);
    EXPECT_EQ(small.Allocate(16), nullptr);

    // Address space that cannot be had (larger than the user half of x86-64).
    GcArena none(GcArena::Options{{uint64_t{1} << 62}, false});
    EXPECT_EQ(none.Allocate(16), nullptr);
    EXPECT_FALSE(none.IsReserved());
    int outside = 0;
    EXPECT_FALSE(none.Free(&outside));
}

TEST(GcArenaTest, FallsBackToSmallerReservationsInOrder) {
    GcArena arena(GcArena::Options{{uint64_t{1} << 62, 4 * Page}, false});
    EXPECT_NE(arena.Allocate(16), nullptr);
    EXPECT_EQ(arena.ReservedBytes(), 4 * Page);
}

TEST(GcArenaTest, MarkBitmapIsCommittedOneStepOf128PagesAhead) {
    GcArena arena = MakeArena(512);
    arena.Allocate(2048);
    EXPECT_EQ(arena.BitmapCoveredPages(), 128u);
    FillPages(arena, 2048, 128);  // pages 0..128
    EXPECT_EQ(arena.PageCount(), 129u);
    EXPECT_EQ(arena.BitmapCoveredPages(), 256u);
}

TEST(GcArenaTest, ProcessArenaPublishesTheMarkingRange) {
    GcHeap::Free(GcHeap::Allocate(32));
    GcArena& arena = GcArena::Instance();
    ASSERT_TRUE(arena.IsReserved());
    EXPECT_EQ(GcMarking::ArenaSize, arena.ReservedBytes());
    EXPECT_NE(GcMarking::Bitmap, nullptr);
    void* p = GcHeap::Allocate(32);
    EXPECT_TRUE(GcMarking::InArena(p));
    GcHeap::Free(p);
    int local = 0;
    EXPECT_FALSE(GcMarking::InArena(&local));
}

#if defined(VORBELIN_ASAN)
TEST(GcArenaDeathTest, ReadingAFreedBlockIsReported) {
    GcArena arena = MakeArena(2);
    auto* p = static_cast<volatile char*>(arena.Allocate(64));
    p[0] = 1;
    arena.Free(const_cast<char*>(p));
    EXPECT_DEATH(static_cast<void>(p[0]), "use-after-poison");
    EXPECT_DEATH(static_cast<void>(p[40]), "use-after-poison");
}

TEST(GcArenaDeathTest, NeverAllocatedSpaceOfAPageIsPoisoned) {
    GcArena arena = MakeArena(2);
    auto* p = static_cast<volatile char*>(arena.Allocate(64));
    EXPECT_DEATH(static_cast<void>(p[64]), "use-after-poison");
}
#endif

}  // namespace

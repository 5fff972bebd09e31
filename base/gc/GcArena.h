#pragma once
// Size-class arena for managed objects of at most 2048 bytes.
//
// One reserved range of 64 KiB pages; each page serves one of 128 size classes
// (16, 32, ... 2048 bytes), so a block's page is found by a shift and freeing
// needs no per-block header. Each class has a current page (free list, then
// bump allocation) and a list of partly free pages. Empty pages are kept
// committed up to 32; beyond that they are decommitted but keep their index.
// Mark bits of arena objects live in a separate bitmap (one bit per 16-byte
// granule), reserved beside the arena and committed 64 KiB (128 pages) at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Read without locks by marking on every thread; written once, by the process
// arena, before any object is allocated from it. With no arena (or no bitmap)
// the size stays 0 and every object is marked through its mark byte.
namespace GcMarking {
inline uintptr_t ArenaBase = 0;
inline uint64_t ArenaSize = 0;
inline uint64_t* Bitmap = nullptr;

inline bool InArena(const void* p) noexcept {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p) - ArenaBase) < ArenaSize;
}
}  // namespace GcMarking

// The arena's lock: held only for a few loads and stores on the hot paths (a
// decommit is the longest), so waiters spin briefly and then yield. Unlocking is
// a plain release store, cheaper than a general mutex's.
class GcArenaMutex {
public:
    void lock() noexcept {
        for (int spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
            while (locked_.load(std::memory_order_relaxed)) {
                if (spins++ < 64) __builtin_ia32_pause();
                else std::this_thread::yield();
            }
        }
    }
    bool try_lock() noexcept { return !locked_.exchange(true, std::memory_order_acquire); }
    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};

class GcArena {
public:
    static constexpr size_t PageSize = 65536;
    static constexpr size_t MaxBlockSize = 2048;
    static constexpr uint32_t ClassCount = 128;
    static constexpr size_t MaxCachedPages = 32;
    static constexpr size_t BitmapBytesPerPage = PageSize / 128;
    static constexpr uint32_t PagesPerBitmapCommit = 128;  // 64 KiB of bitmap

    struct Options {
        // Reservation sizes tried in order at the first allocation.
        std::vector<uint64_t> reserveSizes;
        // Only the process arena publishes the marking globals.
        bool publishMarking = false;
    };

    // What a page looks like from outside, for diagnostics and tests.
    struct PageInfo {
        uint32_t sizeClass = 0;
        uint32_t liveBlocks = 0;
        uint32_t capacity = 0;  // blocks that fit; 0 while the page is empty and unowned
        bool current = false;
        bool inPartlyFreeList = false;
    };

    // The process arena: 64 GiB, else 16, 4, 1 GiB; created on first use, never destroyed.
    static GcArena& Instance();

    explicit GcArena(Options options);
    ~GcArena();
    GcArena(const GcArena&) = delete;
    GcArena& operator=(const GcArena&) = delete;

    // A block of the size class of n, not cleared; null when n > 2048 or the
    // arena cannot serve (no reservation, reservation full, commit failed).
    void* Allocate(size_t n);
    // False when p is not arena memory (the caller frees it elsewhere).
    bool Free(void* p);
    // Frees arena blocks under one acquisition of the lock.
    void FreeMany(void* const* blocks, size_t count);
    // Between these, pages that go to the decommitted list are released only at
    // the end, neighbours in one call: a mass free then costs a few system calls
    // instead of one per page. Nests.
    void BeginDecommitBatch();
    void EndDecommitBatch();

    bool Contains(const void* p) const noexcept {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_acquire)) <
               size_.load(std::memory_order_acquire);
    }
    // Sum of the block sizes of all allocated blocks.
    uint64_t BytesInUse() const noexcept { return bytesInUse_.load(std::memory_order_relaxed); }

    static constexpr uint32_t SizeClassOf(size_t n) noexcept { return n == 0 ? 0 : static_cast<uint32_t>((n - 1) / 16); }
    static constexpr size_t BlockSizeOfClass(uint32_t c) noexcept { return (static_cast<size_t>(c) + 1) * 16; }

    // Clears the mark bits of every page in use (the collector holds no other lock).
    void ClearMarkBitmap();

    // Introspection.
    bool IsReserved();
    uint64_t ReservedBytes();
    int64_t PageIndexOf(const void* p);  // -1 outside the arena
    size_t PageCount();
    PageInfo Page(size_t index);
    std::vector<uint32_t> CachedPages();
    std::vector<uint32_t> DecommittedPages();
    uint32_t BitmapCoveredPages();

private:
    struct PageRecord {
        void* freeHead;     // first free block; a free block's first 8 bytes link the next
        uint8_t* bump;      // next never-used block
        uint8_t* end;       // page start + floor(65536 / block) x block
        uint32_t live;
        uint32_t prev;      // partly-free list links, 1-based, 0 = none
        uint32_t next;
        uint16_t sizeClass;
        uint8_t inPartlyFree;
        uint8_t decommitPending;  // listed as decommitted, memory not yet released
    };

    void ReserveLocked();
    void FreeLocked(void* p);
    uint32_t NewPageLocked(uint32_t sizeClass);  // 1-based page number, 0 = none
    void ResetPageLocked(uint32_t index, uint32_t sizeClass);
    void UnlinkPartlyFreeLocked(uint32_t number);
    // Every writer holds the mutex, so a plain store loses nothing and avoids a locked add.
    void AddBytesInUseLocked(int64_t delta) noexcept {
        bytesInUse_.store(bytesInUse_.load(std::memory_order_relaxed) + static_cast<uint64_t>(delta),
                          std::memory_order_relaxed);
    }
    uint8_t* PageStart(uint32_t index) const noexcept {
        return reinterpret_cast<uint8_t*>(base_.load(std::memory_order_relaxed)) + static_cast<uint64_t>(index) * PageSize;
    }

    Options options_;
    GcArenaMutex mutex_;
    std::atomic<uintptr_t> base_{0};
    std::atomic<uint64_t> size_{0};
    bool initialised_ = false;
    std::vector<PageRecord> pages_;
    uint32_t current_[ClassCount] = {};     // 1-based page number, 0 = none
    uint32_t partlyFree_[ClassCount] = {};  // head, 1-based, 0 = empty
    std::vector<uint32_t> cached_;          // committed empty pages (0-based), last in first out
    std::vector<uint32_t> decommitted_;     // decommitted empty pages (0-based), last in first out
    std::atomic<uint64_t> bytesInUse_{0};  // written under the mutex, read anywhere
    uint8_t* bitmap_ = nullptr;
    uint64_t bitmapBytes_ = 0;
    uint32_t bitmapCovered_ = 0;  // pages covered by the committed bitmap, a multiple of 128
    uint32_t decommitBatchDepth_ = 0;
    std::vector<uint32_t> pendingDecommits_;
};

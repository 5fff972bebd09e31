#pragma once
// Size-class arena for managed objects of at most 2048 bytes.
//
// One reserved range of 64 KiB pages; each page serves one of 128 size classes
// (16, 32, ... 2048 bytes), so a block's page is found by a shift and freeing
// needs no per-block header. Each class has a current page (free list, then
// bump allocation) and a list of partly free pages. Empty pages are kept
// committed up to 32; beyond that they are decommitted but keep their index.
// Threads that allocate through the heap keep a few blocks of each class they
// use in a thread cache (GcThreadCache), so most allocations take no lock.
// Mark bits of arena objects live in a separate bitmap (one bit per 16-byte
// granule), reserved beside the arena and committed 64 KiB (128 pages) at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#if defined(VORBELIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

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

class GcThreadCache;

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
        // Whether AllocateCached may serve from per-thread caches; a thread has
        // a cache for one arena only, the process arena.
        bool threadCaches = false;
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
    static GcArena& Instance() {
        if (GcArena* arena = instance_.load(std::memory_order_acquire)) [[likely]] return *arena;
        return CreateInstance();
    }

    explicit GcArena(Options options);
    ~GcArena();
    GcArena(const GcArena&) = delete;
    GcArena& operator=(const GcArena&) = delete;

    // A block of the size class of n, not cleared; null when n > 2048 or the
    // arena cannot serve (no reservation, reservation full, commit failed).
    void* Allocate(size_t n);
    // As Allocate, from the calling thread's cache, which refills a few blocks
    // of the class at a time under one lock acquisition. Blocks waiting in a
    // cache count as free: BytesInUse leaves them out. Without thread caches it
    // is Allocate.
    void* AllocateCached(size_t n);
    // Up to max blocks of one class under one lock acquisition, counted in use
    // and left poisoned; returns how many.
    size_t AllocateBatch(uint32_t sizeClass, void** out, size_t max);
    // False when p is not arena memory (the caller frees it elsewhere).
    bool Free(void* p);
    // Frees arena blocks under one acquisition of the lock.
    void FreeMany(void* const* blocks, size_t count);
    // Between these, pages that go to the decommitted list are released only at
    // the end, neighbours in one call: a mass free then costs a few system calls
    // instead of one per page. Nests. With retainPending the outermost end keeps
    // them listed as decommitted but still backed, until ReleasePendingDecommits:
    // memory freed by one collection is then there for the allocations before
    // the next without being released and faulted in again.
    void BeginDecommitBatch();
    void EndDecommitBatch(bool retainPending = false);
    void ReleasePendingDecommits();
    // Pages listed as decommitted whose memory is not released yet.
    size_t PendingDecommitCount();

    bool Contains(const void* p) const noexcept {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_acquire)) <
               size_.load(std::memory_order_acquire);
    }
    // Sum of the block sizes of all allocated blocks, blocks waiting in thread
    // caches not included.
    uint64_t BytesInUse();
    // Bytes of blocks waiting in thread caches, and the number of live caches.
    uint64_t ThreadCachedBytes();
    size_t ThreadCacheCount();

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
    friend class GcThreadCache;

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

    static GcArena& CreateInstance();
    static inline std::atomic<GcArena*> instance_{nullptr};

    void ReserveLocked();
    // Returns the block size freed, 0 when p was not handed out.
    size_t FreeLocked(void* p);
    void ReleasePendingDecommitsLocked();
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
    // Live thread caches; a cache's blocks go back before it leaves the list.
    std::mutex cachesMutex_;
    std::vector<GcThreadCache*> caches_;
};

// One thread's blocks of the process arena, per size class. Only its thread
// takes from it; its byte count is read by others. It returns its blocks when
// the thread ends (and on Flush).
class GcThreadCache {
public:
    static constexpr size_t MaxBlocks = 32;
    static constexpr size_t RefillBytes = 4096;

    explicit GcThreadCache(GcArena& arena);
    ~GcThreadCache();
    GcThreadCache(const GcThreadCache&) = delete;
    GcThreadCache& operator=(const GcThreadCache&) = delete;

    // The calling thread's cache; null until its first cached allocation.
    static GcThreadCache* Current() noexcept { return current_; }

    // Null when the arena cannot serve the class any more.
    void* Allocate(uint32_t sizeClass) {
        Bin& bin = bins_[sizeClass];
        const uint32_t count = bin.count.load(std::memory_order_relaxed);
        if (!count) [[unlikely]] return Refill(sizeClass);
        void* block = bin.blocks[count - 1];
        bin.count.store(count - 1, std::memory_order_relaxed);
#if defined(VORBELIN_ASAN)
        // Cached blocks stay poisoned until handed out.
        ASAN_UNPOISON_MEMORY_REGION(block, GcArena::BlockSizeOfClass(sizeClass));
#endif
        return block;
    }
    // Gives every cached block back to the arena.
    void Flush();
    uint64_t CachedBytes() const noexcept;

    // Blocks fetched per refill: about 4 KiB, 1 to 32 blocks.
    static constexpr size_t RefillCount(uint32_t sizeClass) noexcept {
        size_t n = RefillBytes / GcArena::BlockSizeOfClass(sizeClass);
        return n < 1 ? 1 : n > MaxBlocks ? MaxBlocks : n;
    }

private:
    friend class GcArena;

    struct Bin {
        // Written only by the owner; read by BytesInUse on any thread.
        std::atomic<uint32_t> count{0};
        void* blocks[MaxBlocks];
    };
    void* Refill(uint32_t sizeClass);
    void FlushLocked();

    // Plain pointer, constant-initialised: the hot path reads it without a TLS wrapper.
    static inline constinit thread_local GcThreadCache* current_ = nullptr;
    // Owns the thread's cache and gives it back when the thread ends; after that
    // the thread's allocations go straight to the arena.
    struct Owner;
    static thread_local Owner owner_;
    static inline constinit thread_local bool ownerGone_ = false;

    GcArena& arena_;
    Bin bins_[GcArena::ClassCount];
};

#include "base/gc/GcArena.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/gc/VirtualMemory.h"

#if defined(VORBELIN_ASAN)
#include <sanitizer/asan_interface.h>
#define GC_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define GC_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define GC_POISON(p, n) ((void)(p), (void)(n))
#define GC_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr uint64_t GiB = 1ull << 30;

// Free blocks stay poisoned as a whole under the sanitizer, so a use after free
// (a virtual call reads the first 8 bytes) is caught; the allocator opens the
// link word only for the moment it reads or writes it.
void* ReadLink(void* block) {
    GC_UNPOISON(block, sizeof(void*));
    void* next;
    std::memcpy(&next, block, sizeof next);
    GC_POISON(block, sizeof(void*));
    return next;
}

void WriteLink(void* block, void* next) {
    GC_UNPOISON(block, sizeof(void*));
    std::memcpy(block, &next, sizeof next);
    GC_POISON(block, sizeof(void*));
}

}  // namespace

GcArena& GcArena::CreateInstance() {
    // Never destroyed: objects and their blocks may outlive static destruction.
    static GcArena* arena = [] {
        auto* created = new GcArena(Options{{64 * GiB, 16 * GiB, 4 * GiB, 1 * GiB}, true, true});
        instance_.store(created, std::memory_order_release);
        return created;
    }();
    return *arena;
}

GcArena::GcArena(Options options) : options_(std::move(options)) {}

GcArena::~GcArena() {
    uintptr_t base = base_.load();
    if (!base) return;
    // The sanitizer's shadow outlives the mapping; clear it so later mappings at
    // these addresses do not inherit poison.
    GC_UNPOISON(reinterpret_cast<void*>(base), pages_.size() * PageSize);
    VirtualMemory::Release(reinterpret_cast<void*>(base), size_.load());
    if (bitmap_) VirtualMemory::Release(bitmap_, bitmapBytes_);
}

void GcArena::ReserveLocked() {
    initialised_ = true;
    for (uint64_t bytes : options_.reserveSizes) {
        bytes = bytes / PageSize * PageSize;
        void* base = VirtualMemory::Reserve(bytes);
        if (!base) continue;
        pages_.reserve(4096);
        // The bitmap is optional: without it marking falls back to mark bytes.
        uint64_t bitmapBytes = bytes / 128;
        void* bitmap = VirtualMemory::Reserve(bitmapBytes);
        if (bitmap) {
            bitmap_ = static_cast<uint8_t*>(bitmap);
            bitmapBytes_ = bitmapBytes;
        }
        if (bitmap && options_.publishMarking) {
            GcMarking::ArenaBase = reinterpret_cast<uintptr_t>(base);
            GcMarking::Bitmap = static_cast<uint64_t*>(bitmap);
            GcMarking::ArenaSize = bytes;
        }
        base_.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
        size_.store(bytes, std::memory_order_release);
        return;
    }
}

void GcArena::ResetPageLocked(uint32_t index, uint32_t sizeClass) {
    PageRecord& page = pages_[index];
    size_t block = BlockSizeOfClass(sizeClass);
    uint8_t* start = PageStart(index);
    page.freeHead = nullptr;
    page.live = 0;
    page.prev = page.next = 0;
    page.sizeClass = static_cast<uint16_t>(sizeClass);
    page.inPartlyFree = 0;
    page.decommitPending = 0;
    page.bump = start;
    page.end = start + (PageSize / block) * block;
    GC_POISON(start, PageSize);
}

uint32_t GcArena::NewPageLocked(uint32_t sizeClass) {
    uint32_t index;
    if (!cached_.empty()) {
        index = cached_.back();
        cached_.pop_back();
    } else if (!decommitted_.empty()) {
        index = decommitted_.back();
        if (pages_[index].decommitPending) pages_[index].decommitPending = 0;  // never released
        else if (!VirtualMemory::Commit(PageStart(index), PageSize)) return 0;
        decommitted_.pop_back();
    } else {
        uint64_t count = pages_.size();
        if ((count + 1) * PageSize > size_.load(std::memory_order_relaxed)) return 0;
        index = static_cast<uint32_t>(count);
        if (bitmap_ && index >= bitmapCovered_) {
            // A page whose mark bits cannot be written must not be handed out.
            uint64_t offset = static_cast<uint64_t>(bitmapCovered_) * BitmapBytesPerPage;
            if (!VirtualMemory::Commit(bitmap_ + offset, PagesPerBitmapCommit * BitmapBytesPerPage)) return 0;
            bitmapCovered_ += PagesPerBitmapCommit;
        }
        if (!VirtualMemory::Commit(PageStart(index), PageSize)) return 0;
        pages_.push_back(PageRecord{});
    }
    ResetPageLocked(index, sizeClass);
    return index + 1;
}

void GcArena::UnlinkPartlyFreeLocked(uint32_t number) {
    PageRecord& page = pages_[number - 1];
    if (page.prev) pages_[page.prev - 1].next = page.next;
    else partlyFree_[page.sizeClass] = page.next;
    if (page.next) pages_[page.next - 1].prev = page.prev;
    page.prev = page.next = 0;
    page.inPartlyFree = 0;
}

void* GcArena::Allocate(size_t n) {
    if (n > MaxBlockSize) return nullptr;
    uint32_t c = SizeClassOf(n);
    void* block;
    if (!AllocateBatch(c, &block, 1)) return nullptr;
    GC_UNPOISON(block, BlockSizeOfClass(c));
    return block;
}

size_t GcArena::AllocateBatch(uint32_t sizeClass, void** out, size_t max) {
    const uint32_t c = sizeClass;
    const size_t block = BlockSizeOfClass(c);
    std::lock_guard<GcArenaMutex> lock(mutex_);
    if (!initialised_) ReserveLocked();
    if (!base_.load(std::memory_order_relaxed)) return 0;
    size_t got = 0;
    while (got < max) {
        if (uint32_t number = current_[c]) {
            PageRecord& page = pages_[number - 1];
            const size_t before = got;
            while (got < max && page.freeHead) {
                out[got++] = page.freeHead;
                page.freeHead = ReadLink(page.freeHead);
            }
            while (got < max && page.bump + block <= page.end) {
                out[got++] = page.bump;
                page.bump += block;
            }
            page.live += static_cast<uint32_t>(got - before);
            if (got == max) break;
            current_[c] = 0;
        }
        if (uint32_t head = partlyFree_[c]) {
            UnlinkPartlyFreeLocked(head);
            current_[c] = head;
            continue;
        }
        uint32_t fresh = NewPageLocked(c);
        if (!fresh) break;
        current_[c] = fresh;
    }
    AddBytesInUseLocked(static_cast<int64_t>(got * block));
    return got;
}

bool GcArena::Free(void* p) {
    if (!Contains(p)) return false;
    std::lock_guard<GcArenaMutex> lock(mutex_);
    AddBytesInUseLocked(-static_cast<int64_t>(FreeLocked(p)));
    return true;
}

void GcArena::FreeMany(void* const* blocks, size_t count) {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    size_t freed = 0;
    for (size_t i = 0; i < count; ++i) freed += FreeLocked(blocks[i]);
    AddBytesInUseLocked(-static_cast<int64_t>(freed));
}

size_t GcArena::FreeLocked(void* p) {
    uintptr_t base = base_.load(std::memory_order_relaxed);
    uint32_t index = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) - base) / PageSize);
    if (index >= pages_.size() || !pages_[index].end) return 0;  // never handed out: not ours to link
    PageRecord& page = pages_[index];
    size_t block = BlockSizeOfClass(page.sizeClass);
    GC_POISON(p, block);
    WriteLink(p, page.freeHead);
    page.freeHead = p;
    page.live--;
    uint32_t number = index + 1;
    if (current_[page.sizeClass] == number) return block;
    if (page.live > 0) {
        if (!page.inPartlyFree) {
            uint32_t& head = partlyFree_[page.sizeClass];
            page.prev = 0;
            page.next = head;
            if (head) pages_[head - 1].prev = number;
            head = number;
            page.inPartlyFree = 1;
        }
        return block;
    }
    if (page.inPartlyFree) UnlinkPartlyFreeLocked(number);
    page.freeHead = nullptr;
    page.bump = nullptr;
    page.end = nullptr;
    if (cached_.size() >= MaxCachedPages) {
        if (decommitBatchDepth_) {
            page.decommitPending = 1;
            pendingDecommits_.push_back(index);
        } else {
            VirtualMemory::Decommit(PageStart(index), PageSize);
        }
        decommitted_.push_back(index);
    } else {
        cached_.push_back(index);
    }
    return block;
}

void GcArena::BeginDecommitBatch() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    decommitBatchDepth_++;
}

void GcArena::EndDecommitBatch(bool retainPending) {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    if (--decommitBatchDepth_ != 0 || retainPending) return;
    ReleasePendingDecommitsLocked();
}

void GcArena::ReleasePendingDecommits() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    ReleasePendingDecommitsLocked();
}

size_t GcArena::PendingDecommitCount() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    size_t count = 0;
    for (uint32_t index : decommitted_) count += pages_[index].decommitPending;
    return count;
}

void GcArena::ReleasePendingDecommitsLocked() {
    if (pendingDecommits_.empty()) return;
    std::sort(pendingDecommits_.begin(), pendingDecommits_.end());
    size_t i = 0;
    while (i < pendingDecommits_.size()) {
        uint32_t first = pendingDecommits_[i];
        if (!pages_[first].decommitPending) {  // reused meanwhile
            i++;
            continue;
        }
        uint32_t last = first;
        pages_[first].decommitPending = 0;
        while (++i < pendingDecommits_.size() && pendingDecommits_[i] == last + 1 && pages_[last + 1].decommitPending) {
            last++;
            pages_[last].decommitPending = 0;
        }
        VirtualMemory::Decommit(PageStart(first), (static_cast<size_t>(last - first) + 1) * PageSize);
    }
    pendingDecommits_.clear();
}

void GcArena::ClearMarkBitmap() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    if (!bitmap_) return;
    uint64_t pages = std::min<uint64_t>(pages_.size(), bitmapCovered_);
    std::memset(bitmap_, 0, pages * BitmapBytesPerPage);
}

bool GcArena::IsReserved() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    return base_.load(std::memory_order_relaxed) != 0;
}

uint64_t GcArena::ReservedBytes() { return size_.load(std::memory_order_acquire); }

int64_t GcArena::PageIndexOf(const void* p) {
    if (!Contains(p)) return -1;
    return static_cast<int64_t>((reinterpret_cast<uintptr_t>(p) - base_.load()) / PageSize);
}

size_t GcArena::PageCount() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    return pages_.size();
}

GcArena::PageInfo GcArena::Page(size_t index) {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    PageInfo info;
    if (index >= pages_.size()) return info;
    const PageRecord& page = pages_[index];
    info.sizeClass = page.sizeClass;
    info.liveBlocks = page.live;
    info.capacity = page.end ? static_cast<uint32_t>(PageSize / BlockSizeOfClass(page.sizeClass)) : 0;
    info.current = current_[page.sizeClass] == index + 1;
    info.inPartlyFreeList = page.inPartlyFree != 0;
    return info;
}

std::vector<uint32_t> GcArena::CachedPages() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    return cached_;
}

std::vector<uint32_t> GcArena::DecommittedPages() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    return decommitted_;
}

uint64_t GcArena::BytesInUse() {
    std::lock_guard<std::mutex> lock(cachesMutex_);
    uint64_t cached = 0;
    for (const GcThreadCache* cache : caches_) cached += cache->CachedBytes();
    const uint64_t total = bytesInUse_.load(std::memory_order_relaxed);
    // A cache refilled on another thread counts its blocks a moment after the arena does.
    return total > cached ? total - cached : 0;
}

uint64_t GcArena::ThreadCachedBytes() {
    std::lock_guard<std::mutex> lock(cachesMutex_);
    uint64_t cached = 0;
    for (const GcThreadCache* cache : caches_) cached += cache->CachedBytes();
    return cached;
}

size_t GcArena::ThreadCacheCount() {
    std::lock_guard<std::mutex> lock(cachesMutex_);
    return caches_.size();
}

uint32_t GcArena::BitmapCoveredPages() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    return bitmapCovered_;
}

// ---- Thread caches ------------------------------------------------------------

struct GcThreadCache::Owner {
    std::unique_ptr<GcThreadCache> cache;
    ~Owner() {
        current_ = nullptr;
        ownerGone_ = true;
    }
};
thread_local GcThreadCache::Owner GcThreadCache::owner_;

void* GcArena::AllocateCached(size_t n) {
    if (n > MaxBlockSize) return nullptr;
    GcThreadCache* cache = GcThreadCache::current_;
    if (cache && &cache->arena_ == this) return cache->Allocate(SizeClassOf(n));
    if (!options_.threadCaches || GcThreadCache::ownerGone_ || cache) return Allocate(n);
    GcThreadCache::owner_.cache = std::make_unique<GcThreadCache>(*this);
    GcThreadCache::current_ = GcThreadCache::owner_.cache.get();
    return GcThreadCache::current_->Allocate(SizeClassOf(n));
}

GcThreadCache::GcThreadCache(GcArena& arena) : arena_(arena) {
    std::lock_guard<std::mutex> lock(arena_.cachesMutex_);
    arena_.caches_.push_back(this);
}

GcThreadCache::~GcThreadCache() {
    std::lock_guard<std::mutex> lock(arena_.cachesMutex_);
    FlushLocked();
    std::erase(arena_.caches_, this);
}

void GcThreadCache::Flush() {
    std::lock_guard<std::mutex> lock(arena_.cachesMutex_);
    FlushLocked();
}

void GcThreadCache::FlushLocked() {
    // Under the cache list's lock, so BytesInUse never sees the blocks counted
    // neither in the arena nor here, or in both.
    for (Bin& bin : bins_) {
        const uint32_t count = bin.count.load(std::memory_order_relaxed);
        if (!count) continue;
        arena_.FreeMany(bin.blocks, count);
        bin.count.store(0, std::memory_order_relaxed);
    }
}

uint64_t GcThreadCache::CachedBytes() const noexcept {
    uint64_t bytes = 0;
    for (uint32_t c = 0; c < GcArena::ClassCount; ++c) {
        bytes += bins_[c].count.load(std::memory_order_relaxed) * GcArena::BlockSizeOfClass(c);
    }
    return bytes;
}

void* GcThreadCache::Refill(uint32_t sizeClass) {
    void* fetched[MaxBlocks];
    const size_t got = arena_.AllocateBatch(sizeClass, fetched, RefillCount(sizeClass));
    if (!got) return nullptr;
    // Kept in reverse, so the blocks are handed out in the order the arena gave them.
    Bin& bin = bins_[sizeClass];
    for (size_t i = 1; i < got; ++i) bin.blocks[got - 1 - i] = fetched[i];
    bin.count.store(static_cast<uint32_t>(got - 1), std::memory_order_relaxed);
    GC_UNPOISON(fetched[0], GcArena::BlockSizeOfClass(sizeClass));
    return fetched[0];
}

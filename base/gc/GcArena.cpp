#include "base/gc/GcArena.h"

#include <algorithm>
#include <cstring>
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

GcArena& GcArena::Instance() {
    // Never destroyed: objects and their blocks may outlive static destruction.
    static GcArena* arena = new GcArena(Options{{64 * GiB, 16 * GiB, 4 * GiB, 1 * GiB}, true});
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
    size_t block = BlockSizeOfClass(c);
    std::lock_guard<GcArenaMutex> lock(mutex_);
    if (!initialised_) ReserveLocked();
    if (!base_.load(std::memory_order_relaxed)) return nullptr;
    for (;;) {
        if (uint32_t number = current_[c]) {
            PageRecord& page = pages_[number - 1];
            void* result = nullptr;
            if (page.freeHead) {
                result = page.freeHead;
                page.freeHead = ReadLink(result);
            } else if (page.bump + block <= page.end) {
                result = page.bump;
                page.bump += block;
            }
            if (result) {
                page.live++;
                AddBytesInUseLocked(static_cast<int64_t>(block));
                GC_UNPOISON(result, block);
                return result;
            }
            current_[c] = 0;
        }
        if (uint32_t head = partlyFree_[c]) {
            UnlinkPartlyFreeLocked(head);
            current_[c] = head;
            continue;
        }
        uint32_t fresh = NewPageLocked(c);
        if (!fresh) return nullptr;
        current_[c] = fresh;
    }
}

bool GcArena::Free(void* p) {
    if (!Contains(p)) return false;
    std::lock_guard<GcArenaMutex> lock(mutex_);
    FreeLocked(p);
    return true;
}

void GcArena::FreeMany(void* const* blocks, size_t count) {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    for (size_t i = 0; i < count; ++i) FreeLocked(blocks[i]);
}

void GcArena::FreeLocked(void* p) {
    uintptr_t base = base_.load(std::memory_order_relaxed);
    uint32_t index = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) - base) / PageSize);
    if (index >= pages_.size() || !pages_[index].end) return;  // never handed out: not ours to link
    PageRecord& page = pages_[index];
    size_t block = BlockSizeOfClass(page.sizeClass);
    GC_POISON(p, block);
    WriteLink(p, page.freeHead);
    page.freeHead = p;
    page.live--;
    AddBytesInUseLocked(-static_cast<int64_t>(block));
    uint32_t number = index + 1;
    if (current_[page.sizeClass] == number) return;
    if (page.live > 0) {
        if (!page.inPartlyFree) {
            uint32_t& head = partlyFree_[page.sizeClass];
            page.prev = 0;
            page.next = head;
            if (head) pages_[head - 1].prev = number;
            head = number;
            page.inPartlyFree = 1;
        }
        return;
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
}

void GcArena::BeginDecommitBatch() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    decommitBatchDepth_++;
}

void GcArena::EndDecommitBatch() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    if (--decommitBatchDepth_ != 0 || pendingDecommits_.empty()) return;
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

uint32_t GcArena::BitmapCoveredPages() {
    std::lock_guard<GcArenaMutex> lock(mutex_);
    return bitmapCovered_;
}

#include "base/gc/VirtualMemory.h"

#include <sys/mman.h>

namespace VirtualMemory {

void* Reserve(size_t bytes) {
    if (bytes == 0) return nullptr;
    // No swap or commit charge for a reservation: only committed pages count.
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool Commit(void* address, size_t bytes) {
    return mprotect(address, bytes, PROT_READ | PROT_WRITE) == 0;
}

void Decommit(void* address, size_t bytes) {
    madvise(address, bytes, MADV_DONTNEED);
    mprotect(address, bytes, PROT_NONE);
}

void Release(void* address, size_t bytes) {
    if (address) munmap(address, bytes);
}

}  // namespace VirtualMemory

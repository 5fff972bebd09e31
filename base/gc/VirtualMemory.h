#pragma once
// Address-space reservation and 64 KiB-granular commit for the managed arena.
// Reserved ranges are inaccessible until committed; decommitted ranges give
// their physical pages back and become inaccessible again, keeping the address.

#include <cstddef>

namespace VirtualMemory {

// Inaccessible, unbacked address space; null when the range cannot be had.
void* Reserve(size_t bytes);

// Makes [address, address + bytes) readable and writable (zero-filled when fresh).
bool Commit(void* address, size_t bytes);

// Discards the contents and makes the range inaccessible; the range stays reserved.
void Decommit(void* address, size_t bytes);

// Gives the whole reservation back. Only for ranges returned by Reserve.
void Release(void* address, size_t bytes);

}  // namespace VirtualMemory

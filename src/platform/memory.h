// What the machine can still give the engine, whether a block of memory
// can be read, and a hint for large blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zol::platform {

// Available physical memory plus available virtual memory, in bytes,
// saturating at the largest value.
uint64_t availableMemory();

// Asks the system to back the untouched pages of a large block with large
// pages where it can (fewer page faults when the block is first written);
// a hint only: nothing happens where the system has no such pages.
void adviseLargePages(void* address, size_t size);

// True when every byte of [address, address + size) can be read.
bool isReadableMemory(const void* address, size_t size);

}  // namespace zol::platform

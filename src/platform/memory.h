// What the machine can still give the engine, and whether a block of memory
// can be read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zol::platform {

// Available physical memory plus available virtual memory, in bytes,
// saturating at the largest value.
uint64_t availableMemory();

// True when every byte of [address, address + size) can be read.
bool isReadableMemory(const void* address, size_t size);

}  // namespace zol::platform

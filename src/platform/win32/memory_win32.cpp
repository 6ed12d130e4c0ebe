// Available memory from the system memory status, and the readable-memory
// test from the protection of the pages (VirtualQuery).
#include <limits>

#include "platform/memory.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

namespace {

constexpr DWORD readableProtection = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                     PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool readableRegion(const MEMORY_BASIC_INFORMATION& region) {
    return region.State == MEM_COMMIT && (region.Protect & readableProtection) != 0 &&
           (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
}

}  // namespace

// Available physical memory plus what is left of this process's virtual
// address space (for a 32-bit process, the smaller figure in practice).
uint64_t availableMemory() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return 0;
    const uint64_t physical = status.ullAvailPhys;
    const uint64_t sum = physical + status.ullAvailVirtual;
    return sum < physical ? std::numeric_limits<uint64_t>::max() : sum;
}

bool isReadableMemory(const void* address, size_t size) {
    if (size == 0) return address != nullptr;
    if (address == nullptr) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = start + size;
    if (end < start) return false;
    uintptr_t at = start;
    while (at < end) {
        MEMORY_BASIC_INFORMATION region;
        if (::VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) != sizeof region) return false;
        if (!readableRegion(region)) return false;
        const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (regionEnd <= at) return false;
        at = regionEnd;
    }
    return true;
}

// Large pages on Windows need a privilege and an allocation of their own:
// the hint is not taken.
void adviseLargePages(void*, size_t) {}

}  // namespace zol::platform

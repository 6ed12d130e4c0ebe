#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/memory.h"

namespace zol::platform {

namespace {

// Reads one "Name:  value kB" figure of /proc/meminfo, in bytes.
bool meminfoValue(const char* name, uint64_t& bytes) {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return false;
    char line[256];
    bool found = false;
    size_t nameLength = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kib = 0;
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':' &&
            std::sscanf(line + nameLength + 1, "%llu", &kib) == 1) {
            bytes = kib > std::numeric_limits<uint64_t>::max() / 1024 ? std::numeric_limits<uint64_t>::max() : kib * 1024;
            found = true;
            break;
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace

// Physical: what the kernel could hand out without swapping; virtual: the
// free swap space.
uint64_t availableMemory() {
    uint64_t physical = 0;
    uint64_t swap = 0;
    if (!meminfoValue("MemAvailable", physical)) {
        long pages = sysconf(_SC_AVPHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    }
    meminfoValue("SwapFree", swap);
    uint64_t sum = physical + swap;
    return sum < physical ? std::numeric_limits<uint64_t>::max() : sum;
}

bool isReadableMemory(const void* address, size_t size) {
    if (size == 0) return address != nullptr;
    if (address == nullptr) return false;
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    if (start + size < start) return false;
    // Copying through the kernel reports an unreadable page as EFAULT
    // instead of faulting this process.
    char scratch[4096];
    size_t done = 0;
    while (done < size) {
        size_t chunk = size - done < sizeof scratch ? size - done : sizeof scratch;
        struct iovec local = {scratch, chunk};
        struct iovec remote = {const_cast<char*>(static_cast<const char*>(address) + done), chunk};
        ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void adviseLargePages(void* address, size_t size) {
#ifdef MADV_HUGEPAGE
    // Only whole 2 MiB ranges inside the block can take a large page.
    constexpr uintptr_t large = uintptr_t{1} << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(address) + large - 1) & ~(large - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size) & ~(large - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)address;
    (void)size;
#endif
}

}  // namespace zol::platform

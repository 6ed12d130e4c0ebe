// The choice of the decoder's vector kernels (see jpeg_simd.h).
#include "codecs/jpeg/jpeg_simd.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zol::jpeg_simd {

namespace {

bool processorHas(Level level) {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    __builtin_cpu_init();
    switch (level) {
        case Level::scalar: return true;
        case Level::sse2: return __builtin_cpu_supports("sse2");
        case Level::avx2: return __builtin_cpu_supports("avx2");
    }
    // Reached only by a value outside the three enumerators, such as a cast integer.
    return false;
#else
    return level == Level::scalar;
#endif
}

// The highest level ZOL_SIMD allows.
Level allowedByEnvironment() {
    const char* value = std::getenv("ZOL_SIMD");
    // Unset or empty sets no cap, and neither does an unrecognised word, which falls through to
    // the last return.
    if (!value || !*value) return Level::avx2;
    if (std::strcmp(value, "none") == 0 || std::strcmp(value, "scalar") == 0) return Level::scalar;
    if (std::strcmp(value, "sse2") == 0) return Level::sse2;
    return Level::avx2;
}

// Steps down from avx2 to sse2 when the higher kernels are unavailable; null tells the caller to
// use its scalar code.
const Kernels* best(Level allowed) {
    if (allowed == Level::avx2) {
        if (const Kernels* k = kernelsFor(Level::avx2)) return k;
        allowed = Level::sse2;
    }
    if (allowed == Level::sse2) return kernelsFor(Level::sse2);
    return nullptr;
}

const Kernels* defaultKernels() {
    // Initialised once, on the first call, so later changes to ZOL_SIMD have no effect.
    static const Kernels* const chosen = best(allowedByEnvironment());
    return chosen;
}

// -1 while no level is forced, else the forced Level.
std::atomic<int> forced{-1};

}  // namespace

const Kernels* kernelsFor(Level level) {
    if (level == Level::scalar || !processorHas(level)) return nullptr;
    return level == Level::sse2 ? sse2Kernels() : avx2Kernels();
}

const Kernels* active() {
    const int f = forced.load(std::memory_order_relaxed);
    // A forced level bypasses ZOL_SIMD and does not step down: avx2 forced on a processor without
    // it gives null, not the sse2 kernels.
    if (f >= 0) return kernelsFor(static_cast<Level>(f));
    return defaultKernels();
}

void swapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels) {
    const Kernels* k = active();
    if (k && k->swap_red_blue) {
        k->swap_red_blue(in, out, pixels);
        return;
    }
    for (size_t i = 0; i < pixels; ++i, in += 3, out += 3) {
        // Saved before out[0] is written, so this loop also works in place: 1, 2, 3 becomes 3, 2,
        // 1.
        const uint8_t first = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = first;
    }
}

// Relaxed order suffices because the number is the only thing handed between threads.
void forceLevel(Level level) { forced.store(static_cast<int>(level), std::memory_order_relaxed); }

void resetLevel() { forced.store(-1, std::memory_order_relaxed); }

}  // namespace zol::jpeg_simd

#include "codecs/raw/openmp_single_thread.h"

// The OpenMP runtime comes in with LibRaw, not with this code (which is not
// built with OpenMP): weak references resolve to it when it is loaded and
// stay null otherwise. They are an ELF feature: a Windows DLL's runtime is
// the DLL's own, out of reach by name, and libraw.dll is never unloaded
// (libraw_functions_loaded.cpp), so its threads keep their code and there
// is nothing to do.
#if defined(__ELF__) && defined(__GNUC__)
#define ZOL_OPENMP_WEAK 1
#else
#define ZOL_OPENMP_WEAK 0
#endif
#if ZOL_OPENMP_WEAK
extern "C" {
__attribute__((weak)) int omp_get_max_threads(void);
__attribute__((weak)) void omp_set_num_threads(int count);
}
#endif

namespace zol {

namespace {

// The calling thread's limit for its next parallel region; 0 without a runtime.
int threadLimit() {
#if ZOL_OPENMP_WEAK
    if (omp_get_max_threads && omp_set_num_threads) return omp_get_max_threads();
#endif
    return 0;
}

void setThreadLimit(int count) {
#if ZOL_OPENMP_WEAK
    if (omp_set_num_threads) omp_set_num_threads(count);
#else
    (void)count;
#endif
}

}  // namespace

OpenMpSingleThread::OpenMpSingleThread() : saved_(threadLimit()) {
    if (saved_ > 0) setThreadLimit(1);
}

OpenMpSingleThread::~OpenMpSingleThread() {
    if (saved_ > 0) setThreadLimit(saved_);
}

}  // namespace zol

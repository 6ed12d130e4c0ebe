#include "codecs/raw/openmp_single_thread.h"

// The OpenMP runtime comes in with LibRaw, not with this code (which is not
// built with OpenMP): weak references resolve to it when it is loaded and
// stay null otherwise.
#if defined(__GNUC__)
extern "C" {
__attribute__((weak)) int omp_get_max_threads(void);
__attribute__((weak)) void omp_set_num_threads(int count);
}
#endif

namespace zol {

namespace {

// The calling thread's limit for its next parallel region; 0 without a runtime.
int threadLimit() {
#if defined(__GNUC__)
    if (omp_get_max_threads && omp_set_num_threads) return omp_get_max_threads();
#endif
    return 0;
}

void setThreadLimit(int count) {
#if defined(__GNUC__)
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

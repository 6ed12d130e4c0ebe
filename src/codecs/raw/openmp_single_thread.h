// Keeps LibRaw's parallel loops on the calling thread.
#pragma once

namespace zol {

// LibRaw is built with OpenMP. Left alone, its first parallel loop starts a
// pool of worker threads that outlive the decode; when a host unloads the
// engine, the OpenMP runtime can go with it while those threads still spin
// in it. For the life of this object the calling thread runs its parallel
// regions alone, so no pool is started (and the decode behaves as the
// single-threaded dcraw does); the thread's previous setting is restored
// afterwards. Without an OpenMP runtime in the process it does nothing, and
// on Windows, where libraw.dll's runtime is its own and stays loaded with
// it, it has nothing to do.
class OpenMpSingleThread {
public:
    OpenMpSingleThread();
    ~OpenMpSingleThread();
    OpenMpSingleThread(const OpenMpSingleThread&) = delete;
    OpenMpSingleThread& operator=(const OpenMpSingleThread&) = delete;

private:
    int saved_ = 0;
};

}  // namespace zol

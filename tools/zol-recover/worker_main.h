// The worker side of a batch with -j: zol-recover started again by itself
// with a hidden option, running one engine and recovering the files it is
// sent one by one (see worker_messages.h; the streams: worker_link.h).
#ifndef ZOL_HOST_WORKER_MAIN_H
#define ZOL_HOST_WORKER_MAIN_H

namespace zol::host {

// The hidden first argument that makes zol-recover a worker.
inline constexpr const char *kWorkerFlag = "--batch-worker";

// Runs until the tool closes the input stream; the exit status of the
// process.
int run_worker();

}  // namespace zol::host

#endif

// The tool's side of a batch with -j: N worker processes, the files handed
// out to them one at a time (see name_routing.h for who gets which), their
// outcomes passed on as they come.
#ifndef ZOL_HOST_WORKER_POOL_H
#define ZOL_HOST_WORKER_POOL_H

#include <cstddef>
#include <string>
#include <vector>

#include "batch_output.h"
#include "batch_progress.h"
#include "interrupt.h"
#include "worker_messages.h"

namespace zol::host {

struct PoolSettings {
    std::string executable;  // this program, started again as each worker
    std::size_t workers = 1;
    WorkerSettings worker;   // all but staging_dir, which each worker gets its own
};

// Recovers inputs and hands each outcome to output in input order. Ctrl-C
// (seen through interrupt, or by a worker) is passed on to every worker
// (WorkerProcess::interrupt); no new file starts, and run returns true once
// every worker has stopped. A worker that dies fails its file with a text telling how, and
// another one takes its place.
bool run_worker_pool(const PoolSettings &settings, const std::vector<std::string> &inputs,
                     const InterruptGuard &interrupt, BatchOutput &output, BatchProgress &progress);

}  // namespace zol::host

#endif

// WorkerWaiter on Windows: the mailbox of the workers' pipe readers (see
// pipe_reader.h). The console's control handler runs on a thread of its
// own and cannot wake the wait, so the wait wakes a few times a second to
// let the pool look at its interrupt.
#include "pipe_reader.h"
#include "worker_native.h"
#include "worker_process.h"

namespace zol::host {

struct WorkerWaiter::Native {};

WorkerWaiter::WorkerWaiter() : native_(std::make_unique<Native>()) {}

WorkerWaiter::~WorkerWaiter() = default;

std::vector<std::size_t> WorkerWaiter::wait(const std::vector<WorkerProcess *> &workers) {
    std::vector<PipeReader *> readers;
    readers.reserve(workers.size());
    for (WorkerProcess *worker : workers) readers.push_back(worker ? worker->native().from_worker.get() : nullptr);
    return wait_for_readers(readers, std::chrono::milliseconds(100));
}

}  // namespace zol::host

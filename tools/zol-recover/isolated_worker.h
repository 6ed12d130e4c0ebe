// The worker process of a run without -j: the tool recovers most files
// with its own engine, and hands those that may reach the camera RAW
// decoder (see camera_raw_route.h) to one worker, so that a crash there
// fails only that file.
#ifndef ZOL_HOST_ISOLATED_WORKER_H
#define ZOL_HOST_ISOLATED_WORKER_H

#include <cstddef>
#include <memory>
#include <string>

#include "engine_session.h"
#include "file_outcome.h"
#include "interrupt.h"
#include "staging_dir.h"
#include "wire_format.h"
#include "worker_messages.h"
#include "worker_process.h"

namespace zol::host {

class IsolatedWorker {
public:
    // The worker starts with the first file and is kept for the next ones.
    // staging, when the worker writes into it, is cleared after a worker
    // died in the middle of a file.
    IsolatedWorker(std::string executable, WorkerSettings settings, const StagingDir *staging);
    // Lets an idle worker end on its own.
    ~IsolatedWorker();
    IsolatedWorker(const IsolatedWorker &) = delete;
    IsolatedWorker &operator=(const IsolatedWorker &) = delete;

    // Recovers input in the worker, its status and progress going to sink;
    // Ctrl-C seen through interrupt is passed on and the worker stops the
    // file. A worker that dies fails the file (worker_death_text), and the
    // next file gets a new one.
    FileOutcome recover(std::size_t index, const std::string &input, StatusSink &sink,
                        const InterruptGuard &interrupt);

private:
    FileOutcome died(const std::string &input);

    std::string executable_;
    WorkerSettings settings_;
    const StagingDir *staging_;
    std::unique_ptr<WorkerProcess> process_;
    FrameReader reader_;
};

}  // namespace zol::host

#endif

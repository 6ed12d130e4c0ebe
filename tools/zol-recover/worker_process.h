// One worker process of a batch: spawned from this program's own
// executable, with a pipe each way.
#ifndef ZOL_HOST_WORKER_PROCESS_H
#define ZOL_HOST_WORKER_PROCESS_H

#include <sys/types.h>

#include <string>

#include "unique_fd.h"
#include "wire_format.h"

namespace zol::host {

class WorkerProcess {
public:
    // Starts "<executable> --batch-worker" with its frame pipes on fds 3
    // and 4, stdout on /dev/null and stderr shared. Throws
    // std::system_error when it cannot.
    explicit WorkerProcess(const std::string &executable);
    // A worker still running is killed; either way it is reaped.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    // False when the worker is no longer reading.
    bool send(const Frame &frame);

    // The descriptor to poll for frames from the worker.
    int output_fd() const { return from_worker_.get(); }

    // Reads what is there into the reader; false at end of stream.
    bool read_into(FrameReader &reader);

    void interrupt() const;

    // Kills the worker at once (SIGKILL), for one that broke the protocol.
    void kill() const;

    // No more tasks: closes the worker's input so it ends.
    void close_input() { to_worker_.reset(); }

    // Waits for the worker to end; how it ended, as "exited with status 3"
    // or "killed by signal 11 (Segmentation fault)", empty for status 0.
    std::string wait();

private:
    pid_t pid_ = -1;
    UniqueFd to_worker_;
    UniqueFd from_worker_;
};

}  // namespace zol::host

#endif

// One worker process of a batch, started from this program's own
// executable with a pipe each way, and the wait for the next worker that
// has something to say.
#ifndef ZOL_HOST_WORKER_PROCESS_H
#define ZOL_HOST_WORKER_PROCESS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "wire_format.h"

namespace zol::host {

class WorkerProcess {
public:
    // Starts "<executable> --batch-worker" with its frame pipes (fds 3 and
    // 4 on POSIX, standard input and output on Windows) and stderr shared.
    // Throws a std::runtime_error when it cannot.
    explicit WorkerProcess(const std::string &executable);
    // A worker still running is killed; either way it is waited for.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    // False when the worker is no longer reading.
    bool send(const Frame &frame);

    // Hands what the worker has written into the reader, without blocking
    // once WorkerWaiter named this worker; false at the end of its output.
    bool read_into(FrameReader &reader);

    // Passes Ctrl-C on: the worker's engine stops its file.
    void interrupt() const;

    // Ends the worker at once, for one that broke the protocol.
    void kill() const;

    // No more tasks: closes the worker's input so it ends.
    void close_input();

    // Waits for the worker to end; how it ended, as "exited with status 3"
    // or "killed by signal 11 (Segmentation fault)", empty when it ended
    // well.
    std::string wait();

    // After wait: the worker ended by a fault of its own (a signal such as
    // SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT on POSIX, an exception
    // status on Windows), not by being killed or by exiting.
    bool crashed() const { return crashed_; }

    struct Native;  // the system's handles, see posix/ and win32/
    Native &native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
    bool crashed_ = false;
};

// The tool's wait for its workers, set up for as long as a pool runs.
class WorkerWaiter {
public:
    WorkerWaiter();
    ~WorkerWaiter();
    WorkerWaiter(const WorkerWaiter &) = delete;
    WorkerWaiter &operator=(const WorkerWaiter &) = delete;

    // Blocks until some of workers (null entries are skipped) have output
    // or have ended, and returns their places in workers. Empty when the
    // wait was cut short (by Ctrl-C, at once on POSIX; on Windows it also
    // wakes a few times a second): the caller looks at its interrupt and
    // waits again.
    std::vector<std::size_t> wait(const std::vector<WorkerProcess *> &workers);

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace zol::host

#endif

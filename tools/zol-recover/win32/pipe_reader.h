// Windows has no poll for anonymous pipes, so each worker's output pipe
// gets a thread that reads it to its end into a mailbox, and the tool
// waits on the mailbox, which all readers share.
#ifndef ZOL_HOST_WIN32_PIPE_READER_H
#define ZOL_HOST_WIN32_PIPE_READER_H

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "unique_handle.h"

namespace zol::host {

class PipeReader {
public:
    // Takes the read end of a pipe and starts reading it.
    explicit PipeReader(UniqueHandle pipe);
    // Waits for the thread: the pipe must be ending (its writer gone or
    // going), as the owner makes sure.
    ~PipeReader();
    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;

    // Appends what has come in to out; false once nothing is left and the
    // pipe has ended.
    bool take(std::string &out);

private:
    friend std::vector<std::size_t> wait_for_readers(const std::vector<PipeReader *> &,
                                                     std::chrono::milliseconds);
    void read_all();

    UniqueHandle pipe_;
    std::string pending_;  // under the mailbox's lock, as is ended_
    bool ended_ = false;
    std::thread thread_;
};

// The places in readers (null entries skipped) of those with something to
// take or at their end, waiting up to timeout for one; empty when none came.
std::vector<std::size_t> wait_for_readers(const std::vector<PipeReader *> &readers,
                                          std::chrono::milliseconds timeout);

}  // namespace zol::host

#endif

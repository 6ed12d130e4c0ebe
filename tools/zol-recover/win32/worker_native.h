// What a WorkerProcess is on Windows: the process, the tool's end of the
// worker's input pipe, the reader of its output pipe and its break event.
#ifndef ZOL_HOST_WIN32_WORKER_NATIVE_H
#define ZOL_HOST_WIN32_WORKER_NATIVE_H

#include <memory>

#include "pipe_reader.h"
#include "unique_handle.h"
#include "worker_process.h"

namespace zol::host {

struct WorkerProcess::Native {
    UniqueHandle process;
    UniqueHandle to_worker;
    std::unique_ptr<PipeReader> from_worker;
    UniqueHandle break_event;
    bool killed = false;
    bool ended = false;  // waited for
};

}  // namespace zol::host

#endif

// What a WorkerProcess is on POSIX: the child's pid and the tool's ends
// of its two pipes.
#ifndef ZOL_HOST_POSIX_WORKER_NATIVE_H
#define ZOL_HOST_POSIX_WORKER_NATIVE_H

#include <sys/types.h>

#include "unique_fd.h"
#include "worker_process.h"

namespace zol::host {

struct WorkerProcess::Native {
    pid_t pid = -1;
    UniqueFd to_worker;
    UniqueFd from_worker;
};

}  // namespace zol::host

#endif

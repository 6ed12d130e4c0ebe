#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "fd_io.h"
#include "worker_link.h"
#include "worker_link_fds.h"

namespace zol::host {

void attach_to_tool() {
    // Whatever ends the tool ends its workers too, even mid-file.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

std::size_t read_from_tool(char *buffer, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(kWorkerInputFd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

bool write_to_tool(std::string_view bytes) { return write_all(kWorkerOutputFd, bytes); }

}  // namespace zol::host

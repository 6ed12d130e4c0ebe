#include "unique_fd.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace zol::host {

Pipe Pipe::make() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace zol::host

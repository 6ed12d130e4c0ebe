#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal.h"

namespace zol::host {

bool is_terminal(std::FILE *out) { return ::isatty(::fileno(out)) != 0; }

int terminal_columns(std::FILE *out) {
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace zol::host

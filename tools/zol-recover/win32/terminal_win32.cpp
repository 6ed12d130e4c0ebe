#include <io.h>
#include <windows.h>

#include "terminal.h"

namespace zol::host {
namespace {

HANDLE console_of(std::FILE *out) {
    const int fd = ::_fileno(out);
    if (fd < 0 || !::_isatty(fd)) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

}  // namespace

bool is_terminal(std::FILE *out) {
    const HANDLE console = console_of(out);
    if (!console) return false;
    // The bar erases with an escape sequence, which an older console would
    // print as it is; such a console gets plain lines.
    DWORD mode = 0;
    ::GetConsoleMode(console, &mode);
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminal_columns(std::FILE *out) {
    const HANDLE console = console_of(out);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console && ::GetConsoleScreenBufferInfo(console, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

}  // namespace zol::host

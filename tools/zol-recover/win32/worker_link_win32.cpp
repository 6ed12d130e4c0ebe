#include <windows.h>

#include <cstdio>

#include "worker_link.h"

namespace zol::host {
namespace {

HANDLE g_from_tool = nullptr;
HANDLE g_to_tool = nullptr;

}  // namespace

void attach_to_tool() {
    g_from_tool = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // A copy of its own, since pointing the C runtime's stdout elsewhere
    // closes the handle it had.
    if (!::DuplicateHandle(::GetCurrentProcess(), out, ::GetCurrentProcess(), &g_to_tool, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        g_to_tool = out;
        return;
    }
    std::fflush(stdout);
    (void)std::freopen("NUL", "w", stdout);
}

std::size_t read_from_tool(char *buffer, std::size_t size) {
    DWORD n = 0;
    // At the end of the stream ReadFile fails with ERROR_BROKEN_PIPE.
    if (!::ReadFile(g_from_tool, buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
    return n;
}

bool write_to_tool(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(g_to_tool, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace zol::host

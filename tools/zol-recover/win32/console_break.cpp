#include "console_break.h"

#include <windows.h>

#include <atomic>

namespace zol::host {
namespace {

unsigned char g_break_byte = 0;
std::atomic<int> g_breaks{0};

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The handler runs on a thread of its own; the engine polls the byte.
    if (g_breaks.fetch_add(1) == 0) {
        g_break_byte = 1;
        return TRUE;
    }
    return FALSE;  // the second one: the default handler ends the process
}

}  // namespace

ConsoleBreak::ConsoleBreak() { ::SetConsoleCtrlHandler(on_control, TRUE); }
ConsoleBreak::~ConsoleBreak() { ::SetConsoleCtrlHandler(on_control, FALSE); }
unsigned char *ConsoleBreak::byte() { return &g_break_byte; }
bool ConsoleBreak::requested() const { return g_breaks.load() != 0; }

}  // namespace zol::host

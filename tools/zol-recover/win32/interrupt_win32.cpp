// InterruptGuard on Windows: a console control handler for Ctrl+C and
// Ctrl+Break (it runs on a thread of its own; the engine polls the byte).
// A worker also waits for the event by which the tool passes a break on
// (see worker_break_event.h).
#include <windows.h>

#include <atomic>

#include "interrupt.h"
#include "worker_break_event.h"

namespace zol::host {
namespace {

volatile unsigned char g_break_byte = 0;
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_second_kills{true};
HANDLE g_forwarded = nullptr;  // a worker's break event
HANDLE g_forwarded_wait = nullptr;

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    const bool again = g_interrupted.exchange(true);
    g_break_byte = 1;
    // FALSE hands the event on, in the end to the system's handler, which
    // ends the process.
    return again && g_second_kills.load() ? FALSE : TRUE;
}

VOID CALLBACK on_forwarded(PVOID, BOOLEAN) {
    g_interrupted = true;
    g_break_byte = 1;
}

}  // namespace

InterruptGuard::InterruptGuard(Second second) {
    g_break_byte = 0;
    g_interrupted = false;
    g_second_kills = second == Second::Kills;
    ::SetConsoleCtrlHandler(on_control, TRUE);
    if (second == Second::Ignored) {
        g_forwarded = ::OpenEventW(SYNCHRONIZE, FALSE, worker_break_event_name(::GetCurrentProcessId()).c_str());
        if (g_forwarded && !::RegisterWaitForSingleObject(&g_forwarded_wait, g_forwarded, on_forwarded, nullptr,
                                                          INFINITE, WT_EXECUTEONLYONCE)) {
            g_forwarded_wait = nullptr;
        }
    }
}

InterruptGuard::~InterruptGuard() {
    if (g_forwarded_wait) ::UnregisterWaitEx(g_forwarded_wait, INVALID_HANDLE_VALUE);
    if (g_forwarded) ::CloseHandle(g_forwarded);
    g_forwarded_wait = nullptr;
    g_forwarded = nullptr;
    ::SetConsoleCtrlHandler(on_control, FALSE);
}

unsigned char *InterruptGuard::break_byte() const { return const_cast<unsigned char *>(&g_break_byte); }

bool InterruptGuard::interrupted() const { return g_interrupted.load(); }

void InterruptGuard::reassert() {
    if (g_interrupted.load()) g_break_byte = 1;
}

}  // namespace zol::host

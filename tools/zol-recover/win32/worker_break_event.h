// How the tool passes Ctrl-C on to a worker on Windows (the console gives
// its Ctrl-C to every process on it, but a break the tool takes from a
// worker's outcome reaches no other worker that way): an event named
// after the worker's process id, created by the tool before the worker
// runs, opened and waited for by the worker's InterruptGuard.
#ifndef ZOL_HOST_WIN32_WORKER_BREAK_EVENT_H
#define ZOL_HOST_WIN32_WORKER_BREAK_EVENT_H

#include <windows.h>

#include <string>

namespace zol::host {

inline std::wstring worker_break_event_name(DWORD worker_pid) {
    return L"zol-recover-worker-break-" + std::to_wstring(worker_pid);
}

}  // namespace zol::host

#endif

// WorkerProcess on Windows: CreateProcessW of this program with its
// standard input and output as the frame pipes and its standard error
// shared with the tool. The pipes are made uninheritable and only the
// worker's own ends get inheritable copies, for the moment of its start:
// no worker holds another's pipe, so a worker that ends is seen at once as
// the end of its output. Every worker runs in one job object that kills
// its processes when the tool's handle to it closes, which is when the
// tool ends, however it ends.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "native_text.h"
#include "worker_break_event.h"
#include "worker_main.h"
#include "worker_native.h"

namespace zol::host {
namespace {

constexpr DWORD kPipeBuffer = 65536;
constexpr UINT kKilledExitCode = 0xDEAD;

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + system_message(::GetLastError()));
}

// The tool's one job for its workers; nothing when the system refuses one
// (the workers then still end once their input closes).
HANDLE worker_job() {
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (!made) return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    return job;
}

UniqueHandle inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || handle == INVALID_HANDLE_VALUE) return {};
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    return UniqueHandle(copy);
}

struct Pipe {
    UniqueHandle read;
    UniqueHandle write;
};

Pipe make_pipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, kPipeBuffer)) fail("cannot make a pipe for a worker");
    return {UniqueHandle(read), UniqueHandle(write)};
}

std::string describe(DWORD code, bool killed) {
    if (killed) return "killed";
    if (code == 0) return "";
    char text[64];
    // NTSTATUS error codes: an access violation, a stack overflow, ...
    if (code >= 0xC0000000u) {
        std::snprintf(text, sizeof text, "ended with exception 0x%08lX", static_cast<unsigned long>(code));
    } else {
        std::snprintf(text, sizeof text, "exited with status %lu", static_cast<unsigned long>(code));
    }
    return text;
}

bool write_all(HANDLE pipe, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!::WriteFile(pipe, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

WorkerProcess::WorkerProcess(const std::string &executable) : native_(std::make_unique<Native>()) {
    Pipe to = make_pipe();
    Pipe from = make_pipe();
    const UniqueHandle child_in = inheritable_copy(to.read.get());
    const UniqueHandle child_out = inheritable_copy(from.write.get());
    const UniqueHandle child_err = inheritable_copy(::GetStdHandle(STD_ERROR_HANDLE));
    if (!child_in || !child_out) fail("cannot hand a worker its pipes");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = child_err.get();

    const std::wstring program = wide(executable);
    std::wstring command = L"\"" + program + L"\" " + wide(kWorkerFlag);
    // Suspended until it is in the job and its break event exists. The
    // workers share the tool's console, so Ctrl-C reaches them too; a tool
    // without one starts them detached as well, or each would open a
    // console window of its own.
    const DWORD flags = CREATE_SUSPENDED | (::GetConsoleCP() != 0 ? 0 : DETACHED_PROCESS);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                          &info)) {
        fail("cannot start a worker process");
    }
    native_->process.reset(info.hProcess);
    const UniqueHandle thread(info.hThread);
    try {
        if (const HANDLE job = worker_job()) ::AssignProcessToJobObject(job, info.hProcess);
        ::SetLastError(ERROR_SUCCESS);
        native_->break_event.reset(
            ::CreateEventW(nullptr, TRUE, FALSE, worker_break_event_name(info.dwProcessId).c_str()));
        // A name left over from an earlier process with the same id: start clear.
        if (native_->break_event && ::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::ResetEvent(native_->break_event.get());
        }
        native_->to_worker = std::move(to.write);
        native_->from_worker = std::make_unique<PipeReader>(std::move(from.read));
    } catch (...) {
        ::TerminateProcess(info.hProcess, kKilledExitCode);
        throw;
    }
    ::ResumeThread(thread.get());
}

WorkerProcess::~WorkerProcess() {
    if (!native_->ended) {
        native_->to_worker.reset();
        ::TerminateProcess(native_->process.get(), kKilledExitCode);
        ::WaitForSingleObject(native_->process.get(), INFINITE);
    }
    // The worker is gone, so its output pipe has ended and the reader stops.
    native_->from_worker.reset();
}

bool WorkerProcess::send(const Frame &frame) {
    return native_->to_worker && write_all(native_->to_worker.get(), encode_frame(frame));
}

bool WorkerProcess::read_into(FrameReader &reader) {
    std::string bytes;
    if (!native_->from_worker->take(bytes)) return false;
    reader.feed(bytes);
    return true;
}

void WorkerProcess::interrupt() const {
    if (native_->break_event) ::SetEvent(native_->break_event.get());
}

void WorkerProcess::kill() const {
    if (native_->ended) return;
    native_->killed = true;
    ::TerminateProcess(native_->process.get(), kKilledExitCode);
}

void WorkerProcess::close_input() { native_->to_worker.reset(); }

std::string WorkerProcess::wait() {
    native_->to_worker.reset();
    ::WaitForSingleObject(native_->process.get(), INFINITE);
    DWORD code = 0;
    const bool known = ::GetExitCodeProcess(native_->process.get(), &code) != 0;
    native_->ended = true;
    native_->from_worker.reset();
    // NTSTATUS error codes (an access violation, a stack overflow, ...).
    crashed_ = known && !native_->killed && code >= 0xC0000000u;
    return known ? describe(code, native_->killed) : "lost";
}

}  // namespace zol::host

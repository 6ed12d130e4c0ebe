// WorkerProcess on POSIX: posix_spawn of this program with the frame
// pipes on fds 3 and 4, SIGINT and SIGKILL, waitpid.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "fd_io.h"
#include "worker_link_fds.h"
#include "worker_main.h"
#include "worker_native.h"

extern char **environ;

namespace zol::host {
namespace {

[[noreturn]] void fail(int error, const char *what) { throw std::system_error(error, std::generic_category(), what); }

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
};

std::string describe(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status) == 0 ? "" : "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char *name = ::strsignal(sig);
        return "killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    return "ended with status " + std::to_string(status);
}

bool crash_signal(int status) {
    if (!WIFSIGNALED(status)) return false;
    switch (WTERMSIG(status)) {
        case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGSYS: case SIGTRAP: return true;
        default: return false;
    }
}

}  // namespace

WorkerProcess::WorkerProcess(const std::string &executable) : native_(std::make_unique<Native>()) {
    Pipe to = Pipe::make();
    Pipe from = Pipe::make();

    SpawnActions files;
    // dup2 clears close-on-exec on the copies; the originals close on exec.
    posix_spawn_file_actions_adddup2(&files.actions, to.read.get(), kWorkerInputFd);
    posix_spawn_file_actions_adddup2(&files.actions, from.write.get(), kWorkerOutputFd);
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    // The tool blocks SIGINT and ignores SIGPIPE while it runs a batch; the
    // worker starts with both at their defaults, but with SIGINT still
    // blocked: a Ctrl-C passed on before the worker's handler is in place
    // waits for it (the handler unblocks SIGINT) instead of killing it.
    SpawnAttributes attributes;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes.attributes, &blocked);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = executable;
    std::string flag = kWorkerFlag;
    char *argv[] = {program.data(), flag.data(), nullptr};
    const int error =
        ::posix_spawn(&native_->pid, program.c_str(), &files.actions, &attributes.attributes, argv, environ);
    if (error != 0) {
        native_->pid = -1;
        fail(error, "cannot start a worker process");
    }

    native_->to_worker = std::move(to.write);
    native_->from_worker = std::move(from.read);
}

WorkerProcess::~WorkerProcess() {
    if (native_->pid < 0) return;
    native_->to_worker.reset();
    native_->from_worker.reset();
    ::kill(native_->pid, SIGKILL);
    while (::waitpid(native_->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool WorkerProcess::send(const Frame &frame) {
    return native_->to_worker && write_all(native_->to_worker.get(), encode_frame(frame));
}

bool WorkerProcess::read_into(FrameReader &reader) {
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(native_->from_worker.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        reader.feed({buffer, static_cast<std::size_t>(n)});
        return true;
    }
}

void WorkerProcess::interrupt() const {
    if (native_->pid > 0) ::kill(native_->pid, SIGINT);
}

void WorkerProcess::kill() const {
    if (native_->pid > 0) ::kill(native_->pid, SIGKILL);
}

void WorkerProcess::close_input() { native_->to_worker.reset(); }

std::string WorkerProcess::wait() {
    native_->to_worker.reset();
    native_->from_worker.reset();
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(native_->pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    native_->pid = -1;
    crashed_ = done >= 0 && crash_signal(status);
    return done < 0 ? "lost" : describe(status);
}

}  // namespace zol::host

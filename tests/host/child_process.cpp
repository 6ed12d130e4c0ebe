#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace zol::host::test {
namespace {

// Far longer than any run of the tool takes; only stops a hung child from
// hanging the tests.
constexpr auto kSafetyLimit = std::chrono::seconds(60);

std::runtime_error system_error(const std::string &what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw system_error("pipe");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Master and slave of a new pseudo-terminal.
Pipe make_terminal() {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        throw system_error("posix_openpt");
    }
    UniqueFd slave(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) throw system_error("open pty slave");
    return {std::move(master), std::move(slave)};
}

std::vector<std::string> environment_with(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view item(*entry);
        const auto name = item.substr(0, item.find('=') + 1);
        bool overridden = false;
        for (const auto &e : extra) overridden = overridden || e.starts_with(name);
        if (!overridden) env.emplace_back(item);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const SpawnOptions &options) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment_with(options.extra_env);
    std::vector<char *> c_args = c_strings(args);
    std::vector<char *> c_env = c_strings(env);
    const std::string cwd = options.cwd.string();

    Pipe out = make_pipe();
    Pipe err = options.stderr_is_terminal ? make_terminal() : make_pipe();

    pid_ = ::fork();
    if (pid_ < 0) throw system_error("fork");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        if (::dup2(out.write.get(), STDOUT_FILENO) < 0 || ::dup2(err.write.get(), STDERR_FILENO) < 0) _exit(126);
        const int null_in = ::open("/dev/null", O_RDONLY);
        if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
        ::execve(c_args[0], c_args.data(), c_env.data());
        _exit(127);
    }
    out_ = std::move(out.read);
    err_ = std::move(err.read);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::pump(int timeout_ms) {
    pollfd fds[2] = {{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}};
    if (!out_ && !err_) return false;
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) throw system_error("poll");
    UniqueFd *streams[2] = {&out_, &err_};
    std::string *texts[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; ++i) {
        if (!*streams[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = ::read(streams[i]->get(), buffer, sizeof buffer);
        if (n > 0) {
            texts[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // EOF, or EIO from a terminal whose other side is gone.
            streams[i]->reset();
        }
    }
    return out_ || err_;
}

bool ChildProcess::wait_for_stderr(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
    while (result_.err.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !pump(100)) {
            return result_.err.find(text) != std::string::npos;
        }
    }
    return true;
}

void ChildProcess::send_signal(int signal) { ::kill(pid_, signal); }

ProcessResult ChildProcess::finish() {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
    while (pump(100)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            result_.err += "\n[killed: the child did not finish]\n";
            break;
        }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.term_signal = WTERMSIG(status);
    return result_;
}

}  // namespace zol::host::test

// Runs a program as a child process and captures what it prints.
#ifndef ZOL_HOST_TESTS_CHILD_PROCESS_H
#define ZOL_HOST_TESTS_CHILD_PROCESS_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zol::host::test {

// A file descriptor closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

struct SpawnOptions {
    std::filesystem::path cwd;           // empty: the test's own
    std::vector<std::string> extra_env;  // "NAME=value", added to the test's environment
    bool stderr_is_terminal = false;     // stderr on a pseudo-terminal instead of a pipe
};

struct ProcessResult {
    int exit_code = -1;    // -1 when killed by a signal
    int term_signal = 0;   // the signal that killed it, else 0
    std::string out;
    std::string err;
};

// The child is killed and reaped if it is still running when this goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string> &argv, const SpawnOptions &options);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Collects output until stderr contains text; false if the child closed
    // its output first or a generous safety limit passed.
    bool wait_for_stderr(std::string_view text);

    void send_signal(int signal);

    // Collects the rest of the output and waits for the child to end.
    ProcessResult finish();

private:
    // One round of reading; false once both streams are closed.
    bool pump(int timeout_ms);

    pid_t pid_ = -1;
    UniqueFd out_;
    UniqueFd err_;
    ProcessResult result_;
};

}  // namespace zol::host::test

#endif

// A file descriptor that closes itself.
#ifndef ZOL_HOST_UNIQUE_FD_H
#define ZOL_HOST_UNIQUE_FD_H

#include <unistd.h>

#include <utility>

namespace zol::host {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Both ends of a pipe; created close-on-exec.
struct Pipe {
    UniqueFd read;
    UniqueFd write;

    // Throws std::system_error when no pipe can be made.
    static Pipe make();
};

}  // namespace zol::host

#endif

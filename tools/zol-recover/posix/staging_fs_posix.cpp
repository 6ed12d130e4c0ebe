// mkdtemp for the directory, held by an exclusive flock on the directory
// itself; the move claims its name with an exclusive create, then renames
// over the placeholder (rename alone would replace a file another process
// just put there).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "staging_fs.h"
#include "unique_fd.h"

namespace zol::host {

void DirectoryClaim::release() {
    if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

namespace {

// The directory opened and locked without waiting; -1 when it cannot be.
int lock_directory(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ClaimedDirectory create_unique_directory(const std::filesystem::path &parent, std::string_view prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot create a work directory in " + parent.string());
        }
        // Another run clearing abandoned directories may take the new one
        // before it is locked: then it is gone or no longer this inode, and
        // a fresh name is tried.
        DirectoryClaim claim(lock_directory(pattern.c_str()));
        struct stat named {}, held {};
        if (claim.held() && ::stat(pattern.c_str(), &named) == 0 &&
            ::fstat(static_cast<int>(claim.handle()), &held) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev) {
            return {pattern, std::move(claim)};
        }
    }
    throw std::runtime_error("cannot create a work directory in " + parent.string() + ": it keeps being removed");
}

DirectoryClaim claim_if_abandoned(const std::filesystem::path &dir) { return DirectoryClaim(lock_directory(dir.c_str())); }

MoveResult move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    {
        const UniqueFd placeholder(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!placeholder) {
            if (errno == EEXIST) return {MoveResult::NameTaken, {}};
            return {MoveResult::Failed, std::strerror(errno)};
        }
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return {MoveResult::Failed, std::strerror(error)};
    }
    return {MoveResult::Moved, {}};
}

}  // namespace zol::host

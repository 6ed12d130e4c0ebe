// The parts of the test helpers that depend on the system: scratch
// directories, paths as engine text and a directory that refuses new files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace zol::test {

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "zol-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& entry : fs::recursive_directory_iterator(path_, ec)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

WString wide(const fs::path& path) { return wide(path.string()); }

fs::path accessDeniedDirectory(const ScratchDir& scratch) {
    if (geteuid() != 0) {
        fs::path dir = scratch / "read-only";
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        return dir;
    }
    // Root may write anywhere permissions guard; sysfs still refuses new files.
    int fd = ::open("/sys/zol-probe", O_CREAT | O_EXCL | O_RDWR, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink("/sys/zol-probe");
        return {};
    }
    return errno == EACCES ? fs::path("/sys") : fs::path();
}

}  // namespace zol::test

#include <sys/stat.h>

#include "directory_identity.h"

namespace zol::host {

std::optional<DirectoryIdentity> directory_identity(const std::filesystem::path &dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
    return DirectoryIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace zol::host

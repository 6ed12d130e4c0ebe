// Where the running program's own executable is.
#ifndef ZOL_HOST_SELF_PATH_H
#define ZOL_HOST_SELF_PATH_H

#include <filesystem>

namespace zol::host {

// The full path of this program's executable, links resolved on POSIX;
// empty when the system cannot tell.
std::filesystem::path executable_path();

}  // namespace zol::host

#endif

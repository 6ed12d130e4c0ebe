// Writing a whole buffer to a descriptor.
#ifndef ZOL_HOST_POSIX_FD_IO_H
#define ZOL_HOST_POSIX_FD_IO_H

#include <string_view>

namespace zol::host {

// Writes all of bytes to fd, retrying short writes; false when the reader
// is gone or another error stops it.
bool write_all(int fd, std::string_view bytes);

}  // namespace zol::host

#endif

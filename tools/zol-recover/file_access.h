// Whether the tool may write where it is asked to, checked before any
// recovery starts.
#ifndef ZOL_HOST_FILE_ACCESS_H
#define ZOL_HOST_FILE_ACCESS_H

#include <filesystem>

namespace zol::host {

// A new file could be created in dir.
bool writable_directory(const std::filesystem::path &dir);

// The existing file could be opened for writing.
bool writable_file(const std::filesystem::path &file);

}  // namespace zol::host

#endif

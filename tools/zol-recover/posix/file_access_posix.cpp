#include <unistd.h>

#include "file_access.h"

namespace zol::host {

bool writable_directory(const std::filesystem::path &dir) { return ::access(dir.c_str(), W_OK) == 0; }

bool writable_file(const std::filesystem::path &file) { return ::access(file.c_str(), W_OK) == 0; }

}  // namespace zol::host

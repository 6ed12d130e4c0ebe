// On POSIX a path is its bytes: names that are not valid UTF-8 pass
// through unchanged.
#include "native_path.h"

namespace zol::host {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string utf8_of(const std::filesystem::path &path) { return path.string(); }

std::string generic_utf8_of(const std::filesystem::path &path) { return path.generic_string(); }

}  // namespace zol::host

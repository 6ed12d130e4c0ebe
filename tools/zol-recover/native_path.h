// Paths as the tool keeps them (UTF-8 strings, as the command line, the
// result lines and the JSON have them) and as the file system takes them.
// On POSIX both are the same bytes; on Windows a path made from a narrow
// string would be read in the ANSI code page, so every conversion goes
// through here.
#ifndef ZOL_HOST_NATIVE_PATH_H
#define ZOL_HOST_NATIVE_PATH_H

#include <filesystem>
#include <string>
#include <string_view>

namespace zol::host {

std::filesystem::path path_from_utf8(std::string_view utf8);

// The path as UTF-8, with the system's separators.
std::string utf8_of(const std::filesystem::path &path);

// The same with '/' between the parts, as URLs have it.
std::string generic_utf8_of(const std::filesystem::path &path);

// The part of path after its last separator ('/', and '\' on Windows).
inline std::string_view base_name(std::string_view path) {
    constexpr bool kBackslash = std::filesystem::path::preferred_separator == '\\';
    const auto cut = path.find_last_of(kBackslash ? std::string_view("/\\") : std::string_view("/"));
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace zol::host

#endif

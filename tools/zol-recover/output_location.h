// Where the engine is told to write, and which directory to watch for the
// files it makes.
#ifndef ZOL_HOST_OUTPUT_LOCATION_H
#define ZOL_HOST_OUTPUT_LOCATION_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace zol::host {

struct OutputLocation {
    std::string engine_path;             // handed to FileRecover
    std::filesystem::path watched_dir;   // snapshot before and after each file
    std::filesystem::path shown_dir;     // prefix of the written names shown
};

struct OutputError {
    std::string message;
};

// requested: the -o argument, or nothing for the current directory.
// An existing directory must be writable; any other path names the output
// file, which must not exist yet, whose parent must be a writable
// directory, and which suits exactly one input.
std::variant<OutputLocation, OutputError> resolve_output_location(
    const std::optional<std::string> &requested, std::size_t input_count);

}  // namespace zol::host

#endif

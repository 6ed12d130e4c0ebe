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
// An existing directory must be writable. A missing path is a directory to
// create (with its parents) when there are several inputs, when an input
// is a directory, or when it ends with a separator; otherwise it names the
// output file of the one input, which must not exist yet and whose parent
// must be a writable directory.
std::variant<OutputLocation, OutputError> resolve_output_location(
    const std::optional<std::string> &requested, std::size_t input_count, bool an_input_is_a_directory);

}  // namespace zol::host

#endif

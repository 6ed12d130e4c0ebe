#include "output_location.h"

#include <system_error>

#include "file_access.h"
#include "native_path.h"

namespace zol::host {
namespace {

namespace fs = std::filesystem;

bool existing_directory(const fs::path &path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

OutputError error(const std::string &path, const std::string &why) {
    return OutputError{"output location '" + path + "' " + why};
}

bool ends_with_separator(const std::string &path) {
    if (path.empty()) return false;
    const char last = path.back();
#ifdef _WIN32
    return last == '/' || last == '\\';
#else
    return last == '/';
#endif
}

}  // namespace

std::variant<OutputLocation, OutputError> resolve_output_location(
    const std::optional<std::string> &requested, std::size_t input_count, bool an_input_is_a_directory) {
    if (!requested) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (ec) return OutputError{"cannot determine the current directory: " + ec.message()};
        if (!writable_directory(cwd)) return error(utf8_of(cwd), "is not a writable directory");
        return OutputLocation{utf8_of(cwd), cwd, cwd};
    }

    const std::string &given = *requested;
    if (given.empty()) return OutputError{"the output location is empty"};
    const fs::path path = path_from_utf8(given);
    if (existing_directory(path)) {
        if (!writable_directory(path)) return error(given, "is not a writable directory");
        return OutputLocation{given, path, path};
    }

    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (fs::exists(status)) return error(given, "already exists; it is not overwritten");

    if (input_count != 1 || an_input_is_a_directory || ends_with_separator(given)) {
        fs::create_directories(path, ec);
        if (ec || !existing_directory(path)) {
            return error(given, "cannot be created as a directory: " + (ec ? ec.message() : "not a directory"));
        }
        if (!writable_directory(path)) return error(given, "is not a writable directory");
        return OutputLocation{given, path, path};
    }

    const fs::path parent = path.parent_path();
    const fs::path watched = parent.empty() ? fs::path(".") : parent;
    if (!existing_directory(watched)) return error(given, "is unusable: its directory does not exist");
    if (!writable_directory(watched)) return error(given, "is unusable: its directory is not writable");
    return OutputLocation{given, watched, parent};
}

}  // namespace zol::host

#include "side_files.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "file_access.h"
#include "native_path.h"

namespace zol::host {
namespace {

namespace fs = std::filesystem;

// The first bytes of a file; empty when it cannot be read.
std::string head_of(const fs::path &file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Every engine log starts with the time stamp line of its first run: "[hh:mm:ss]".
bool is_engine_log(const fs::path &file) {
    const std::string head = head_of(file, 11);
    if (head.size() < 11 || head[0] != '[' || head[3] != ':' || head[6] != ':' || head[9] != ']') return false;
    for (const std::size_t i : {1, 2, 4, 5, 7, 8}) {
        if (!std::isdigit(static_cast<unsigned char>(head[i]))) return false;
    }
    return head[10] == '\n' || head[10] == '\r';
}

bool is_our_page(const fs::path &file) {
    const std::string head = head_of(file, 256);
    return head.starts_with("<!DOCTYPE html>") && head.find("<title>zol-recover: ") != std::string::npos;
}

bool is_input(const fs::path &file, const std::vector<std::string> &inputs) {
    std::error_code ec;
    for (const std::string &input : inputs) {
        if (fs::equivalent(file, path_from_utf8(input), ec)) return true;
    }
    return false;
}

// The checks both files share; nothing when the file may be written.
std::optional<std::string> common_problem(const std::string &option, const std::string &path,
                                          const std::vector<std::string> &inputs, bool &exists) {
    if (path.empty()) return option + " needs a file name";
    const fs::path file = path_from_utf8(path);
    std::error_code ec;
    if (fs::is_directory(file, ec)) return option + " " + path + " is a directory";
    exists = fs::exists(file, ec);
    if (exists) {
        if (!fs::is_regular_file(file, ec)) return option + " " + path + " is not a regular file";
        if (is_input(file, inputs)) return option + " " + path + " is one of the files to recover";
        if (!writable_file(file)) return option + " " + path + " is not writable";
        return std::nullopt;
    }
    fs::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    // A folder named for the file is made, as for the pictures.
    if (!fs::exists(parent, ec)) fs::create_directories(parent, ec);
    if (!fs::is_directory(parent, ec) || !writable_directory(parent)) {
        return option + " " + path + ": " + utf8_of(parent) + " is not a writable directory";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> log_problem(const std::string &path, const std::vector<std::string> &inputs) {
    bool exists = false;
    if (auto problem = common_problem("--log", path, inputs, exists)) return problem;
    std::error_code ec;
    const fs::path file = path_from_utf8(path);
    if (exists && fs::file_size(file, ec) != 0 && !is_engine_log(file)) {
        return "--log " + path + " is neither empty nor a log of zol-recover; it is left as it is";
    }
    return std::nullopt;
}

std::optional<std::string> html_problem(const std::string &path, const std::vector<std::string> &inputs) {
    bool exists = false;
    if (auto problem = common_problem("--html", path, inputs, exists)) return problem;
    std::error_code ec;
    const fs::path file = path_from_utf8(path);
    if (exists && fs::file_size(file, ec) != 0 && !is_our_page(file)) {
        return "--html " + path + " is not a page of zol-recover; it is left as it is";
    }
    return std::nullopt;
}

}  // namespace zol::host

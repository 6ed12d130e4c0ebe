#include "input_walk.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "directory_identity.h"
#include "native_path.h"

namespace zol::host {
namespace {

namespace fs = std::filesystem;

// dir and name with the system's separator between them, unless dir ends
// in one already (or, on Windows, is a bare drive such as "D:").
std::string joined(const std::string &dir, const std::string &name) {
    constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);
    if (base_name(dir).empty() || (kSeparator == '\\' && dir.ends_with(':'))) return dir + name;
    return dir + kSeparator + name;
}

class Walker {
public:
    Walker(bool recursive, WalkResult &result) : recursive_(recursive), result_(result) {}

    void walk(const std::string &dir) {
        const fs::path native = path_from_utf8(dir);
        if (!first_visit(native)) return;

        std::vector<std::string> names;
        if (!read_names(dir, native, names)) return;
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            const std::string path = joined(dir, name);
            // Follows links: a link to a picture is recovered, a link to a
            // directory is walked (once, see first_visit); a dangling one
            // is skipped like any other non-file.
            std::error_code ec;
            const fs::file_status status = fs::status(path_from_utf8(path), ec);
            if (ec) continue;
            if (fs::is_regular_file(status)) {
                result_.files.push_back(path);
            } else if (fs::is_directory(status) && recursive_) {
                walk(path);
            }
        }
    }

private:
    bool first_visit(const fs::path &dir) {
        if (const auto identity = directory_identity(dir)) return visited_.insert(*identity).second;
        // Without an identity the resolved path has to do.
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(dir, ec);
        return visited_paths_.insert(ec ? dir : resolved).second;
    }

    bool read_names(const std::string &dir, const fs::path &native, std::vector<std::string> &names) {
        std::error_code ec;
        fs::directory_iterator it(native, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            names.push_back(utf8_of(it->path().filename()));
        }
        if (ec) {
            result_.errors.push_back(dir + ": cannot read directory: " + ec.message());
            return false;
        }
        return true;
    }

    bool recursive_;
    WalkResult &result_;
    std::set<DirectoryIdentity> visited_;
    std::set<fs::path> visited_paths_;
};

}  // namespace

WalkResult expand_inputs(const std::vector<std::string> &arguments, bool recursive) {
    WalkResult result;
    Walker walker(recursive, result);
    for (const std::string &argument : arguments) {
        std::error_code ec;
        if (fs::is_directory(path_from_utf8(argument), ec)) {
            walker.walk(argument);
        } else {
            result.files.push_back(argument);
        }
    }
    return result;
}

}  // namespace zol::host

#include "input_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace zol::host {
namespace {

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

using DirIdentity = std::pair<dev_t, ino_t>;

std::string joined(const std::string &dir, const std::string &name) {
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

class Walker {
public:
    Walker(bool recursive, WalkResult &result) : recursive_(recursive), result_(result) {}

    void walk(const std::string &dir, const struct stat &info) {
        if (!visited_.insert({info.st_dev, info.st_ino}).second) return;

        std::vector<std::string> names;
        if (!read_names(dir, names)) return;
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            const std::string path = joined(dir, name);
            struct stat entry {};
            // Follows symlinks: a link to a picture is recovered, a link to
            // a directory is walked (once, see visited_); a dangling one is
            // skipped like any other non-file.
            if (::stat(path.c_str(), &entry) != 0) continue;
            if (S_ISREG(entry.st_mode)) {
                result_.files.push_back(path);
            } else if (S_ISDIR(entry.st_mode) && recursive_) {
                walk(path, entry);
            }
        }
    }

private:
    bool read_names(const std::string &dir, std::vector<std::string> &names) {
        std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
        if (!handle) {
            result_.errors.push_back(dir + ": cannot read directory: " + std::strerror(errno));
            return false;
        }
        errno = 0;
        while (const dirent *entry = ::readdir(handle.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
            errno = 0;
        }
        if (errno != 0) {
            result_.errors.push_back(dir + ": cannot read directory: " + std::strerror(errno));
            return false;
        }
        return true;
    }

    bool recursive_;
    WalkResult &result_;
    std::set<DirIdentity> visited_;
};

}  // namespace

WalkResult expand_inputs(const std::vector<std::string> &arguments, bool recursive) {
    WalkResult result;
    Walker walker(recursive, result);
    for (const std::string &argument : arguments) {
        struct stat info {};
        if (::stat(argument.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            walker.walk(argument, info);
        } else {
            result.files.push_back(argument);
        }
    }
    return result;
}

}  // namespace zol::host

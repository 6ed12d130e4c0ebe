#include "staging_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "output_snapshot.h"
#include "unique_fd.h"

namespace zol::host {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxSuffix = 9999;

// "name(n).ext" for "name.ext"; the extension is what follows the last dot.
std::string numbered(const std::string &name, int n) {
    const auto dot = name.rfind('.');
    std::string suffix = "(";
    suffix += std::to_string(n);
    suffix += ')';
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Creates an empty placeholder under the first free name; nothing when
// every candidate is taken or creating fails for another reason.
std::optional<std::string> claim_name(const fs::path &dir, const std::string &name, int &error) {
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string candidate = n == 1 ? name : numbered(name, n);
        UniqueFd fd(::open((dir / candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd) return candidate;
        if (errno != EEXIST) {
            error = errno;
            return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
}

}  // namespace

StagingDir::StagingDir(const fs::path &output_dir) {
    std::string pattern = (output_dir / ".zol-recover-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "cannot create a work directory in " +
                                                                    output_dir.string());
    }
    path_ = pattern;
}

StagingDir::~StagingDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void StagingDir::clear() const {
    std::error_code ec;
    for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
    }
}

MovedFiles move_staged_files(const fs::path &staging_dir, const fs::path &output_dir) {
    MovedFiles moved;
    for (const std::string &name : OutputSnapshot().added_in(OutputSnapshot::take(staging_dir))) {
        int error = 0;
        const auto target = claim_name(output_dir, name, error);
        if (!target) {
            moved.errors.push_back("cannot move " + name + " into " + output_dir.string() + ": " +
                                   std::strerror(error));
            continue;
        }
        // rename replaces the placeholder in one step.
        if (::rename((staging_dir / name).c_str(), (output_dir / *target).c_str()) != 0) {
            const int rename_error = errno;
            ::unlink((output_dir / *target).c_str());
            moved.errors.push_back("cannot move " + name + " into " + output_dir.string() + ": " +
                                   std::strerror(rename_error));
            continue;
        }
        moved.names.push_back(*target);
    }
    return moved;
}

}  // namespace zol::host

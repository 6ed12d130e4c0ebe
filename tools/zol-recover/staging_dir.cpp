#include "staging_dir.h"

#include <optional>

#include "native_path.h"
#include "output_snapshot.h"
#include "staging_fs.h"

namespace zol::host {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxSuffix = 9999;
constexpr std::string_view kWorkPrefix = ".zol-recover-";

// "name(n).ext" for "name.ext"; the extension is what follows the last dot.
std::string numbered(const std::string &name, int n) {
    const auto dot = name.rfind('.');
    std::string suffix = "(";
    suffix += std::to_string(n);
    suffix += ')';
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Moves the staged file to the first free name; nothing, and why, when
// every candidate is taken or the move fails for another reason.
std::optional<std::string> move_to_free_name(const fs::path &from, const fs::path &dir, const std::string &name,
                                             std::string &error) {
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string candidate = n == 1 ? name : numbered(name, n);
        const MoveResult result = move_without_replacing(from, dir / path_from_utf8(candidate));
        if (result.kind == MoveResult::Moved) return candidate;
        if (result.kind == MoveResult::Failed) {
            error = result.error;
            return std::nullopt;
        }
    }
    error = "every name up to (" + std::to_string(kMaxSuffix) + ") is taken";
    return std::nullopt;
}

}  // namespace

StagingDir::StagingDir(const fs::path &output_dir) : dir_(create_unique_directory(output_dir, kWorkPrefix)) {}

StagingDir::~StagingDir() {
    // Windows deletes nothing this process holds open without sharing.
    dir_.claim.release();
    std::error_code ec;
    fs::remove_all(dir_.path, ec);
}

void remove_abandoned_work_dirs(const fs::path &output_dir) {
    std::error_code ec;
    for (fs::directory_iterator it(output_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8_of(it->path().filename());
        if (!name.starts_with(kWorkPrefix) || name.size() != kWorkPrefix.size() + 6) continue;
        std::error_code type_ec;
        if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
        const DirectoryClaim claim = claim_if_abandoned(it->path());
        if (!claim.held()) continue;
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
    }
}

void StagingDir::clear() const {
    std::error_code ec;
    for (fs::directory_iterator it(dir_.path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
    }
}

MovedFiles move_staged_files(const fs::path &staging_dir, const fs::path &output_dir) {
    MovedFiles moved;
    for (const std::string &name : OutputSnapshot().added_in(OutputSnapshot::take(staging_dir))) {
        std::string error;
        const auto target = move_to_free_name(staging_dir / path_from_utf8(name), output_dir, name, error);
        if (!target) {
            moved.errors.push_back("cannot move " + name + " into " + utf8_of(output_dir) + ": " + error);
            continue;
        }
        moved.names.push_back(*target);
    }
    return moved;
}

}  // namespace zol::host

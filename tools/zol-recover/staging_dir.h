// A worker's private directory inside the output directory. Its engine
// writes there, so each worker knows exactly which files are its own, and
// the finished pictures are then moved out under names nobody else holds.
#ifndef ZOL_HOST_STAGING_DIR_H
#define ZOL_HOST_STAGING_DIR_H

#include <filesystem>
#include <string>
#include <vector>

#include "staging_fs.h"

namespace zol::host {

class StagingDir {
public:
    // Creates ".zol-recover-XXXXXX" in output_dir and holds it while it
    // lives; throws when it cannot (see staging_fs.h).
    explicit StagingDir(const std::filesystem::path &output_dir);
    // Removes the directory with whatever is still in it.
    ~StagingDir();
    StagingDir(const StagingDir &) = delete;
    StagingDir &operator=(const StagingDir &) = delete;

    const std::filesystem::path &path() const { return dir_.path; }

    // Deletes what a worker that died left behind.
    void clear() const;

private:
    ClaimedDirectory dir_;
};

// Removes the work directories in output_dir that a run killed or crashed
// left behind: those no live process holds.
void remove_abandoned_work_dirs(const std::filesystem::path &output_dir);

struct MovedFiles {
    std::vector<std::string> names;   // final names in the output directory, sorted by staged name
    std::vector<std::string> errors;  // files that could not be moved
};

// Moves every regular file of staging_dir into output_dir. A name already
// taken there gets "(2)", "(3)", ... before its extension, as the engine
// itself does for a second file in the same second; each move fails when
// its name is taken (see staging_fs.h), so two processes never pick the
// same.
MovedFiles move_staged_files(const std::filesystem::path &staging_dir, const std::filesystem::path &output_dir);

}  // namespace zol::host

#endif

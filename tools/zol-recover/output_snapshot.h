// The regular files of a directory at one moment, to tell which ones a
// recovery run added.
#ifndef ZOL_HOST_OUTPUT_SNAPSHOT_H
#define ZOL_HOST_OUTPUT_SNAPSHOT_H

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zol::host {

class OutputSnapshot {
public:
    // An unreadable directory gives an empty snapshot.
    static OutputSnapshot take(const std::filesystem::path &dir);

    // Names present in later but not in this snapshot, sorted.
    std::vector<std::string> added_in(const OutputSnapshot &later) const;

private:
    std::set<std::string> names_;
};

}  // namespace zol::host

#endif

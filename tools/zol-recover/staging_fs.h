// The two steps of a work directory (see staging_dir.h) that each system
// does its own way: a directory under a name nobody else holds, and a move
// that never replaces a file.
#ifndef ZOL_HOST_STAGING_FS_H
#define ZOL_HOST_STAGING_FS_H

#include <filesystem>
#include <string>
#include <string_view>

namespace zol::host {

// Creates "<prefix>XXXXXX" (six random characters) in parent and returns
// it; throws a std::runtime_error naming parent and the reason when it
// cannot.
std::filesystem::path create_unique_directory(const std::filesystem::path &parent, std::string_view prefix);

struct MoveResult {
    enum Kind { Moved, NameTaken, Failed } kind = Failed;
    std::string error;  // for Failed: the system's text
};

// Moves the file from to the name to, in one step and only if no file has
// that name: of two processes moving to the same name, one gets NameTaken.
MoveResult move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to);

}  // namespace zol::host

#endif

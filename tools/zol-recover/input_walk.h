// Turns the FILE arguments into the list of files to recover: a directory
// stands for the files in it.
#ifndef ZOL_HOST_INPUT_WALK_H
#define ZOL_HOST_INPUT_WALK_H

#include <string>
#include <vector>

namespace zol::host {

struct WalkResult {
    std::vector<std::string> files;   // in the order they will be recovered
    std::vector<std::string> errors;  // "DIR: cannot read directory: ..."
};

// Anything that is not a directory is kept as given (a missing file still
// goes to the engine, which reports it). A directory contributes its
// regular files, sorted by name; with recursive, its subdirectories too,
// each where its name sorts. Directories reached twice (through symlinks
// or a loop) are walked once.
WalkResult expand_inputs(const std::vector<std::string> &arguments, bool recursive);

}  // namespace zol::host

#endif

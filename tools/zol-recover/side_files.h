// The --log and --html files, checked before any recovery starts: a log is
// appended only to an empty file or a log the engine wrote, a page replaces
// only a page this tool wrote, and neither may be one of the inputs, so
// that a mistyped option can never damage a picture. A missing folder of
// either file is created.
#ifndef ZOL_HOST_SIDE_FILES_H
#define ZOL_HOST_SIDE_FILES_H

#include <optional>
#include <string>
#include <vector>

namespace zol::host {

// Why the file cannot take the engine's log; nothing when it can.
std::optional<std::string> log_problem(const std::string &path, const std::vector<std::string> &inputs);

// Why the page cannot be written there; nothing when it can.
std::optional<std::string> html_problem(const std::string &path, const std::vector<std::string> &inputs);

}  // namespace zol::host

#endif

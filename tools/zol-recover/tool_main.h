// The tool's run, which the system's entry point calls (posix/: main;
// win32/: wmain, its UTF-16 arguments turned into UTF-8 first).
#ifndef ZOL_HOST_TOOL_MAIN_H
#define ZOL_HOST_TOOL_MAIN_H

#include <string>
#include <vector>

namespace zol::host {

// arguments: the command line in UTF-8, the program name first; returns
// the exit status.
int tool_main(const std::vector<std::string> &arguments);

}  // namespace zol::host

#endif

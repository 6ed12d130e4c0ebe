// What the tool needs to know about the terminal its messages go to.
#ifndef ZOL_HOST_TERMINAL_H
#define ZOL_HOST_TERMINAL_H

#include <cstdio>

namespace zol::host {

// True when out is a terminal that can show a bar redrawn in place ("\r"
// and the erase-to-end-of-line sequence). On Windows that is a console
// whose virtual terminal sequences could be turned on.
bool is_terminal(std::FILE *out);

// The width of the terminal out is on (80 when it cannot be told).
int terminal_columns(std::FILE *out);

}  // namespace zol::host

#endif

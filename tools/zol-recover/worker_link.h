// A worker's side of its link to the tool that started it: the frame
// streams and its lifetime.
#ifndef ZOL_HOST_WORKER_LINK_H
#define ZOL_HOST_WORKER_LINK_H

#include <cstddef>
#include <string_view>

namespace zol::host {

// Called first thing in a worker. On POSIX the worker is made to die with
// the tool (PR_SET_PDEATHSIG; its frames use fds 3 and 4). On Windows its
// standard input and output become the frame streams and the C runtime's
// stdout is pointed at NUL, so that nothing else lands among the frames
// (the tool's job object ends the worker with the tool).
void attach_to_tool();

// Up to size bytes from the tool; 0 once the tool has closed the stream.
std::size_t read_from_tool(char *buffer, std::size_t size);

// False when the tool is no longer reading.
bool write_to_tool(std::string_view bytes);

}  // namespace zol::host

#endif

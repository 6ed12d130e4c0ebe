// The descriptors of a worker's frame pipes on POSIX: frames come in on
// the first and go out on the second.
#ifndef ZOL_HOST_POSIX_WORKER_LINK_FDS_H
#define ZOL_HOST_POSIX_WORKER_LINK_FDS_H

namespace zol::host {

inline constexpr int kWorkerInputFd = 3;
inline constexpr int kWorkerOutputFd = 4;

}  // namespace zol::host

#endif

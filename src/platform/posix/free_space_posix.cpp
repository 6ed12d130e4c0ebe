// Free space of a folder: statvfs, the blocks available to an unprivileged
// writer.
#include <sys/statvfs.h>

#include <limits>
#include <string>

#include "platform/common/free_space_common.h"
#include "platform/posix/utf8.h"

namespace zol::platform {

std::optional<uint64_t> freeDiskSpace(const WString& path) {
    if (std::optional<uint64_t> standIn = freeDiskSpaceStandIn()) return standIn;
    bool exact = true;
    const std::string native = posix::utf16ToUtf8(folderOf(path), &exact);
    struct statvfs st {};
    if (!exact || native.empty() || ::statvfs(native.c_str(), &st) != 0) return std::nullopt;
    const uint64_t blocks = st.f_bavail;
    const uint64_t size = st.f_frsize ? st.f_frsize : st.f_bsize;
    if (size != 0 && blocks > std::numeric_limits<uint64_t>::max() / size) return std::numeric_limits<uint64_t>::max();
    return blocks * size;
}

}  // namespace zol::platform

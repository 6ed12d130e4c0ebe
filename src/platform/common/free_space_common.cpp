// The stand-in free space of the tests, and the folder a path's free space
// is asked of.
#include "platform/common/free_space_common.h"

#include "platform/path.h"

namespace zol::platform {

namespace {
std::optional<uint64_t> standIn;
}  // namespace

void overrideFreeDiskSpace(std::optional<uint64_t> value) { standIn = value; }

std::optional<uint64_t> freeDiskSpaceStandIn() { return standIn; }

WString folderOf(const WString& path) {
    const std::optional<FileAttributes> attributes = fileAttributes(path);
    if (attributes && attributes->directory) return path;
    const PathParts parts = splitPath(path);
    return parts.directory.empty() ? WString(ZOL_W(".")) : parts.directory;
}

}  // namespace zol::platform

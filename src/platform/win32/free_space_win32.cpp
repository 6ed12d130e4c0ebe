// Free space of a folder: GetDiskFreeSpaceExW, the bytes available to the
// calling user (quotas included).
#include "platform/common/free_space_common.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

std::optional<uint64_t> freeDiskSpace(const WString& path) {
    if (std::optional<uint64_t> standIn = freeDiskSpaceStandIn()) return standIn;
    const WString folder = folderOf(path);
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<uint64_t>(available.QuadPart);
}

}  // namespace zol::platform

// What the two free-space implementations share.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/file.h"

namespace zol::platform {

// The value overrideFreeDiskSpace set, if any.
std::optional<uint64_t> freeDiskSpaceStandIn();
// The folder path names, or the folder part of path ("." when it has none).
WString folderOf(const WString& path);

}  // namespace zol::platform

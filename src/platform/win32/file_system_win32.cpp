// Attributes and deletion by wide path: GetFileAttributesW, DeleteFileW.
#include "platform/file.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

std::optional<FileAttributes> fileAttributes(const WString& path) {
    if (path.empty()) return std::nullopt;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    FileAttributes result;
    result.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return result;
}

bool nameTaken(const WString& path) {
    // The attributes of a link are its own, whether or not its target exists.
    return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool deleteFile(const WString& path) { return !path.empty() && ::DeleteFileW(path.c_str()) != 0; }

}  // namespace zol::platform

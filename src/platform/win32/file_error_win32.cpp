#include "platform/win32/file_error_win32.h"

namespace zol::platform::win32 {

FileError fileErrorFrom(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS: return FileError::none;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return FileError::notFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return FileError::accessDenied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return FileError::exists;
        case ERROR_DIRECTORY: return FileError::isDirectory;
        default: return FileError::other;
    }
}

}  // namespace zol::platform::win32

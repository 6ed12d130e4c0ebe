// Win32 error codes as the engine's file errors.
#pragma once

#include "platform/file.h"
#include "platform/win32/windows_api.h"

namespace zol::platform::win32 {

// ERROR_ACCESS_DENIED (and its relatives for write-protected media and
// sharing conflicts) is FileError::accessDenied.
FileError fileErrorFrom(DWORD code);

}  // namespace zol::platform::win32

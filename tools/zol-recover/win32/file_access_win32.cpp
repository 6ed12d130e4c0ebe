// Windows says little about rights up front (the read-only attribute of a
// folder means nothing for its files), so both checks try: a probe file
// created and deleted again, or the file opened for writing and closed.
#include <windows.h>

#include <string>

#include "file_access.h"

namespace zol::host {
namespace {

bool opens(const std::wstring &path, DWORD disposition, DWORD flags) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

}  // namespace

bool writable_directory(const std::filesystem::path &dir) {
    const std::wstring base = (dir / L".zol-recover-probe-").native() + std::to_wstring(::GetCurrentProcessId());
    for (unsigned n = 0; n < 100; ++n) {
        const std::wstring probe = base + L"-" + std::to_wstring(n);
        if (opens(probe, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE)) return true;
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool writable_file(const std::filesystem::path &file) {
    return opens(file.native(), OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

}  // namespace zol::host

#include <windows.h>

#include <string>

#include "self_path.h"

namespace zol::host {

std::filesystem::path executable_path() {
    // GetModuleFileNameW fills the buffer to the brim when the path is longer.
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return std::filesystem::path(path);
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace zol::host

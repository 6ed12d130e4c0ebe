// Shared libraries: the engine's own module by the address of this code
// (GetModuleHandleExW, GetModuleFileNameW), libraries by wide path
// (LoadLibraryExW with the altered search path), names by GetProcAddress.
#include "platform/file.h"
#include "platform/win32/windows_api.h"

namespace zol::platform {

WString engineModuleFolder() {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!::GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&engineModuleFolder), &module)) return {};
    // The name is cut to the buffer when it does not fit: grow until it does
    // (long paths reach 32767 characters).
    WString name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
    const size_t slash = name.find_last_of(L"\\/");
    return slash == WString::npos ? WString() : name.substr(0, slash + 1);
}

// LOAD_WITH_ALTERED_SEARCH_PATH: the DLLs the library imports are found
// beside it, not only beside the host program. Nothing calls FreeLibrary.
void* loadLibraryForProcess(const WString& path) {
    if (path.empty()) return nullptr;
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* librarySymbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace zol::platform

// EngineLibrary on Windows: zol.dll by LoadLibraryW, the exports by
// GetProcAddress, the module freed with FreeLibrary.
#include <windows.h>

#include <string>

#include "engine_library.h"
#include "utf16.h"

namespace zol::host {
namespace {

std::wstring wide(const std::string &utf8) {
    const std::u16string units = utf8_to_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(const std::wstring &text) { return utf16_to_utf8(text.c_str()); }

std::string system_message(DWORD code) {
    wchar_t *buffer = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) text.pop_back();
    return narrow(text);
}

std::wstring full_path(const std::wstring &path) {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return path;
    full.resize(n);
    return full;
}

}  // namespace

void EngineLibrary::Closer::operator()(void *handle) const { ::FreeLibrary(static_cast<HMODULE>(handle)); }

EngineLibrary::EngineLibrary(const std::string &path) : path_(path) {
    // The file the user named, also for a bare name (not a search of the
    // DLL folders), as a full path: the altered search order then makes the
    // engine's own folder the first place for its imports.
    handle_.reset(::LoadLibraryExW(full_path(wide(path)).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!handle_) throw EngineLoadError("cannot load engine " + path + ": " + system_message(::GetLastError()));

    const HMODULE h = static_cast<HMODULE>(handle_.get());
    resolve_exports(path_, [h](const char *name) {
        return reinterpret_cast<void *>(::GetProcAddress(h, name));
    }, exports_);
}

// zol.dll beside the executable.
std::string EngineLibrary::default_path() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, n);
    const size_t slash = self.find_last_of(L"\\/");
    return narrow(slash == std::wstring::npos ? std::wstring(L"zol.dll") : self.substr(0, slash + 1) + L"zol.dll");
}

}  // namespace zol::host

// EngineLibrary on Windows: zol.dll by LoadLibraryExW, the exports by
// GetProcAddress, the module freed with FreeLibrary.
#include <windows.h>

#include <string>

#include "engine_library.h"
#include "native_path.h"
#include "native_text.h"
#include "self_path.h"

namespace zol::host {
namespace {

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

std::string EngineLibrary::default_path() {
    const std::filesystem::path self = executable_path();
    if (self.empty()) return "zol.dll";
    return utf8_of(self.parent_path() / L"zol.dll");
}

}  // namespace zol::host

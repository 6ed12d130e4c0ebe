// Shared libraries: the engine's own module through dladdr on the address
// of this code, libraries by dlopen (the handle is kept), names by dlsym.
#include <dlfcn.h>

#include "platform/file.h"
#include "platform/posix/utf8.h"

namespace zol::platform {

WString engineModuleFolder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&engineModuleFolder), &info) || !info.dli_fname) return {};
    const std::string name = info.dli_fname;
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? WString() : posix::utf8ToUtf16(name.substr(0, slash + 1));
}

// A library's own dependencies are found through its run path, as the
// dynamic loader always does.
void* loadLibraryForProcess(const WString& path) {
    bool exact = true;
    const std::string native = posix::utf16ToUtf8(path, &exact);
    if (!exact || native.empty()) return nullptr;
    return ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

}  // namespace zol::platform

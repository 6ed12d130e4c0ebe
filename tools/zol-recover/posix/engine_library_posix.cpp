// EngineLibrary on POSIX: dlopen, dlsym and dlclose.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "engine_library.h"
#include "self_path.h"

namespace zol::host {
namespace {

std::string last_dl_error() {
    const char *text = ::dlerror();
    return text ? text : "unknown error";
}

// A bare file name would make dlopen search the library path instead of
// opening the file the user named.
std::string as_file_path(const std::string &path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

void EngineLibrary::Closer::operator()(void *handle) const { ::dlclose(handle); }

EngineLibrary::EngineLibrary(const std::string &path) : path_(path) {
    // The engine stays mapped until the process ends: the libraries it
    // brings (LibRaw and its thread runtime) are not made to be unloaded
    // while their own threads and static state may still refer to them.
    handle_.reset(::dlopen(as_file_path(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!handle_) throw EngineLoadError("cannot load engine " + path + ": " + last_dl_error());

    void *h = handle_.get();
    resolve_exports(path_, [h](const char *name) {
        ::dlerror();
        return ::dlsym(h, name);
    }, exports_);
}

// Beside the executable in a build tree; in an installed tree the library
// directory as seen from the program directory.
std::string EngineLibrary::default_path() {
    const std::filesystem::path self = executable_path();
    if (self.empty()) return "libzol.so";
    const std::filesystem::path beside = self.parent_path() / "libzol.so";
#ifdef ZOL_INSTALLED_LIBRARY
    std::error_code ec;
    const std::filesystem::path installed = self.parent_path() / ZOL_INSTALLED_LIBRARY;
    if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec)) return installed.string();
#endif
    return beside.string();
}

}  // namespace zol::host

#include "engine_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace zol::host {
namespace {

std::string last_dl_error() {
    const char *text = ::dlerror();
    return text ? text : "unknown error";
}

template <typename Function>
void resolve(void *handle, const std::string &path, const char *name, Function &slot) {
    ::dlerror();
    void *symbol = ::dlsym(handle, name);
    if (!symbol) {
        throw EngineLoadError("engine " + path + " does not export " + name);
    }
    slot = reinterpret_cast<Function>(symbol);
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
    resolve(h, path_, "DllInitialize", exports_.DllInitialize);
    resolve(h, path_, "SetLogPath", exports_.SetLogPath);
    resolve(h, path_, "SetOutputFormat", exports_.SetOutputFormat);
    resolve(h, path_, "UseExternStatusStrings", exports_.UseExternStatusStrings);
    resolve(h, path_, "SetBreakFlag", exports_.SetBreakFlag);
    resolve(h, path_, "IsAvailableImage", exports_.IsAvailableImage);
    resolve(h, path_, "GetSupportedExtensions", exports_.GetSupportedExtensions);
    resolve(h, path_, "GetDllVersion", exports_.GetDllVersion);
    resolve(h, path_, "CheckCommandLineParams", exports_.CheckCommandLineParams);
    resolve(h, path_, "RecoveryReport", exports_.RecoveryReport);
    resolve(h, path_, "FileRecover", exports_.FileRecover);
}

// Beside the executable in a build tree; in an installed tree the library
// directory as seen from the program directory.
std::string EngineLibrary::default_path() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "libzol.so";
    const std::filesystem::path beside = self.parent_path() / "libzol.so";
#ifdef ZOL_INSTALLED_LIBRARY
    const std::filesystem::path installed = self.parent_path() / ZOL_INSTALLED_LIBRARY;
    if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec)) return installed.string();
#endif
    return beside.string();
}

}  // namespace zol::host

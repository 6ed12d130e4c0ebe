// The engine, loaded at run time, and its eleven exported functions.
#ifndef ZOL_HOST_ENGINE_LIBRARY_H
#define ZOL_HOST_ENGINE_LIBRARY_H

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "zol/zol.h"

namespace zol::host {

// Every export, resolved; the pointers stay valid while the EngineLibrary
// that handed them out lives.
struct EngineExports {
    decltype(&::DllInitialize) DllInitialize = nullptr;
    decltype(&::SetLogPath) SetLogPath = nullptr;
    decltype(&::SetOutputFormat) SetOutputFormat = nullptr;
    decltype(&::UseExternStatusStrings) UseExternStatusStrings = nullptr;
    decltype(&::SetBreakFlag) SetBreakFlag = nullptr;
    decltype(&::IsAvailableImage) IsAvailableImage = nullptr;
    decltype(&::GetSupportedExtensions) GetSupportedExtensions = nullptr;
    decltype(&::GetDllVersion) GetDllVersion = nullptr;
    decltype(&::CheckCommandLineParams) CheckCommandLineParams = nullptr;
    decltype(&::RecoveryReport) RecoveryReport = nullptr;
    decltype(&::FileRecover) FileRecover = nullptr;
};

// Thrown when the library cannot be opened or lacks an export; what()
// names the path and, for a missing export, the symbol.
class EngineLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills every slot of exports with lookup(name), the system's symbol
// lookup returning a void pointer or null.
template <typename Lookup>
void resolve_exports(const std::string &path, Lookup &&lookup, EngineExports &exports) {
    auto resolve = [&](const char *name, auto &slot) {
        void *symbol = lookup(name);
        if (!symbol) throw EngineLoadError("engine " + path + " does not export " + name);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
    resolve("DllInitialize", exports.DllInitialize);
    resolve("SetLogPath", exports.SetLogPath);
    resolve("SetOutputFormat", exports.SetOutputFormat);
    resolve("UseExternStatusStrings", exports.UseExternStatusStrings);
    resolve("SetBreakFlag", exports.SetBreakFlag);
    resolve("IsAvailableImage", exports.IsAvailableImage);
    resolve("GetSupportedExtensions", exports.GetSupportedExtensions);
    resolve("GetDllVersion", exports.GetDllVersion);
    resolve("CheckCommandLineParams", exports.CheckCommandLineParams);
    resolve("RecoveryReport", exports.RecoveryReport);
    resolve("FileRecover", exports.FileRecover);
}

class EngineLibrary {
public:
    explicit EngineLibrary(const std::string &path);

    const EngineExports &exports() const { return exports_; }
    const std::string &path() const { return path_; }

    // The engine beside the running executable: libzol.so (or, installed,
    // in the library directory), zol.dll on Windows.
    static std::string default_path();

private:
    struct Closer {
        void operator()(void *handle) const;
    };

    std::string path_;
    std::unique_ptr<void, Closer> handle_;
    EngineExports exports_;
};

}  // namespace zol::host

#endif

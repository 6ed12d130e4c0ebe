// The engine, loaded at run time, and its eleven exported functions.
#ifndef ZOL_HOST_ENGINE_LIBRARY_H
#define ZOL_HOST_ENGINE_LIBRARY_H

#include <memory>
#include <stdexcept>
#include <string>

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

class EngineLibrary {
public:
    explicit EngineLibrary(const std::string &path);

    const EngineExports &exports() const { return exports_; }
    const std::string &path() const { return path_; }

    // libzol.so in the directory of the running executable.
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

// The eleven exports of zol.dll, resolved by name with GetProcAddress, and
// the names the DLL's export directory lists.
#pragma once

#include <string>
#include <vector>

#include "loaded_module.h"
#include "zol/zol.h"

namespace zol::host::test {

struct EngineExports {
    int(ZOL_CALL* DllInitialize)(const zol_char*, StatusCallback, ProgressCallback) = nullptr;
    void(ZOL_CALL* SetLogPath)(const zol_char*) = nullptr;
    void(ZOL_CALL* SetOutputFormat)(const zol_char*) = nullptr;
    void(ZOL_CALL* UseExternStatusStrings)(unsigned char) = nullptr;
    void(ZOL_CALL* SetBreakFlag)(unsigned char*) = nullptr;
    unsigned char(ZOL_CALL* IsAvailableImage)() = nullptr;
    void(ZOL_CALL* GetSupportedExtensions)(zol_char*) = nullptr;
    int(ZOL_CALL* GetDllVersion)() = nullptr;
    int(ZOL_CALL* CheckCommandLineParams)(uint32_t*, void*, int) = nullptr;
    int(ZOL_CALL* RecoveryReport)(zol_char***, zol_char***, zol_char***, zol_char***) = nullptr;
    int(ZOL_CALL* FileRecover)(const zol_char*, const zol_char*) = nullptr;
};

// Resolves every export; the names that could not be found go to *missing.
EngineExports resolveExports(HMODULE module, std::vector<std::string>* missing);

// The names in the module's export directory, in its order.
std::vector<std::string> exportedNames(HMODULE module);

}  // namespace zol::host::test

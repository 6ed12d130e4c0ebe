#include "engine_exports.h"

namespace zol::host::test {

namespace {

template <typename Function>
void resolve(HMODULE module, const char* name, Function& slot, std::vector<std::string>* missing) {
    FARPROC address = ::GetProcAddress(module, name);
    if (!address) {
        if (missing) missing->push_back(name);
        return;
    }
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

}  // namespace

EngineExports resolveExports(HMODULE module, std::vector<std::string>* missing) {
    EngineExports e;
    resolve(module, "DllInitialize", e.DllInitialize, missing);
    resolve(module, "SetLogPath", e.SetLogPath, missing);
    resolve(module, "SetOutputFormat", e.SetOutputFormat, missing);
    resolve(module, "UseExternStatusStrings", e.UseExternStatusStrings, missing);
    resolve(module, "SetBreakFlag", e.SetBreakFlag, missing);
    resolve(module, "IsAvailableImage", e.IsAvailableImage, missing);
    resolve(module, "GetSupportedExtensions", e.GetSupportedExtensions, missing);
    resolve(module, "GetDllVersion", e.GetDllVersion, missing);
    resolve(module, "CheckCommandLineParams", e.CheckCommandLineParams, missing);
    resolve(module, "RecoveryReport", e.RecoveryReport, missing);
    resolve(module, "FileRecover", e.FileRecover, missing);
    return e;
}

// The loaded image's headers: DOS header, PE headers, export directory.
std::vector<std::string> exportedNames(HMODULE module) {
    std::vector<std::string> names;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return names;
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (entry.VirtualAddress == 0) return names;
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    }
    if (directory->NumberOfFunctions != directory->NumberOfNames) names.emplace_back("<unnamed export>");
    return names;
}

}  // namespace zol::host::test

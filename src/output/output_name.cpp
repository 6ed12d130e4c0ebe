#include "output/output_name.h"

#include <string>

#include "diagnostics/logger.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/wide_format.h"

namespace zol {

namespace {
constexpr int maxAlternatives = 99;
constexpr size_t nameCapacity = 512;
}  // namespace

WString FreeOutputName(const WString& name, const WString& hostPath) {
    if (name == hostPath || !platform::nameTaken(name)) return name;
    const platform::PathParts parts = platform::splitPath(name);
    for (int n = 2; n <= maxAlternatives; ++n) {
        WChar candidate[nameCapacity];
        if (platform::formatWide(candidate, nameCapacity, ZOL_W("%s%s(%d)%s"), parts.directory.c_str(),
                                 parts.stem.c_str(), n, parts.extension.c_str()) < 0) {
            return {};
        }
        if (!platform::nameTaken(candidate)) return candidate;
    }
    return {};
}

std::FILE* OpenFreeOutput(const WString& name, const WString& hostPath, const char* mode, WString& chosen) {
    const std::string fresh = std::string(mode) + "x";
    for (int attempt = 0; attempt <= maxAlternatives; ++attempt) {
        chosen = FreeOutputName(name, hostPath);
        if (chosen.empty()) return nullptr;
        // The host's own name (or the one the run claimed) is written over.
        if (chosen == hostPath) return platform::openStream(chosen, mode);
        if (std::FILE* stream = platform::openStream(chosen, fresh.c_str())) return stream;
        if (!platform::nameTaken(chosen)) break;  // not a race: the name cannot be created
    }
    return nullptr;
}

bool CloseOutput(Logger& log, platform::Stream& stream, const WString& name, bool encoded, const char* format) {
    const bool written = platform::closeStream(stream);
    if (encoded && written) return true;
    if (!written) log.Printf("Writing the %s file failed (is the disk full?); it was removed", format);
    platform::deleteFile(name);
    return false;
}

}  // namespace zol

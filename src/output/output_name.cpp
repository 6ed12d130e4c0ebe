#include "output/output_name.h"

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

}  // namespace zol

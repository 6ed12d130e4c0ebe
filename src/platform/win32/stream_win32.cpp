// Buffered standard streams by wide name: the runtime's _wfopen.
#include <cstdio>

#include "platform/file.h"

namespace zol::platform {

std::FILE* openStream(const WString& path, const char* mode) {
    if (path.empty() || mode == nullptr) return nullptr;
    // The modes are ASCII ("rb", "wb", "w+b"); widened character by character.
    wchar_t wideMode[8] = {};
    for (size_t i = 0; i + 1 < sizeof wideMode / sizeof wideMode[0] && mode[i] != 0; ++i) {
        wideMode[i] = static_cast<wchar_t>(static_cast<unsigned char>(mode[i]));
    }
    return ::_wfopen(path.c_str(), wideMode);
}

}  // namespace zol::platform

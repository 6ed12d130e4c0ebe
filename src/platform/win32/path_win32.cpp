// Windows paths: '\' is appended between a directory and a name; '\', '/'
// and the ':' after a drive letter all end a directory part, as the
// runtime's wide path splitting (_wsplitpath) counts the drive and the
// directory together as the folder of a name.
#include "platform/path.h"

#include <algorithm>
#include <cstdint>

namespace zol::platform {

const WChar pathSeparator = L'\\';

bool isPathSeparator(WChar c) { return c == L'\\' || c == L'/' || c == L':'; }

// NTFS counts UTF-16 units, but a share or a disk kept by another system
// (Samba on ext4, Wine) counts the bytes of UTF-8: the longer of the two.
size_t fileNameLength(WStringView name) {
    size_t bytes = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint32_t c = static_cast<uint16_t>(name[i]);
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() &&
                          static_cast<uint16_t>(name[i + 1]) >= 0xDC00 && static_cast<uint16_t>(name[i + 1]) <= 0xDFFF;
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        if (pair) ++i;
    }
    return std::max(bytes, name.size());
}

}  // namespace zol::platform

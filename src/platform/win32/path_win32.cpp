// Windows paths: '\' is appended between a directory and a name; '\', '/'
// and the ':' after a drive letter all end a directory part, as the
// runtime's wide path splitting (_wsplitpath) counts the drive and the
// directory together as the folder of a name.
#include "platform/path.h"

namespace zol::platform {

const WChar pathSeparator = L'\\';

bool isPathSeparator(WChar c) { return c == L'\\' || c == L'/' || c == L':'; }

size_t fileNameLength(WStringView name) { return name.size(); }

}  // namespace zol::platform

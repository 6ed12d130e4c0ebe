#include "platform/path.h"

#include "platform/posix/utf8.h"

namespace zol::platform {

const WChar pathSeparator = '/';

bool isPathSeparator(WChar c) { return c == '/'; }

size_t fileNameLength(WStringView name) { return posix::utf16ToUtf8(name).size(); }

}  // namespace zol::platform

#include "platform/path.h"

namespace zol::platform {

const WChar pathSeparator = '/';

bool isPathSeparator(WChar c) { return c == '/'; }

}  // namespace zol::platform

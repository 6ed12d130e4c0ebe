#include "platform/path.h"

namespace zol::platform {

PathParts splitPath(WStringView path) {
    size_t nameStart = 0;
    for (size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1])) {
            nameStart = i;
            break;
        }
    }
    PathParts parts;
    parts.directory = WString(path.substr(0, nameStart));
    WStringView name = path.substr(nameStart);
    size_t dot = name.rfind(static_cast<WChar>('.'));
    if (dot == WStringView::npos) {
        parts.stem = WString(name);
    } else {
        parts.stem = WString(name.substr(0, dot));
        parts.extension = WString(name.substr(dot));
    }
    return parts;
}

}  // namespace zol::platform

#include "platform/text.h"

namespace zol::platform {

namespace {
WChar lowerAscii(WChar c) { return (c >= 'A' && c <= 'Z') ? static_cast<WChar>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoreCase(WStringView a, WStringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace zol::platform

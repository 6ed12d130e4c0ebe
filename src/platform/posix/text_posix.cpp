#include "platform/posix/utf8.h"
#include "platform/text.h"

namespace zol::platform {

std::string toAnsi(WStringView text) { return posix::utf16ToUtf8(text); }

WString fromAnsi(std::string_view text) { return posix::utf8ToUtf16(text); }

}  // namespace zol::platform

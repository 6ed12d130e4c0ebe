// UTF-8 <-> UTF-16, the POSIX stand-in for the system code page and the
// encoding of file names.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace zol::platform::posix {

// Lone surrogates become '?'; *exact is cleared when that happens.
std::string utf16ToUtf8(WStringView text, bool* exact = nullptr);

// Malformed sequences become U+FFFD.
WString utf8ToUtf16(std::string_view text);

}  // namespace zol::platform::posix

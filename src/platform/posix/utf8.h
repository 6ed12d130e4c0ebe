// UTF-8 <-> UTF-16, the POSIX stand-in for the system code page and the
// encoding of file names.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace zol::platform::posix {

// U+DC80..U+DCFF become the bytes 0x80..0xFF they stand for; other lone
// surrogates become '?', and *exact is cleared when that happens.
std::string utf16ToUtf8(WStringView text, bool* exact = nullptr);

// Each byte of a malformed sequence becomes U+DC80..U+DCFF (0x80..0xFF), so
// that text which is not UTF-8, such as a file name, converts back unchanged.
WString utf8ToUtf16(std::string_view text);

}  // namespace zol::platform::posix

// Conversions between the UTF-8 of the command line and terminal and the
// UTF-16 strings the engine takes and hands back.
#ifndef ZOL_HOST_UTF16_H
#define ZOL_HOST_UTF16_H

#include <string>
#include <string_view>

#include "zol/zol.h"

namespace zol::host {

// Each byte of an invalid or truncated sequence becomes U+DC80..U+DCFF (a
// file name that is not UTF-8 converts back unchanged); code points above
// U+FFFF become surrogate pairs.
std::u16string utf8_to_utf16(std::string_view text);

// U+DC80..U+DCFF become the bytes they stand for; other unpaired surrogates
// become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// A NUL-terminated engine string; a null pointer gives "".
std::string utf16_to_utf8(const zol_char *text);

// The same text with every invalid sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

}  // namespace zol::host

#endif

// Wide strings as the engine's interface carries them, and conversion
// between them and the 8-bit system code page of log and status texts.
#pragma once

#include <string>
#include <string_view>

#include "zol/zol.h"

#if defined(_WIN32)
#define ZOL_WIDE_IMPL(s) L##s
#else
#define ZOL_WIDE_IMPL(s) u##s
#endif
// A wide string literal of the platform's wide character type.
#define ZOL_W(s) ZOL_WIDE_IMPL(s)

namespace zol {

using WChar = zol_char;
using WString = std::basic_string<WChar>;
using WStringView = std::basic_string_view<WChar>;

namespace platform {

// Wide text to the system code page (UTF-8 on POSIX). Characters that the
// code page cannot hold become '?'.
std::string toAnsi(WStringView text);

// System code page text to wide text. Undecodable bytes become U+FFFD.
WString fromAnsi(std::string_view text);

// Length of a NUL-terminated wide string.
inline size_t wideLength(const WChar* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Compares two wide strings, ASCII letters without regard to case.
bool equalsIgnoreCase(WStringView a, WStringView b);

}  // namespace platform
}  // namespace zol

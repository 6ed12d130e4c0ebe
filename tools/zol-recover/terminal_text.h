// Names and texts as they may be shown on a terminal: nothing in them can
// move the cursor, change colours or break a line.
#ifndef ZOL_HOST_TERMINAL_TEXT_H
#define ZOL_HOST_TERMINAL_TEXT_H

#include <string>
#include <string_view>

namespace zol::host {

// text with every control character (C0, DEL, C1) and every byte that is
// not part of valid UTF-8 written as an escape: "\n", "\r", "\t", else
// "\xHH" per byte. Printable UTF-8 is kept as it is.
std::string escaped(std::string_view text);

}  // namespace zol::host

#endif

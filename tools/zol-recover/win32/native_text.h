// UTF-8 to and from the UTF-16 of the Windows API, and the system's text
// for an error code.
#ifndef ZOL_HOST_WIN32_NATIVE_TEXT_H
#define ZOL_HOST_WIN32_NATIVE_TEXT_H

#include <string>
#include <string_view>

namespace zol::host {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view text);

// FormatMessageW's text for a GetLastError code, without the final period
// and line end; "error N" when the system has none.
std::string system_message(unsigned long code);

}  // namespace zol::host

#endif

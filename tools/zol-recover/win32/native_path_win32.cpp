// On Windows a path is UTF-16; the tool's strings are UTF-8. The tool's own
// converters never throw: invalid UTF-8, and a name holding an unpaired
// surrogate, come out with U+FFFD in its place.
#include "native_path.h"

#include "native_text.h"

namespace zol::host {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(wide(utf8)); }

std::string utf8_of(const std::filesystem::path &path) { return narrow(path.native()); }

std::string generic_utf8_of(const std::filesystem::path &path) { return narrow(path.generic_wstring()); }

}  // namespace zol::host

// printf-style formatting of wide text for generated file names.
#pragma once

#include <cstddef>

#include "platform/text.h"

namespace zol::platform {

// Formats into buffer (capacity in wide characters, terminator included).
// Directives: %d (int), %u (unsigned), %s (wide string), %%. Returns the
// length written, or -1 when the result does not fit (the buffer then holds
// an empty string).
int formatWide(WChar* buffer, size_t capacity, const WChar* format, ...);

}  // namespace zol::platform

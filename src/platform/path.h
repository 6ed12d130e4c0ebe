// Splitting and joining of wide paths with the platform's separators.
#pragma once

#include "platform/text.h"

namespace zol::platform {

// The separator the engine appends between a directory and a file name.
extern const WChar pathSeparator;

bool isPathSeparator(WChar c);

// The longest file name (one path component) the file systems take, in the
// units of fileNameLength.
constexpr size_t maxFileNameLength = 255;

// The length of a file name as the file systems count it: bytes of its
// UTF-8 spelling on POSIX; on Windows the more of UTF-16 units and UTF-8
// bytes, as its names may land on disks of either kind.
size_t fileNameLength(WStringView name);

struct PathParts {
    WString directory;  // everything up to and including the last separator
    WString stem;       // the file name without its extension
    WString extension;  // from the last dot of the file name on, dot included; may be empty
};

PathParts splitPath(WStringView path);

}  // namespace zol::platform

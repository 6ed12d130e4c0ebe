// Splitting and joining of wide paths with the platform's separators.
#pragma once

#include "platform/text.h"

namespace zol::platform {

// The separator the engine appends between a directory and a file name.
extern const WChar pathSeparator;

bool isPathSeparator(WChar c);

struct PathParts {
    WString directory;  // everything up to and including the last separator
    WString stem;       // the file name without its extension
    WString extension;  // from the last dot of the file name on, dot included; may be empty
};

PathParts splitPath(WStringView path);

}  // namespace zol::platform

// A name for an output file that never replaces a file the host did not name.
#pragma once

#include "platform/text.h"

namespace zol {

// name itself when it is the host's own output path or no file has it;
// otherwise the first free "stem(2).ext", "stem(3).ext" …; empty when none
// is free.
WString FreeOutputName(const WString& name, const WString& hostPath);

}  // namespace zol

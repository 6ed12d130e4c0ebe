// A name for an output file that never replaces a file the host did not name.
#pragma once

#include <cstdio>

#include "platform/file.h"
#include "platform/text.h"

namespace zol {

class Logger;

// name itself when it is the host's own output path or no file has it;
// otherwise the first free "stem(2).ext", "stem(3).ext" …; empty when none
// is free.
WString FreeOutputName(const WString& name, const WString& hostPath);

// Opens the output for name as FreeOutputName chooses it, in one step with
// the choice: a name other than the host's is created new, and when another
// process takes it first the next free one is tried. mode is "wb" or "w+b";
// chosen gets the name opened, or the last one tried when null is returned
// (empty when no name was free).
std::FILE* OpenFreeOutput(const WString& name, const WString& hostPath, const char* mode, WString& chosen);

// Closes an output opened by OpenFreeOutput. When the picture was not
// encoded whole (encoded false) or the disk did not take it (the last
// writes or the close failed), the file at name is removed, the latter
// logged to log as "Writing the <format> file failed (is the disk full?);
// it was removed". True when the file is the whole picture.
bool CloseOutput(Logger& log, platform::Stream& stream, const WString& name, bool encoded, const char* format);

}  // namespace zol

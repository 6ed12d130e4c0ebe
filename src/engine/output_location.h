// The output format setting and the generated output name.
#pragma once

#include <cstddef>

#include "platform/text.h"

namespace zol {

// Turns a mask such as "*.jpg" into the output extension and keep-bitmap flag.
void SetOutputFormatMask(const WString& mask);

// True when path exists and is a directory.
bool IsDirectory(const WString& path);

// Reserves a free, dated name for the recovery of inputPath in directory and
// copies it into buffer (capacity in wide characters). False when no name
// can be reserved or the name does not fit; no existing file is touched.
bool BuildRecoveredPath(const WString& directory, const WString& inputPath, WChar* buffer, size_t capacity,
                        bool keepInputExtension);

}  // namespace zol

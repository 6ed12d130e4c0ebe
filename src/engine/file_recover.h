// One recovery run from entry to result code.
#pragma once

#include "platform/text.h"

namespace zol {

int FileRecoverRun(const WString& inputPath, const WString& outputPath);

}  // namespace zol

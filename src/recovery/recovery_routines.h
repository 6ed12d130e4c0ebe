// One recovery routine per input format. Each decodes the run's input,
// writes the recovered picture at (or named after) its result path, fills
// the run's report and returns a result code.
#pragma once

#include "run/run_context.h"

namespace zol {

int RecoverGIF(const RunContext& run);
int RecoverJpeg(const RunContext& run);
int RecoverTIFF(const RunContext& run);
int RecoverBMP(const RunContext& run);
int RecoverPNG(const RunContext& run);
int RecoverRAW(const RunContext& run);

}  // namespace zol

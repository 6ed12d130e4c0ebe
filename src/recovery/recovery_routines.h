// One recovery routine per input format. Each decodes the file at input,
// writes the recovered picture at (or named after) result, fills the report
// and returns a result code.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace zol {

int RecoverGIF(const WString& input, const WString& result, int32_t keepBitmap);
int RecoverJpeg(const WString& input, const WString& result, int32_t keepBitmap);
int RecoverTIFF(const WString& input, const WString& result, int32_t keepBitmap);
int RecoverBMP(const WString& input, const WString& result);
int RecoverPNG(const WString& input, const WString& result, int32_t keepBitmap);
int RecoverRAW(const WString& input, const WString& result);

}  // namespace zol

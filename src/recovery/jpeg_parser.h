// Decodes a damaged JPEG file to its full size.
#pragma once

#include "recovery/recovery_frame.h"

namespace zol {

class CJpegParser : public DecodingParser {
public:
    using DecodingParser::DecodingParser;
    void Decode(const WString& inputPath) override;
};

}  // namespace zol

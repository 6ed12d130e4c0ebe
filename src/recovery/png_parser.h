// Decodes a damaged PNG file row by row.
#pragma once

#include "recovery/recovery_frame.h"

namespace zol {

class CPNGParser : public DecodingParser {
public:
    using DecodingParser::DecodingParser;
    void Decode(const WString& inputPath) override;
};

}  // namespace zol

// Decodes a damaged PNG file row by row.
#pragma once

#include "recovery/recovery_frame.h"

namespace zol {

class CPNGParser : public DecodingParser {
public:
    void Decode(const WString& inputPath) override;
};

}  // namespace zol

// Decodes a damaged Windows bitmap, letting the other decoders try when the
// bitmap decoder gives up.
#pragma once

#include "recovery/recovery_frame.h"

namespace zol {

class CBMPParser : public DecodingParser {
public:
    using DecodingParser::DecodingParser;
    void Decode(const WString& inputPath) override;
};

}  // namespace zol

// Decodes a camera RAW file, letting the other decoders try when LibRaw
// does not take it.
#pragma once

#include "platform/text.h"
#include "recovery/image_parser.h"
#include "run/run_context.h"

namespace zol {

class CRAWParser : public CImageParser {
public:
    // Decodes inputPath into the pixels. Throws a RunError of -2 (no image
    // object), -3 (nothing decoded, or a side of 0 or above
    // MAX_PICTURE_SIDE), -6 or -1000. A break flag found set after loading
    // leaves the parser empty.
    CRAWParser(const RunContext& run, const WString& inputPath);
};

}  // namespace zol

// The steps the single-picture recovery routines share: decode with a
// parser, write the intermediate bitmap, convert it to the output format,
// fill the report.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "platform/text.h"
#include "recovery/image_parser.h"
#include "run/run_context.h"

namespace zol {

// A parser whose Decode does the work of its constructor: it throws a
// RunError (-2, -3, -6 or -1000) when the picture cannot be had.
class DecodingParser : public CImageParser {
public:
    using CImageParser::CImageParser;
    virtual void Decode(const WString& inputPath) = 0;

protected:
    // Loads the input with format (automatic recognition follows a failed
    // decode), reports the start of pass 3 and extracts the pixels. Throws
    // a RunError of -2 or -3; a set break flag leaves the parser empty.
    void loadAndExtract(const WString& inputPath, uint32_t format, const char* creationText);
};

// Where the routines differ.
struct RecoveryProfile {
    const char* routine;         // "RecoverJpeg", prefix of the log texts
    uint32_t sourceFormat;       // image format id of the input
    const WChar* description;    // output description when converting to the same format
    bool announcePass3First;     // the routine, not the parser, reports the start of pass 3
    bool checkMemoryAndBreak;    // after the parser was built
    bool logBitmapSteps;         // "Trying to create BMP file", "BMP file was created", finished line
    bool bitmapFailureEndsRun;   // a failed bitmap is returned at once
    bool convertSameFormat;      // ".*" converts (else the bitmap is the output)
    bool honourKeepBitmap;       // keep the bitmap after conversion when asked
    bool resultFromBitmap;       // the routine returns the bitmap's result (else 0)
};

using ParserFactory = std::unique_ptr<DecodingParser> (*)(const RunContext& run);

// A factory for parser P; null when the parser cannot be had.
template <class P>
std::unique_ptr<DecodingParser> newParser(const RunContext& run) {
    return std::unique_ptr<DecodingParser>(new (std::nothrow) P(run));
}

// The routine on the run's input and result paths, output extension and
// keep-bitmap flag.
int RunRecovery(const RecoveryProfile& profile, ParserFactory makeParser, const RunContext& run);

}  // namespace zol

// What one recovery run shares: its paths and output settings, the
// cancellation token, the progress sink, the log and the report. The
// driver builds one per run and hands it down by reference to the routine,
// and from there to the parsers, converters and image objects.
#pragma once

#include <cstdint>
#include <string>

#include "run/cancel_token.h"
#include "run/status_sink.h"
#include "zol/zol.h"

namespace zol {

class Logger;
namespace VxUtils {
class VxReport;
}

struct RunContext {
    // The paths and the output extension are the engine's wide strings
    // (WString of platform/text.h).
    using Text = std::basic_string<zol_char>;

    Logger& log;
    VxUtils::VxReport& report;
    StatusSink& status;
    CancelToken cancel;
    Text outputExtension;   // ".bmp", ".jpg", ... or ".*" (the input's format)
    int32_t keepBitmap = 0;  // keep the intermediate bitmaps beside a converted output
    Text inputPath;
    Text resultPath;        // the output file the routine writes or names its files after

    bool cancelled() const { return cancel.requested(); }
};

}  // namespace zol

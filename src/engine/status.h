// Status texts and progress percentages sent to the host's callbacks.
#pragma once

#include "run/status_sink.h"

namespace zol {

// Sends an 8-bit text to the status callback, if one is set.
void ReportStatus(const char* text);
// Sends a text and a percentage to the progress callback, if one is set.
void ReportProgress(const char* text, int percent);
// Progress with an empty text: the only form the engine uses.
void ReportPercent(int percent);
// End of pass 2 and start of pass 3, which begins at percent.
void ReportPass3(int percent);

// The announcement of a pass (text or key).
void ReportPassStart(int pass);
// "done", progress at percent (built-in texts only), then the next pass.
void ReportNextPass(int pass, int percent);
// "done" or its key.
void ReportPassDone();

// The host's callbacks as a run's status sink: ReportPass3 and ReportPercent.
StatusSink& hostStatus();

}  // namespace zol

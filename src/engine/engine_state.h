// The process-wide settings the host makes through the exports, and the
// paths of the current run.
#pragma once

#include <cstdint>

#include "platform/text.h"
#include "zol/zol.h"

namespace zol {

struct EngineState {
    WString logPath;
    bool logPathSet = false;
    WString hostString;
    StatusCallback statusCallback = nullptr;
    bool statusCallbackSet = false;
    ProgressCallback progressCallback = nullptr;
    bool progressCallbackSet = false;
    bool externStatusStrings = false;
    WString outputExtension;
    int32_t keepBitmap = 0;
    unsigned char* breakFlag = nullptr;
    WString inputPath;
    WString resultPath;
};

EngineState& engineState();

// True once DllInitialize and SetLogPath were both called.
bool engineReady();

// Designates the engine's own flag when the host never gave one, then clears
// it; a run's CancelToken reads it from there.
void prepareBreakFlag();

}  // namespace zol

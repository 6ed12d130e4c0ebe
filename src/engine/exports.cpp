// The eleven functions a host calls. Nothing thrown leaves them.
#include <cstdint>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "engine/engine_state.h"
#include "engine/file_recover.h"
#include "engine/output_location.h"
#include "platform/text.h"
#include "run/result_codes.h"
#include "zol/zol.h"

namespace zol {
namespace {

WString copyOf(const zol_char* text) { return text ? WString(text) : WString(); }

const zol_char supportedExtensions[] = ZOL_W("*.jpeg|*.jpg|*.gif|*.bmp|*.png");

}  // namespace
}  // namespace zol

using namespace zol;

extern "C" {

ZOL_API int ZOL_CALL DllInitialize(const zol_char* hostText, StatusCallback status, ProgressCallback progress) {
    try {
        EngineState& s = engineState();
        s.hostString = copyOf(hostText);
        s.statusCallback = status;
        s.statusCallbackSet = true;
        s.progressCallback = progress;
        s.progressCallbackSet = true;
    } catch (...) {
    }
    return 1;
}

ZOL_API void ZOL_CALL SetLogPath(const zol_char* logPath) {
    try {
        EngineState& s = engineState();
        s.logPath = copyOf(logPath);
        s.logPathSet = true;
    } catch (...) {
    }
}

ZOL_API void ZOL_CALL SetOutputFormat(const zol_char* mask) {
    try {
        SetOutputFormatMask(copyOf(mask));
    } catch (...) {
    }
}

ZOL_API void ZOL_CALL UseExternStatusStrings(unsigned char useKeys) { engineState().externStatusStrings = useKeys != 0; }

ZOL_API void ZOL_CALL SetBreakFlag(unsigned char* flag) { engineState().breakFlag = flag; }

ZOL_API unsigned char ZOL_CALL IsAvailableImage(void) { return 1; }

ZOL_API void ZOL_CALL GetSupportedExtensions(zol_char* buffer) {
    if (!buffer) return;
    for (size_t i = 0; i < sizeof supportedExtensions / sizeof supportedExtensions[0]; ++i) {
        buffer[i] = supportedExtensions[i];
    }
}

ZOL_API int ZOL_CALL GetDllVersion(void) { return 0; }

ZOL_API int ZOL_CALL CheckCommandLineParams(uint32_t* mask, void*, int count) {
    if (!mask) return 0;
    for (int i = 0; i < count && i < 32; ++i) *mask |= uint32_t{1} << i;
    return 0;
}

ZOL_API int ZOL_CALL RecoveryReport(zol_char*** names, zol_char*** values, zol_char*** codes,
                                    zol_char*** descriptions) {
    try {
        engineReport().BuildColumns(names, values, codes, descriptions);
    } catch (...) {
    }
    return 0;
}

ZOL_API int ZOL_CALL FileRecover(const zol_char* inputPath, const zol_char* outputPath) {
    int result = rcFailed;
    try {
        result = FileRecoverRun(copyOf(inputPath), copyOf(outputPath));
    } catch (...) {
        // Only running out of memory outside the routine's own guard gets here.
        engineLog().WriteLine("FileRecover(): out of memory");
        result = rcOutOfMemory;
    }
    // A run of repeated lines is counted out before the host sees the log.
    engineLog().Flush();
    // A log that lost lines (a full disk) fails the run: the host must not
    // take an incomplete log for a whole one.
    if (engineLog().WriteFailed() && result == rcSuccess) result = rcFailed;
    return result;
}

}  // extern "C"

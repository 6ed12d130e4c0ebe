#include "engine/file_recover.h"

#include <new>
#include <string>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "engine/dispatch.h"
#include "engine/engine_state.h"
#include "engine/format_detection.h"
#include "engine/output_location.h"
#include "engine/status.h"
#include "platform/file.h"
#include "run/result_codes.h"
#include "run/run_context.h"
#include "run/run_error.h"

namespace zol {

namespace {

constexpr size_t resultCapacity = 512;

// The dispatch and the routine, with the guard that turns anything thrown
// into a result code. Returns false when the run must end without its
// final status.
bool runRoutine(FormatId format, const RunContext& run, int& result) {
    Logger& log = run.log;
    try {
        const DispatchEntry& entry = dispatchEntryFor(format);
        if (entry.logBefore) log.WriteLine(entry.logBefore);
        run.report.AddItem(ZOL_W("Type"), entry.typeText);
        result = entry.routine(run);
        if (entry.logAfter) log.WriteLine(entry.logAfter);
        return true;
    } catch (const RunError& e) {
        // A code the routine let through: cancelled when the host asked for
        // it, whatever the code says.
        if (run.cancelled()) {
            result = rcCancelled;
        } else if (e.code == rcOutOfMemory) {
            log.WriteLine("FileRecover(): out of memory");
            result = rcOutOfMemory;
        } else {
            log.WriteLine("Unresolved exception while Recovering picture");
            result = rcNotRecovered;
        }
    } catch (const std::bad_alloc&) {
        log.WriteLine("FileRecover(): out of memory");
        result = rcOutOfMemory;
    } catch (...) {
        log.WriteLine("Unhandled exception while Recovering picture");
        result = rcFailed;
    }
    return false;
}

// The output path of the run: a reserved (claimed) name inside a
// directory, or the given path itself. False when no usable path results.
bool resolveResultPath(const WString& outputPath, WString& resultPath, bool& claimed) {
    if (IsDirectory(outputPath)) {
        WChar buffer[resultCapacity] = {};
        if (!BuildRecoveredPath(outputPath, engineState().inputPath, buffer, resultCapacity, false)) return false;
        resultPath = buffer;
        claimed = true;
        return true;
    }
    // A path that would not fit the engine's path buffers is refused rather
    // than cut, which would write somewhere else.
    if (outputPath.size() >= resultCapacity) return false;
    resultPath = outputPath;
    return true;
}

}  // namespace

int FileRecoverRun(const WString& inputPath, const WString& outputPath) {
    EngineState& s = engineState();
    Logger& log = engineLog();
    if (!engineReady()) return rcFailed;

    const std::string logPath = platform::toAnsi(s.logPath);
    if (!logPath.empty()) {
        log.OpenAppend(logPath.c_str());
        log.Enable();
        log.WriteValue("Log file name:", logPath.c_str());
    }
    engineReport().Reset();
    s.inputPath = inputPath;
    s.resultPath = outputPath;
    log.WriteValueW("File name:", inputPath);
    log.WriteValueW("Result path:", outputPath);
    log.WriteLine("Opening file...");
    if (log.WriteFailed()) return rcFailed;  // the log's disk is full: nothing is begun

    {
        platform::NativeFile input = platform::NativeFile::openRead(inputPath, platform::Share::read);
        if (!input.valid()) {
            log.WriteLine("INVALID_HANDLE_VALUE");
            return rcFailed;
        }
        const std::optional<uint64_t> size = input.size();
        if (size && *size == 0) {
            log.WriteLine("File is empty (Size = 0). No data to recover detected.");
            return rcNotRecovered;
        }
    }

    log.WriteLine("S: FileRecover()");
    ReportPercent(0);
    log.WriteLine("FileRecover() started");
    log.WriteValueW("Filename is", inputPath);
    prepareBreakFlag();

    WString resultPath;
    bool claimed = false;
    if (!resolveResultPath(outputPath, resultPath, claimed)) {
        log.WriteLine("Unable to create output file");
        return rcFailed;
    }
    s.resultPath = resultPath;
    const ClaimedOutput claim(claimed ? resultPath : WString());

    ReportPassStart(1);
    engineReport().AddItem(ZOL_W("File"), inputPath);
    const FormatId format = DetectFormat(inputPath);
    if (format == fidError) return rcUnknownFormat;
    ReportNextPass(2, 10);

    RunContext run{.log = log,
                   .report = engineReport(),
                   .status = hostStatus(),
                   .cancel = CancelToken(s.breakFlag),
                   .outputExtension = s.outputExtension,
                   .keepBitmap = s.keepBitmap,
                   .inputPath = inputPath,
                   .resultPath = resultPath};
    int result = rcFailed;
    if (!runRoutine(format, run, result)) return result;

    ReportPassDone();
    ReportPercent(100);
    return result;
}

}  // namespace zol

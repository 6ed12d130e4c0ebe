#include "recovery/recovery_frame.h"

#include <new>
#include <string>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "recovery/create_bmp.h"
#include "recovery/frame_conversion.h"
#include "recovery/report_texts.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

class RoutineLog {
public:
    RoutineLog(Logger& log, const char* routine) : log_(log), routine_(routine) {}
    void line(const char* text) const { log_.Printf("%s(): %s", routine_, text); }
    void code(int e) const { log_.Printf("%s(): Unresolved exception (code = %d)", routine_, e); }
    int outOfMemory() const { return LogOutOfMemory(log_, routine_); }

private:
    Logger& log_;
    const char* routine_;
};

// Builds the parser and decodes; the result code of a failure, or 0.
int decodeWithParser(const RecoveryProfile& profile, ParserFactory makeParser, const RunContext& run,
                     std::unique_ptr<DecodingParser>& parser) {
    const RoutineLog log(run.log, profile.routine);
    parser = makeParser(run);
    if (!parser) return rcFailed;
    try {
        parser->Decode(run.inputPath);
        return rcSuccess;
    } catch (const RunError& e) {
        // A cancelled run is cancelled whatever the code; running out of
        // memory is -6; any other code, -3.
        log.code(e.code);
        parser.reset();
        if (run.cancelled()) return rcCancelled;
        return e.code == rcOutOfMemory ? log.outOfMemory() : rcNotRecovered;
    } catch (const std::bad_alloc&) {
        parser.reset();
        return log.outOfMemory();
    } catch (...) {
        log.line("Unresolved exception");
        parser.reset();
        return rcNotRecovered;
    }
}

// Writes the bitmap, converts it, fills the report.
int writeAndConvert(const RecoveryProfile& profile, DecodingParser& parser, const RunContext& run) {
    Logger& log = run.log;
    const WString& outputPath = run.resultPath;
    WChar bitmapPath[bitmapPathCapacity] = {};
    if (profile.logBitmapSteps) log.WriteLine("Trying to create BMP file");
    const int bitmapResult = CreateBmp(run, outputPath, parser.Rows(), parser.Width(), parser.Height(), 1,
                                       bitmapPath, true);
    // The picture is in the bitmap now; its size stays for the report.
    parser.ReleasePixels();
    if (profile.logBitmapSteps) log.WriteLine("BMP file was created");
    if (bitmapResult != rcSuccess && profile.bitmapFailureEndsRun) return bitmapResult;

    const WString& extension = run.outputExtension;
    const bool convert = extension != ZOL_W(".bmp") && (profile.convertSameFormat || extension != ZOL_W(".*"));
    bool bitmapIsOutput = !convert;
    if (convert) {
        log.WriteLine("Conversion to other format starts");
        BitmapConversion conversion = BitmapConversion::outOfMemory;
        try {
            conversion = ConvertBitmap(run, bitmapPath, outputPath, profile.sourceFormat, extension);
        } catch (const RunError& e) {
            if (e.code != rcOutOfMemory) throw;
        } catch (const std::bad_alloc&) {
        }
        if (conversion == BitmapConversion::outOfMemory) {
            // The converter has removed what it began; the bitmap goes too.
            platform::deleteFile(bitmapPath);
            return RoutineLog(log, profile.routine).outOfMemory();
        }
        if (conversion == BitmapConversion::notLoaded) return rcNotRecovered;
        if (conversion == BitmapConversion::written) {
            if (!(profile.honourKeepBitmap && run.keepBitmap)) platform::deleteFile(bitmapPath);
        } else {
            // Nothing wrote the output format: the recovered bitmap stays the
            // output instead of being thrown away.
            log.WriteLine(conversion == BitmapConversion::failed
                              ? "Conversion failed: the bitmap is kept as the recovered picture"
                              : "No converter for the output format: the bitmap is kept as the recovered picture");
            bitmapIsOutput = true;
        }
        log.WriteLine("Conversion to other format finished");
    }

    const bool sized = parser.Width() != 0 && parser.Height() != 0;
    const bool bitmapOk = profile.bitmapFailureEndsRun || bitmapResult == rcSuccess;
    const WString description =
        convert && bitmapIsOutput ? WString(ZOL_W("BMP Image File")) : OutputDescription(extension, profile.description);
    FillRecoveryReport(run.report, DimensionsText(parser.Width(), parser.Height()), ZOL_W("24"), ZOL_W("Lossless"), ZOL_W("1"),
                       description, sized && bitmapOk ? 3 : 1);
    if (profile.logBitmapSteps) RoutineLog(log, profile.routine).line("finished");
    return profile.resultFromBitmap ? bitmapResult : rcSuccess;
}

}  // namespace

int RunRecovery(const RecoveryProfile& profile, ParserFactory makeParser, const RunContext& run) {
    const RoutineLog log(run.log, profile.routine);
    if (profile.announcePass3First) run.status.Pass3(70);

    std::unique_ptr<DecodingParser> parser;
    if (const int failed = decodeWithParser(profile, makeParser, run, parser)) return failed;

    if (profile.checkMemoryAndBreak) {
        const uint64_t needed = uint64_t{parser->Width()} * parser->Height() * 3;
        if (platform::availableMemory() < needed) return log.outOfMemory();
        if (run.cancelled()) return rcCancelled;
    }
    try {
        return writeAndConvert(profile, *parser, run);
    } catch (const RunError& e) {
        // The bitmap writer creates no file when it cannot get its buffer.
        if (e.code == rcOutOfMemory) return log.outOfMemory();
        log.line("Unresolved exception in CreateBmp");
        return rcNotRecovered;
    } catch (const std::bad_alloc&) {
        return log.outOfMemory();
    } catch (...) {
        log.line("Unresolved exception in CreateBmp");
        return rcNotRecovered;
    }
}

}  // namespace zol

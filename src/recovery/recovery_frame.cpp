#include "recovery/recovery_frame.h"

#include <new>
#include <string>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"
#include "engine/status.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "recovery/create_bmp.h"
#include "recovery/frame_conversion.h"
#include "recovery/report_texts.h"

namespace zol {

namespace {

class RoutineLog {
public:
    explicit RoutineLog(const char* routine) : routine_(routine) {}
    void line(const char* text) const { engineLog().Printf("%s(): %s", routine_, text); }
    void code(int e) const { engineLog().Printf("%s(): Unresolved exception (code = %d)", routine_, e); }
    int outOfMemory() const { return LogOutOfMemory(routine_); }

private:
    const char* routine_;
};

// Builds the parser and decodes; the result code of a failure, or 0.
int decodeWithParser(const RecoveryProfile& profile, ParserFactory makeParser, const WString& inputPath,
                     std::unique_ptr<DecodingParser>& parser) {
    const RoutineLog log(profile.routine);
    parser = makeParser();
    if (!parser) return rcFailed;
    try {
        parser->Decode(inputPath);
        return rcSuccess;
    } catch (int e) {
        log.code(e);
        parser.reset();
        if (breakRequested()) return rcCancelled;
        return e == rcOutOfMemory ? log.outOfMemory() : rcNotRecovered;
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
int writeAndConvert(const RecoveryProfile& profile, DecodingParser& parser, const WString& inputPath,
                    const WString& outputPath, int32_t keepBitmap) {
    Logger& log = engineLog();
    WChar bitmapPath[bitmapPathCapacity] = {};
    if (profile.logBitmapSteps) log.WriteLine("Trying to create BMP file");
    const int bitmapResult = CreateBmp(inputPath, outputPath, parser.Rows(), parser.Width(), parser.Height(), 1,
                                       bitmapPath, true);
    // The picture is in the bitmap now; its size stays for the report.
    parser.ReleasePixels();
    if (profile.logBitmapSteps) log.WriteLine("BMP file was created");
    if (bitmapResult != rcSuccess && profile.bitmapFailureEndsRun) return bitmapResult;

    const WString& extension = engineState().outputExtension;
    const bool convert = extension != ZOL_W(".bmp") && (profile.convertSameFormat || extension != ZOL_W(".*"));
    bool bitmapIsOutput = !convert;
    if (convert) {
        log.WriteLine("Conversion to other format starts");
        BitmapConversion conversion = BitmapConversion::outOfMemory;
        try {
            conversion = ConvertBitmap(bitmapPath, outputPath, profile.sourceFormat, extension);
        } catch (int e) {
            if (e != rcOutOfMemory) throw;
        } catch (const std::bad_alloc&) {
        }
        if (conversion == BitmapConversion::outOfMemory) {
            // The converter has removed what it began; the bitmap goes too.
            platform::deleteFile(bitmapPath);
            return RoutineLog(profile.routine).outOfMemory();
        }
        if (conversion == BitmapConversion::notLoaded) return rcNotRecovered;
        if (conversion == BitmapConversion::written) {
            if (!(profile.honourKeepBitmap && keepBitmap)) platform::deleteFile(bitmapPath);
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
        convert && bitmapIsOutput ? WString(ZOL_W("BMP Image File")) : OutputDescription(profile.description);
    FillRecoveryReport(DimensionsText(parser.Width(), parser.Height()), ZOL_W("24"), ZOL_W("Lossless"), ZOL_W("1"),
                       description, sized && bitmapOk ? 3 : 1);
    if (profile.logBitmapSteps) RoutineLog(profile.routine).line("finished");
    return profile.resultFromBitmap ? bitmapResult : rcSuccess;
}

}  // namespace

int RunRecovery(const RecoveryProfile& profile, ParserFactory makeParser, const WString& inputPath,
                const WString& outputPath, int32_t keepBitmap) {
    const RoutineLog log(profile.routine);
    if (profile.announcePass3First) ReportPass3(70);

    std::unique_ptr<DecodingParser> parser;
    if (const int failed = decodeWithParser(profile, makeParser, inputPath, parser)) return failed;

    if (profile.checkMemoryAndBreak) {
        const uint64_t needed = uint64_t{parser->Width()} * parser->Height() * 3;
        if (platform::availableMemory() < needed) return log.outOfMemory();
        if (breakRequested()) return rcCancelled;
    }
    try {
        return writeAndConvert(profile, *parser, inputPath, outputPath, keepBitmap);
    } catch (int e) {
        // The bitmap writer creates no file when it cannot get its buffer.
        if (e == rcOutOfMemory) return log.outOfMemory();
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

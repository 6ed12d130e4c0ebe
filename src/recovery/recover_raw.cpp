// Camera RAW recovery: the parser decodes (LibRaw, then the other codecs by
// automatic recognition), the picture becomes the intermediate bitmap and is
// converted unless the output is the bitmap itself.
#include <cstdint>
#include <memory>
#include <new>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "recovery/create_bmp.h"
#include "recovery/frame_conversion.h"
#include "recovery/raw_parser.h"
#include "recovery/recovery_routines.h"
#include "recovery/report_texts.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

// The parser with its picture, or the result code that ends the run.
int decode(const RunContext& run, std::unique_ptr<CRAWParser>& parser) {
    Logger& log = run.log;
    try {
        parser.reset(new (std::nothrow) CRAWParser(run, run.inputPath));
        if (!parser) return rcFailed;
        if (platform::availableMemory() < uint64_t{parser->Width()} * parser->Height() * 3) return rcOutOfMemory;
        if (run.cancelled()) return rcCancelled;
        return rcSuccess;
    } catch (const RunError& e) {
        // Cancelled whatever the code when the host asked for it; -6 stays;
        // any other code: not recovered.
        log.Printf("RecoverRAW(): Unresolved exception (code = %d)", e.code);
        parser.reset();
        if (run.cancelled()) return rcCancelled;
        return e.code == rcOutOfMemory ? rcOutOfMemory : rcNotRecovered;
    } catch (...) {
        log.WriteLine("RecoverRAW(): Unresolved exception");
        parser.reset();
        return rcNotRecovered;
    }
}

enum class Conversion { written, bitmapKept, failed };

// Loads the bitmap and writes it in the output format; the bitmap is
// deleted once a converter wrote the output. When none could (no converter
// for the extension, or its encode failed) the bitmap stays as the
// recovered picture rather than leaving nothing behind.
Conversion convertBitmap(const RunContext& run, const WChar* bitmapPath) {
    Logger& log = run.log;
    log.WriteLine("Conversion to other format starts");
    const BitmapConversion conversion =
        ConvertBitmap(run, bitmapPath, run.resultPath, FORMAT_RAW, run.outputExtension);
    if (conversion == BitmapConversion::notLoaded) {
        platform::deleteFile(bitmapPath);
        return Conversion::failed;
    }
    log.WriteLine("Conversion to other format finished");
    if (conversion != BitmapConversion::written) return Conversion::bitmapKept;
    platform::deleteFile(bitmapPath);
    return Conversion::written;
}

void fillReport(const RunContext& run, const CRAWParser& parser, int bitmapResult, bool bitmapIsOutput) {
    const bool recovered = bitmapResult == rcSuccess && parser.Width() != 0 && parser.Height() != 0;
    const WString description = bitmapIsOutput ? WString(ZOL_W("BMP Image File"))
                                               : OutputDescription(run.outputExtension, ZOL_W("BMP Image File"));
    FillRecoveryReport(run.report, DimensionsText(parser.Width(), parser.Height()), ZOL_W("24"), ZOL_W("Lossless"), ZOL_W("1"), description, recovered ? 3 : 1);
}

}  // namespace

int RecoverRAW(const RunContext& run) {
    std::unique_ptr<CRAWParser> parser;
    if (const int failed = decode(run, parser)) return failed;
    Logger& log = run.log;
    try {
        WChar bitmapPath[bitmapPathCapacity] = {};
        log.WriteLine("Trying to create BMP file");
        const int result = CreateBmp(run, run.resultPath, parser->Rows(), parser->Width(), parser->Height(), 1,
                                     bitmapPath, true);
        log.WriteLine("BMP file was created");

        // RAW cannot be written, so ".*" keeps the bitmap as the output.
        const WString& extension = run.outputExtension;
        Conversion conversion = Conversion::bitmapKept;
        if (extension != ZOL_W(".bmp") && extension != ZOL_W(".*")) {
            conversion = convertBitmap(run, bitmapPath);
            if (conversion == Conversion::failed) return rcNotRecovered;
        }
        fillReport(run, *parser, result, conversion == Conversion::bitmapKept);
        parser.reset();
        log.WriteLine("RecoverRAW(): finished");
        return result;
    } catch (...) {
        log.WriteLine("RecoverRAW(): Unresolved exception in CreateBmp");
        return rcNotRecovered;
    }
}

}  // namespace zol

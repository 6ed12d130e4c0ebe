// Camera RAW recovery: the parser decodes (LibRaw, then the other codecs by
// automatic recognition), the picture becomes the intermediate bitmap and is
// converted unless the output is the bitmap itself.
#include <cstdint>
#include <memory>
#include <new>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "recovery/create_bmp.h"
#include "recovery/frame_conversion.h"
#include "recovery/raw_parser.h"
#include "recovery/recovery_routines.h"
#include "recovery/report_texts.h"

namespace zol {

namespace {

// The parser with its picture, or the result code that ends the run.
int decode(const WString& inputPath, std::unique_ptr<CRAWParser>& parser) {
    Logger& log = engineLog();
    try {
        parser.reset(new (std::nothrow) CRAWParser(inputPath));
        if (!parser) return rcFailed;
        if (platform::availableMemory() < uint64_t{parser->Width()} * parser->Height() * 3) return rcOutOfMemory;
        if (breakRequested()) return rcCancelled;
        return rcSuccess;
    } catch (int e) {
        log.Printf("RecoverRAW(): Unresolved exception (code = %d)", e);
        parser.reset();
        if (breakRequested()) return rcCancelled;
        return e == rcOutOfMemory ? rcOutOfMemory : rcNotRecovered;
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
Conversion convertBitmap(const WChar* bitmapPath, const WString& resultPath, const WString& extension) {
    Logger& log = engineLog();
    log.WriteLine("Conversion to other format starts");
    const BitmapConversion conversion = ConvertBitmap(bitmapPath, resultPath, FORMAT_RAW, extension);
    if (conversion == BitmapConversion::notLoaded) {
        platform::deleteFile(bitmapPath);
        return Conversion::failed;
    }
    log.WriteLine("Conversion to other format finished");
    if (conversion != BitmapConversion::written) return Conversion::bitmapKept;
    platform::deleteFile(bitmapPath);
    return Conversion::written;
}

void fillReport(const CRAWParser& parser, int bitmapResult, bool bitmapIsOutput) {
    const bool recovered = bitmapResult == rcSuccess && parser.Width() != 0 && parser.Height() != 0;
    const WString description =
        bitmapIsOutput ? WString(ZOL_W("BMP Image File")) : OutputDescription(ZOL_W("BMP Image File"));
    FillRecoveryReport(DimensionsText(parser.Width(), parser.Height()), ZOL_W("24"), ZOL_W("Lossless"), ZOL_W("1"), description, recovered ? 3 : 1);
}

}  // namespace

int RecoverRAW(const WString& inputPath, const WString& resultPath) {
    std::unique_ptr<CRAWParser> parser;
    if (const int failed = decode(inputPath, parser)) return failed;
    Logger& log = engineLog();
    try {
        WChar bitmapPath[bitmapPathCapacity] = {};
        log.WriteLine("Trying to create BMP file");
        const int result = CreateBmp(inputPath, resultPath, parser->Rows(), parser->Width(), parser->Height(), 1,
                                     bitmapPath, true);
        log.WriteLine("BMP file was created");

        // RAW cannot be written, so ".*" keeps the bitmap as the output.
        const WString& extension = engineState().outputExtension;
        Conversion conversion = Conversion::bitmapKept;
        if (extension != ZOL_W(".bmp") && extension != ZOL_W(".*")) {
            conversion = convertBitmap(bitmapPath, resultPath, extension);
            if (conversion == Conversion::failed) return rcNotRecovered;
        }
        fillReport(*parser, result, conversion == Conversion::bitmapKept);
        parser.reset();
        log.WriteLine("RecoverRAW(): finished");
        return result;
    } catch (...) {
        log.WriteLine("RecoverRAW(): Unresolved exception in CreateBmp");
        return rcNotRecovered;
    }
}

}  // namespace zol

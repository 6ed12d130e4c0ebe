// TIFF recovery: the parser decodes page after page, each page becomes an
// intermediate bitmap, and unless the bitmaps are the output each is loaded
// back and added to the output before the next page is decoded.
#include <algorithm>
#include <memory>
#include <new>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "recovery/create_bmp.h"
#include "recovery/frame_conversion.h"
#include "recovery/recovery_routines.h"
#include "recovery/report_texts.h"
#include "recovery/tiff_parser.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

// Writes every page (up to MAX_TIFF_PAGES) to a bitmap and, unless the
// bitmaps are the output, adds each to the output; the report is filled
// unless no page reached the output. -5 when a bitmap would not fit the
// free space.
int recoverPages(const RunContext& run) {
    Logger& log = run.log;
    const WString& resultPath = run.resultPath;
    auto parser = std::make_unique<CTiffParser>(run, run.inputPath);
    // Cancelled once a page has been decoded: the run failed.
    if (parser->Cancelled()) return rcFailed;
    run.status.Pass3(70);
    const uint32_t pages = parser->PageCount();
    if (pages == 0) {
        parser.reset();
        log.WriteLine("No frames found in TIFF");
        return rcNotRecovered;
    }

    const WString& extension = run.outputExtension;
    const bool bitmapOutput = extension == ZOL_W(".bmp");
    const uint32_t toRead = std::min(pages, MAX_TIFF_PAGES);
    if (toRead < pages) {
        log.Printf("RecoverTIFF(): the file has %u pages; only the first %u are recovered", pages, MAX_TIFF_PAGES);
    }
    uint32_t recovered = 0;
    int result = rcSuccess;
    // Page after page: decoded, written as a bitmap, freed, and its bitmap
    // handed on to the output before the next page is decoded.
    FrameConversion conversion(run, FORMAT_TIF, resultPath, extension);
    for (uint32_t i = 0; i < toRead; ++i) {
        if (i >= 1) parser->LoadPage(i);
        if (parser->Cancelled()) return rcFailed;
        if (parser->Pixels() && !BitmapFitsFreeSpace(log, resultPath, parser->Width(), parser->Height())) {
            // The disk would fill: this page and the ones after it are lost.
            result = rcBitmapFailed;
            break;
        }
        WChar bitmapPath[bitmapPathCapacity] = {};
        const bool written = CreateBmp(run, resultPath, parser->Pixels(), parser->Width(), parser->Height(),
                                       static_cast<int>(i), bitmapPath, pages == 1) == rcSuccess;
        parser->ReleasePixels();
        if (written) ++recovered;
        if (bitmapOutput || !written) continue;
        if (!conversion.Add(bitmapPath, nullptr)) log.WriteLine("Unable to load BMP Image");
    }

    // Nothing written is no recovery, whatever the output: the decode's
    // lines above say why each page was refused.
    if (recovered == 0) {
        log.Printf("RecoverTIFF(): none of the %u pages could be recovered", toRead);
        return result == rcBitmapFailed ? result : rcNotRecovered;
    }
    bool bitmapsAreOutput = bitmapOutput;
    if (!bitmapOutput) {
        if (conversion.Empty()) return result == rcBitmapFailed ? result : rcNotRecovered;
        bitmapsAreOutput = !conversion.Finish(run.keepBitmap);
    }

    FillRecoveryReport(run.report, DimensionsText(parser->Width(), parser->Height()), ZOL_W("24"), ZOL_W("Lossless"),
                       DecimalText(recovered),
                       bitmapsAreOutput && !bitmapOutput ? WString(ZOL_W("BMP Image File"))
                                                         : OutputDescription(extension, ZOL_W("TIFF Image File")),
                       parser->WithoutDirectory() ? 2 : RatioStatus(recovered, pages));
    return result;
}

}  // namespace

int RecoverTIFF(const RunContext& run) {
    try {
        return recoverPages(run);
    } catch (const RunError& e) {
        // A page decode or bitmap that ran out of memory: -6. Any other code
        // (among them the parser's cancellation on entry, before any page
        // is read, and a cancelled load of a page's bitmap): nothing was
        // recovered.
        return e.code == rcOutOfMemory ? LogOutOfMemory(run.log, "RecoverTIFF") : rcNotRecovered;
    } catch (const std::bad_alloc&) {
        return LogOutOfMemory(run.log, "RecoverTIFF");
    } catch (...) {
        return rcFailed;
    }
}

}  // namespace zol

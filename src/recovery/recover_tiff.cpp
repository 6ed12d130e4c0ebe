// TIFF recovery: the parser decodes page after page, each page becomes an
// intermediate bitmap, and unless the bitmaps are the output the pages are
// loaded back and converted together.
#include <memory>
#include <vector>

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"
#include "engine/status.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "platform/file.h"
#include "platform/wide_format.h"
#include "recovery/create_bmp.h"
#include "recovery/recovery_routines.h"
#include "recovery/tiff_parser.h"

namespace zol {

namespace {

WString decimal(uint32_t value) {
    WChar text[16];
    platform::formatWide(text, sizeof text / sizeof text[0], ZOL_W("%u"), value);
    return text;
}

WString dimensionsText(uint32_t width, uint32_t height) {
    WChar text[32];
    platform::formatWide(text, sizeof text / sizeof text[0], ZOL_W("%ux%u"), width, height);
    return text;
}

int statusOf(uint32_t recovered, uint32_t pages) {
    const double ratio = static_cast<double>(recovered) / pages;
    return ratio > 0.7 ? 3 : ratio > 0.3 ? 2 : 1;
}

// Writes every page to a bitmap and, unless the bitmaps are the output,
// converts the loaded pages; the report is filled on success.
int recoverPages(const WString& inputPath, const WString& resultPath, int32_t keepBitmap) {
    Logger& log = engineLog();
    auto parser = std::make_unique<CTiffParser>(inputPath);
    ReportPass3(70);
    const uint32_t pages = parser->PageCount();
    if (pages == 0) {
        parser.reset();
        log.WriteLine("No frames found in TIFF");
        return rcNotRecovered;
    }

    const WString& extension = engineState().outputExtension;
    const bool bitmapOutput = extension == ZOL_W(".bmp");
    uint32_t recovered = 0;
    std::vector<std::unique_ptr<CxImage>> images;
    std::vector<WString> loadedBitmaps;  // deleted once the conversion has written the output
    for (uint32_t i = 0; i < pages; ++i) {
        if (i >= 1) parser->LoadPage(i);
        WChar bitmapPath[bitmapPathCapacity] = {};
        const bool written = CreateBmp(inputPath, resultPath, parser->Pixels(), parser->Width(), parser->Height(),
                                       static_cast<int>(i), bitmapPath, pages == 1) == rcSuccess;
        if (written) ++recovered;
        if (bitmapOutput || !written) continue;
        auto image = std::make_unique<CxImage>(FORMAT_UNKNOWN);
        if (image->Load(bitmapPath, FORMAT_BMP)) {
            images.push_back(std::move(image));
            loadedBitmaps.emplace_back(bitmapPath);
        } else {
            log.WriteLine("Unable to load BMP Image");
        }
    }

    bool bitmapsAreOutput = bitmapOutput;
    if (!bitmapOutput) {
        if (images.empty()) return rcNotRecovered;
        std::vector<CxImage*> pointers;
        for (const auto& image : images) pointers.push_back(image.get());
        std::unique_ptr<Converter> converter = CreateConverterForExtension(FORMAT_TIF, extension);
        const bool converted =
            converter &&
            converter->ConvertAll(resultPath, FORMAT_TIF, pointers.data(), static_cast<int>(pointers.size())) != 0;
        if (converted) {
            for (const auto& image : images) image->FreeBitmap();
            if (!keepBitmap) {
                for (const WString& bitmap : loadedBitmaps) platform::deleteFile(bitmap);
            }
        } else {
            // The recovered pages are not thrown away with the failed
            // output: their bitmaps stay as the recovered pictures. Only a
            // converter that ran can have left a partial file behind.
            log.WriteLine("Unable to convert to other format");
            if (converter) platform::deleteFile(resultPath);
            bitmapsAreOutput = true;
        }
    }

    FillRecoveryReport(dimensionsText(parser->Width(), parser->Height()), ZOL_W("24"), ZOL_W("Lossless"),
                       decimal(recovered),
                       bitmapsAreOutput && !bitmapOutput ? WString(ZOL_W("BMP Image File"))
                                                         : OutputDescription(ZOL_W("TIFF Image File")),
                       statusOf(recovered, pages));
    return rcSuccess;
}

}  // namespace

int RecoverTIFF(const WString& inputPath, const WString& resultPath, int32_t keepBitmap) {
    try {
        return recoverPages(inputPath, resultPath, keepBitmap);
    } catch (int) {
        // The parser's check of the break flag on entry.
        return rcNotRecovered;
    } catch (...) {
        // Among others the rcCancelled the parser throws when the break flag
        // is raised while a page is decoded.
        return rcFailed;
    }
}

}  // namespace zol

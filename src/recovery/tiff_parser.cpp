#include "recovery/tiff_parser.h"

#include <algorithm>

#include "diagnostics/logger.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

CTiffParser::CTiffParser(const RunContext& run, const WString& inputPath) : CImageParser(run) {
    if (run.cancelled()) throw RunError{rcCancelled};
    inputPath_ = inputPath;
    image_ = std::make_unique<CxImage>(FORMAT_UNKNOWN);
    image_->SetRun(&run);
    image_->SetTiffDirectoryIndex(&directories_);
    // An exception while loading skips the page count: the file then counts
    // as having no pages, whatever picture there is. Running out of memory
    // on the first page fails the file as such.
    if (loadImage(0, true)) {
        pageCount_ = static_cast<uint32_t>(std::max(0, image_->GetFrameCount()));
        if (pageCount_ == 0) return;
    }
    run.log.WriteLine("CxImage creation complete");
    if (run.cancelled()) {
        cancelled_ = true;
        return;
    }
    takePicture();
}

bool CTiffParser::LoadPage(uint32_t n) {
    if (cancelled_ || n < 1 || n > pageCount_) return false;
    if (run.cancelled()) {
        cancelled_ = true;
        return false;
    }
    loadImage(static_cast<int32_t>(n), false);
    run.log.WriteLine("CxImage creation complete");
    if (run.cancelled()) {
        cancelled_ = true;
        image_->FreeBitmap();
        return false;
    }
    takePicture();
    return pixels != nullptr;
}

bool CTiffParser::loadImage(int32_t index, bool outOfMemoryFails) {
    Logger& log = run.log;
    log.WriteLine("Creating CxImage class");
    // A page that fails must not leave the previous page's picture behind.
    image_->FreeBitmap();
    image_->SetFrameIndex(index);
    try {
        if (!image_->Load(inputPath_, FORMAT_TIF)) {
            log.WriteLine("Could not load tiff");
            image_->FreeBitmap();
        }
        return true;
    } catch (const RunError& e) {
        log.Printf("Caught Integer exception: %d", e.code);
        if (e.code == rcOutOfMemory && outOfMemoryFails) throw;
    } catch (...) {
        log.WriteLine("Crash");
    }
    image_->FreeBitmap();
    return false;
}

void CTiffParser::takePicture() {
    pixels.reset();
    // A page that gave no picture keeps the size of the last one that did.
    if (!image_->HasBitmap()) return;
    width = image_->GetWidth();
    height = image_->GetHeight();
    if (uint64_t{width} * height * 3 > MAX_PIXEL_BYTES) {
        width = 0;
        height = 0;
        return;
    }
    ExtractPixels(*image_);
    // The page lives on as the parser's pixels only.
    image_->FreeBitmap();
}

}  // namespace zol

#include "recovery/tiff_parser.h"

#include <algorithm>

#include "diagnostics/logger.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"

namespace zol {

CTiffParser::CTiffParser(const WString& inputPath) {
    if (breakRequested()) throw static_cast<int>(rcCancelled);
    inputPath_ = inputPath;
    image_ = std::make_unique<CxImage>(FORMAT_UNKNOWN);
    image_->SetTiffDirectoryIndex(&directories_);
    // An exception while loading skips the page count: the file then counts
    // as having no pages, whatever picture there is. Running out of memory
    // on the first page fails the file as such.
    if (loadImage(0, true)) {
        pageCount_ = static_cast<uint32_t>(std::max(0, image_->GetFrameCount()));
        if (pageCount_ == 0) return;
    }
    engineLog().WriteLine("CxImage creation complete");
    if (breakRequested()) throw rcCancelled;
    takePicture();
}

bool CTiffParser::LoadPage(uint32_t n) {
    if (n < 1 || n > pageCount_) return false;
    if (breakRequested()) throw rcCancelled;
    loadImage(static_cast<int32_t>(n), false);
    engineLog().WriteLine("CxImage creation complete");
    if (breakRequested()) throw rcCancelled;
    takePicture();
    return pixels != nullptr;
}

bool CTiffParser::loadImage(int32_t index, bool outOfMemoryFails) {
    Logger& log = engineLog();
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
    } catch (int e) {
        log.Printf("Caught Integer exception: %d", e);
        if (e == rcOutOfMemory && outOfMemoryFails) throw;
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

// Decodes a damaged, possibly multi-page TIFF file one page at a time
// through the image object's TIFF codec.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/tiff/tiff_directory_index.h"
#include "image/cx_image.h"
#include "platform/text.h"
#include "recovery/image_parser.h"
#include "run/run_context.h"

namespace zol {

// The most pages one run recovers. Intact multi-page TIFFs are mostly
// scanned documents and faxes, which reach hundreds of pages but seldom a
// thousand; every page costs a decode, a bitmap and a conversion, so a
// crafted file of tens of thousands of directories would otherwise keep a
// run busy for hours. The page count and the report still count every
// directory.
constexpr uint32_t MAX_TIFF_PAGES = 1000;

class CTiffParser : public CImageParser {
public:
    // Decodes page 0. Throws RunError{rcCancelled} when the break flag is
    // set on entry; found set once the page has been decoded, it stops the
    // parser (Cancelled).
    CTiffParser(const RunContext& run, const WString& inputPath);

    // Decodes page n (0-based index n) for 1 ≤ n ≤ PageCount(); false for
    // other n, when the page gave no pixels and when the break flag was
    // found set before or after the decode (Cancelled).
    bool LoadPage(uint32_t n);

    // The break flag was found set before or after a page's decode: the
    // parser holds no picture and reads no further page.
    bool Cancelled() const { return cancelled_; }

    // The pages (directories) the codec counted when page 0 was loaded.
    uint32_t PageCount() const { return pageCount_; }
    // No directory was found: the page is the data read without one, its
    // layout inferred, and at best part of the picture.
    bool WithoutDirectory() const { return directories_.headless; }

private:
    // Loads page `index` into the image object, logging as it goes; false
    // when it gave no picture. Exceptions of the codecs are logged and end
    // here.
    // A later page that runs out of memory is left out like any page that
    // fails; with outOfMemoryFails the -6 goes on to the routine.
    bool loadImage(int32_t index, bool outOfMemoryFails);
    // Takes the image's picture as the parser's pixels.
    void takePicture();

    uint32_t pageCount_ = 0;
    bool cancelled_ = false;
    WString inputPath_;
    std::unique_ptr<CxImage> image_;
    // Where the file's directories are, found once for all its pages.
    TiffDirectoryIndex directories_;
};

}  // namespace zol

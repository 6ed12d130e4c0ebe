// The TIFF codec class of the image object.
#pragma once

#include <cstdint>

#include "codecs/tiff/tiff_lib.h"
#include "image/cx_image.h"

namespace zol {

class CxImageTIF : public CxImage {
public:
    CxImageTIF() : CxImage(FORMAT_TIF) {}
    bool Decode(CxFile& file);
    // This image as one page appended to the file (cx_image_tif_encode.cpp):
    // the first page opens the writer, which stays open for later pages.
    bool Encode(CxFile& file);
    // Every image of the list as one page each, the object a ghost of each in
    // turn (it should hold no bitmap of its own; it ends a ghost of the last
    // page). On failure LastError is "Error saving TIFF file".
    bool Encode(CxFile& file, CxImage* const* images, int count);
    bool Encode(CxFile* file, CxImage* const* images, int count);
    // The list encode page by page, as the pages come: AddPage for each
    // image (the object becomes a ghost of it), EndPages after the last.
    // A page that fails closes the writer, with "Error saving TIFF file" in
    // LastError; the pages before it stay in the file.
    bool AddPage(CxFile* file, CxImage* image);
    void EndPages();

private:
    // Page 0 of a file in which no directory was found: the data read as
    // strips without one, its layout inferred (tiff_headless.h).
    bool decodeWithoutDirectory(CxFile& file);
    // The page writer behind both encodes.
    bool appendPage(CxFile* file);
    void writePageTags(TIFF* tif, uint16_t samples, uint16_t bitsPerSample, bool& invertBits);
    bool writePageRows(TIFF* tif, uint16_t samples, bool invertBits);

    TIFFHandle writer_;             // open from the first page on
    CxFile* writerFile_ = nullptr;  // the file it writes
    bool multipage_ = false;        // set with every page, so each is marked a page
    int32_t pages_ = 0;             // pages written through the writer
    uint8_t closeAfterList_ = 1;    // the list encode closes its writer after the last page
};

}  // namespace zol

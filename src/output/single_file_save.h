// The steps JPEG and PNG output share: name the file, check the image, save
// it through its codec, delete what a failed save left.
#pragma once

#include <cstdint>

#include "image/cx_image.h"
#include "platform/text.h"

namespace zol {

struct SingleFileFormat {
    uint32_t format;           // image format id the codec writes
    const WChar* extension;    // without the dot
    const char* startText;     // "Trying to save output file to … format"
    const char* finishedText;  // "Saving output file to … format finished"
};

// Writes image n of count; 1 when the file was written (or the image had no
// bitmap), 0 when the save failed and its file was deleted.
int SaveOneImage(const SingleFileFormat& kind, const WString& outputPath, CxImage* image, int n, int count);

}  // namespace zol

// Writes recovered pictures as one multi-page TIFF file.
#pragma once

#include "output/converter.h"

namespace zol {

class TIFFConverter : public Converter {
public:
    // Every image a page of one file, never numbered; 0 when the file could
    // not be created or the encode failed (a failed file stays), else 1.
    int ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) override;
    // image is the first of n images stored one after another; 0 for n = 0.
    int ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage* image, int n, int count) override;
    // The same file page by page: opened at once, each picture appended as
    // it comes, complete after Finish.
    std::unique_ptr<PictureWriter> Begin(const WString& outputPath, uint32_t sourceFormat, bool several) override;
};

}  // namespace zol

// Writes recovered pictures as PNG files.
#pragma once

#include "output/converter.h"

namespace zol {

class PNGConverter : public Converter {
public:
    // One file per image; 1, or 0 when any image could not be written.
    int ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) override;
    // 1 when the file was written (or the image had no bitmap), 0 when the
    // encode failed and its file was deleted.
    int ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage* image, int n, int count) override;
};

}  // namespace zol

// Writes recovered pictures as GIF files: the frames of a recovered GIF as
// one animation, any other pictures one file each after colour reduction.
#pragma once

#include "output/converter.h"

namespace zol {

class GIFConverter : public Converter {
public:
    // 0 when an output file could not be created (or the animation could not
    // be encoded), else 1.
    int ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) override;
    // image is the first of n images stored one after another.
    int ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage* image, int n, int count) override;
    // The same files picture by picture: the animation's file opened at once
    // and each frame appended as it comes, or a file per picture.
    std::unique_ptr<PictureWriter> Begin(const WString& outputPath, uint32_t sourceFormat, bool several) override;

private:
    int writeAnimation(const WString& outputPath, CxImage** images, int count);
    int writeEach(const WString& outputPath, CxImage** images, int count);
};

}  // namespace zol

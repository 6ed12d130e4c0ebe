// Writes recovered pictures as GIF files: the frames of a recovered GIF as
// one animation, any other pictures one file each after colour reduction.
#pragma once

#include "output/converter.h"

namespace zol {

class GIFConverter : public Converter {
public:
    explicit GIFConverter(const RunContext& run) : Converter(run) {}
    // failed when an output file could not be created (or the animation
    // could not be encoded).
    ConvertResult ConvertAll(const WString& outputPath, uint32_t sourceFormat,
                             std::span<CxImage* const> images) override;
    // The same files picture by picture: the animation's file opened at once
    // and each frame appended as it comes, or a file per picture.
    std::unique_ptr<PictureWriter> Begin(const WString& outputPath, uint32_t sourceFormat, bool several) override;

private:
    ConvertResult writeAnimation(const WString& outputPath, std::span<CxImage* const> images);
    ConvertResult writeEach(const WString& outputPath, std::span<CxImage* const> images);
};

}  // namespace zol

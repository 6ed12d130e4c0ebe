// Writes recovered pictures as one multi-page TIFF file.
#pragma once

#include "output/converter.h"

namespace zol {

class TIFFConverter : public Converter {
public:
    explicit TIFFConverter(const RunContext& run) : Converter(run) {}
    // Every image a page of one file, never numbered; failed when the file
    // could not be created or the encode failed.
    ConvertResult ConvertAll(const WString& outputPath, uint32_t sourceFormat,
                             std::span<CxImage* const> images) override;
    // The same file page by page: opened at once, each picture appended as
    // it comes, complete after Finish.
    std::unique_ptr<PictureWriter> Begin(const WString& outputPath, uint32_t sourceFormat, bool several) override;
};

}  // namespace zol

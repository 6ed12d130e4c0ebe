// The converters that write one file per picture through the picture's
// codec (JPEG and PNG): name the file, check the image, save it, delete
// what a failed save left.
#pragma once

#include <cstdint>

#include "output/converter.h"

namespace zol {

struct SingleFileFormat {
    uint32_t format;           // image format id the codec writes
    const WChar* extension;    // without the dot
    const char* startText;     // "Trying to save output file to … format"
    const char* finishedText;  // "Saving output file to … format finished"
};

class SingleFileConverter : public Converter {
public:
    SingleFileConverter(const RunContext& run, const SingleFileFormat& kind) : Converter(run), kind_(kind) {}
    // One file per image; failed when any image could not be written.
    ConvertResult ConvertAll(const WString& outputPath, uint32_t sourceFormat,
                             std::span<CxImage* const> images) override;
    // The file is written as picture 1 of 1 (the number its validation
    // failure logs); failed when the save failed and its file was deleted.
    ConvertResult ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage& image) override;
    // One file per picture as it comes, numbered when there are several.
    std::unique_ptr<PictureWriter> Begin(const WString& outputPath, uint32_t sourceFormat, bool several) override;

    // Image n of count, telling the name of the file it wrote (empty when
    // none): written when the file was written (or the image had no
    // bitmap), else failed or outOfMemory.
    ConvertResult convert(const WString& outputPath, CxImage* image, int n, int count, WString& written);

private:
    const SingleFileFormat& kind_;
};

}  // namespace zol

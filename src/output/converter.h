// Output converters: write recovered pictures in the chosen output format.
#pragma once

#include <memory>

#include "image/cx_image.h"
#include "platform/text.h"

namespace zol {

// Writes the pictures of one output as they come, one at a time, so that
// the pictures of a multi-frame file never have to be in memory together:
// the same files as ConvertAll with the same pictures. A writer destroyed
// before Finish (the run was cancelled or failed between two pictures)
// deletes the files it wrote, which ConvertAll would not have written yet.
class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    // Writes the next picture (numbered from 0); the image may be freed as
    // soon as this returns.
    virtual void Add(CxImage& image) = 0;
    // After the last picture: what ConvertAll answers, 0 when the conversion
    // failed.
    virtual int Finish() = 0;
};

class Converter {
public:
    virtual ~Converter() = default;
    // Writes count images; the result is 0 when the conversion failed.
    virtual int ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) = 0;
    // Writes image n of count.
    virtual int ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage* image, int n, int count) = 0;
    // A writer of the pictures ConvertAll would write; several tells
    // whether there will be more than one (numbered outputs are named by
    // it).
    virtual std::unique_ptr<PictureWriter> Begin(const WString& outputPath, uint32_t sourceFormat, bool several) = 0;
};

// The converter for an output extension such as ".jpg" (case ignored);
// ".*" picks the converter of the source format. Null when none writes it.
std::unique_ptr<Converter> CreateConverterForExtension(uint32_t sourceFormat, const WString& extension);
std::unique_ptr<Converter> CreateConverterForFormat(uint32_t sourceFormat);

// The report's description of the output extension's format, or
// defaultText when the extension names none.
WString OutputDescription(const WString& extension, const WString& defaultText);

// outputPath's directory and stem with extension (no dot), numbered
// "stem_(index)" when count > 1. Empty when the name would not fit.
WString MakeOutputName(const WString& outputPath, int index, int count, const WString& extension);

}  // namespace zol

#include "output/png_converter.h"

#include "output/single_file_save.h"

namespace zol {

namespace {

constexpr SingleFileFormat pngFile = {FORMAT_PNG, ZOL_W("png"), "Trying to save output file to PNG format",
                                      "Saving output file to PNG format finished"};

}  // namespace

int PNGConverter::ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) {
    int result = 1;
    for (int i = 0; i < count; ++i) {
        if (ConvertOne(outputPath, sourceFormat, images[i], i, count) == 0) result = 0;
    }
    return result;
}

int PNGConverter::ConvertOne(const WString& outputPath, uint32_t, CxImage* image, int n, int count) {
    return SaveOneImage(pngFile, outputPath, image, n, count);
}

}  // namespace zol

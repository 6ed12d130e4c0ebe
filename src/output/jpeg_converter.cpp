#include "output/jpeg_converter.h"

#include "output/single_file_save.h"

namespace zol {

namespace {

constexpr SingleFileFormat jpegFile = {FORMAT_JPG, ZOL_W("jpg"), "Trying to save output file to JPEG format",
                                       "Saving output file to JPEG format finished"};

}  // namespace

int JPEGConverter::ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) {
    int result = 1;
    for (int i = 0; i < count; ++i) {
        if (ConvertOne(outputPath, sourceFormat, images[i], i, count) == 0) result = 0;
    }
    return result;
}

int JPEGConverter::ConvertOne(const WString& outputPath, uint32_t, CxImage* image, int n, int count) {
    return SaveOneImage(jpegFile, outputPath, image, n, count);
}

}  // namespace zol
